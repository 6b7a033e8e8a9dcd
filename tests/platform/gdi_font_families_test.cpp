// The font families the desktop lists: those of the font folder, the
// usual faces of a Windows machine drawn with the folder's closest face,
// then the faces a test adds with their font types, named or all, found
// without regard to case, each once, and gone after the platform reset;
// and the logical font a dialog's own font describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/reset.h"
#include "platform/gdi/gdi32.h"
#include "platform/user/dialog_template.h"
#include "user_fixture.h"

namespace {

using tqdx::test::UserTest;

class GdiFontFamiliesTest : public UserTest {};

struct Listed {
  std::u16string face;
  DWORD type;
  BYTE pitch;
};

int CALLBACK Collect(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM lparam) {
  reinterpret_cast<std::vector<Listed>*>(lparam)->push_back(
      Listed{std::u16string(font->lfFaceName), type, metrics->tmPitchAndFamily});
  return 1;
}

std::vector<Listed> Families(const char16_t* name = nullptr) {
  std::vector<Listed> listed;
  EnumFontFamiliesW(nullptr, name, Collect, reinterpret_cast<LPARAM>(&listed));
  return listed;
}

std::vector<std::u16string> Faces(const std::vector<Listed>& listed) {
  std::vector<std::u16string> faces;
  for (const Listed& each : listed) faces.push_back(each.face);
  return faces;
}

TEST_F(GdiFontFamiliesTest, AddedFamiliesFollowTheFolderOnesWithTheirTypes) {
  const std::vector<Listed> folder = Families();
  ASSERT_FALSE(folder.empty()) << "the font folder has families";
  for (const Listed& each : folder) {
    EXPECT_EQ(each.type, TRUETYPE_FONTTYPE) << std::string(each.face.begin(), each.face.end());
  }

  standin::gdi::AddFontFamily(u"Zeta Sans", TRUETYPE_FONTTYPE);
  standin::gdi::AddFontFamily(u"@Zeta Sans Vertical", TRUETYPE_FONTTYPE);
  standin::gdi::AddFontFamily(u"Fixedsys", RASTER_FONTTYPE);
  standin::gdi::AddFontFamily(u"ＭＳ Ｐゴシック", TRUETYPE_FONTTYPE);
  standin::gdi::AddFontFamily(u"ZETA SANS", RASTER_FONTTYPE);  // listed already
  standin::gdi::AddFontFamily(folder[0].face, RASTER_FONTTYPE);  // the folder has it
  standin::gdi::AddFontFamily(u"arial", RASTER_FONTTYPE);  // the machine has it
  standin::gdi::AddFontFamily(u"", TRUETYPE_FONTTYPE);

  const std::vector<Listed> all = Families();
  ASSERT_EQ(all.size(), folder.size() + 4);
  EXPECT_EQ(Faces(std::vector<Listed>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(folder.size()))),
            Faces(folder));
  const std::vector<Listed> added(all.begin() + static_cast<std::ptrdiff_t>(folder.size()), all.end());
  EXPECT_EQ(Faces(added),
            (std::vector<std::u16string>{u"Zeta Sans", u"@Zeta Sans Vertical", u"Fixedsys", u"ＭＳ Ｐゴシック"}));
  EXPECT_EQ(added[0].type, TRUETYPE_FONTTYPE);
  EXPECT_EQ(added[2].type, RASTER_FONTTYPE);
  EXPECT_EQ(added[0].pitch & 4, 4) << "TrueType in the metrics";
  EXPECT_EQ(added[2].pitch & 4, 0) << "a raster face is no TrueType face";
  EXPECT_EQ(all[0].type, TRUETYPE_FONTTYPE) << "the folder's face keeps its type";

  // The Ex form lists the same.
  LOGFONTW any{};
  std::vector<Listed> ex;
  EnumFontFamiliesExW(nullptr, &any, Collect, reinterpret_cast<LPARAM>(&ex), 0);
  EXPECT_EQ(Faces(ex), Faces(all));
}

TEST_F(GdiFontFamiliesTest, ANameListsThatFamilyOnlyWhateverItsCase) {
  standin::gdi::AddFontFamily(u"Arial", TRUETYPE_FONTTYPE);
  standin::gdi::AddFontFamily(u"Arial Narrow", TRUETYPE_FONTTYPE);
  EXPECT_EQ(Faces(Families(u"arial")), std::vector<std::u16string>{u"Arial"});
  EXPECT_EQ(Faces(Families(u"Arial Narrow")), std::vector<std::u16string>{u"Arial Narrow"});
  EXPECT_TRUE(Families(u"Arial Black").empty());
  // A name longer than any face names none.
  EXPECT_TRUE(Families(u"Arial Narrow Arial Narrow Arial Narrow").empty());
  LOGFONTW named{};
  for (size_t i = 0; i < 5; ++i) named.lfFaceName[i] = u"ARIAL"[i];
  std::vector<Listed> ex;
  EnumFontFamiliesExW(nullptr, &named, Collect, reinterpret_cast<LPARAM>(&ex), 0);
  EXPECT_EQ(Faces(ex), std::vector<std::u16string>{u"Arial"});
}

TEST_F(GdiFontFamiliesTest, TheCallbackStopsTheListAndTheResetRemovesAddedFaces) {
  standin::gdi::AddFontFamily(u"Zeta Sans", TRUETYPE_FONTTYPE);
  standin::gdi::AddFontFamily(u"Courier", RASTER_FONTTYPE);
  int calls = 0;
  auto stop = [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM lparam) -> int {
    ++*reinterpret_cast<int*>(lparam);
    return 0;
  };
  EXPECT_EQ(EnumFontFamiliesW(nullptr, nullptr, stop, reinterpret_cast<LPARAM>(&calls)), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(EnumFontFamiliesW(nullptr, u"Zeta Sans", nullptr, 0), 0) << "no callback";

  const size_t with_added = Families().size();
  standin::ResetPlatformState();
  EXPECT_EQ(Families().size(), with_added - 2);
  EXPECT_TRUE(Families(u"Zeta Sans").empty());
  standin::gdi::AddFontFamily(u"Zeta Sans", TRUETYPE_FONTTYPE);
  standin::gdi::ClearFontFamilies();
  EXPECT_TRUE(Families(u"Zeta Sans").empty());
}

// The faces a driver asks for by name (its default face Arial among them)
// are the machine's own TrueType families, each drawn with the folder's
// closest face; the mapper's other names draw the same way without being
// listed. ClearFontFamilies takes the machine's faces away, the reset
// brings them back.
TEST_F(GdiFontFamiliesTest, TheMachinesUsualFacesAreListedAndDrawnWithTheFoldersClosestFace) {
  struct Face {
    const char16_t* face;
    const char16_t* drawn_with;  // the folder's face it measures as
    bool listed;
  };
  const Face faces[] = {
      {u"Arial", u"DejaVu Sans", true},          {u"Courier New", u"DejaVu Sans Mono", true},
      {u"Times New Roman", u"DejaVu Serif", true}, {u"Helvetica", u"DejaVu Sans", false},
      {u"Courier", u"DejaVu Sans Mono", false},  {u"MS Shell Dlg", u"DejaVu Sans", false},
  };
  // The width of a text in a face: equal widths stand for one face drawn.
  const auto width = [](const char16_t* face) {
    LOGFONTW logfont{};
    logfont.lfHeight = -20;
    for (size_t i = 0; face[i] != 0 && i + 1 < LF_FACESIZE; ++i) logfont.lfFaceName[i] = face[i];
    HFONT font = CreateFontIndirectW(&logfont);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, u"Minimum wage 1234", 17, &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    return size.cx;
  };
  ASSERT_NE(width(u"DejaVu Sans"), width(u"DejaVu Sans Mono")) << "the folder's faces differ";
  ASSERT_NE(width(u"DejaVu Sans"), width(u"DejaVu Serif"));
  for (const Face& f : faces) {
    const std::string name(f.face, f.face + std::char_traits<char16_t>::length(f.face));
    SCOPED_TRACE(name);
    const std::vector<Listed> listed = Families(f.face);
    if (f.listed) {
      ASSERT_EQ(listed.size(), 1u);
      EXPECT_EQ(listed[0].face, f.face);
      EXPECT_EQ(listed[0].type, TRUETYPE_FONTTYPE);
      EXPECT_EQ(listed[0].pitch & 4, 4) << "TrueType in the metrics";
    } else {
      EXPECT_TRUE(listed.empty());
    }
    EXPECT_EQ(width(f.face), width(f.drawn_with));
  }
  // Each is listed once, after the folder's families, in the listing of all.
  const std::vector<std::u16string> all = Faces(Families());
  for (const char16_t* face : {u"Arial", u"Courier New", u"Times New Roman"}) {
    EXPECT_EQ(std::count(all.begin(), all.end(), std::u16string(face)), 1);
  }

  standin::gdi::ClearFontFamilies();
  EXPECT_TRUE(Families(u"Arial").empty());
  EXPECT_EQ(width(u"Courier New"), width(u"DejaVu Sans Mono")) << "still drawn as the mapper substitutes it";
  standin::ResetPlatformState();
  EXPECT_EQ(Faces(Families(u"ARIAL")), std::vector<std::u16string>{u"Arial"});
}

// An added face draws with the fallback face: it can be selected and
// measured like any other.
TEST_F(GdiFontFamiliesTest, AnAddedFaceDrawsAndMeasures) {
  standin::gdi::AddFontFamily(u"Arial", TRUETYPE_FONTTYPE);
  LOGFONTW logfont{};
  logfont.lfHeight = -20;
  for (size_t i = 0; i < 5; ++i) logfont.lfFaceName[i] = u"Arial"[i];
  HFONT font = CreateFontIndirectW(&logfont);
  ASSERT_NE(font, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  EXPECT_TRUE(GetTextExtentPoint32W(dc, u"DRAFT", 5, &size));
  EXPECT_GT(size.cx, 0);
  EXPECT_GT(size.cy, 0);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
}

// A dialog's font is a logical font to GetObjectW before any DC holds it.
TEST_F(GdiFontFamiliesTest, ADialogsFontDescribesItsFace) {
  standin::ui::DialogTemplateBuilder builder(WS_POPUP | WS_CAPTION, 0, 0, 100, 50, u"Dialog");
  builder.Font(8, u"MS Shell Dlg", 700, true);
  const std::vector<BYTE> layout = builder.Extended();
  HWND dialog = CreateDialogIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(layout.data()), nullptr,
                                           [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_NE(dialog, nullptr);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  LOGFONTW logfont{};
  EXPECT_EQ(GetObjectW(font, sizeof logfont, nullptr), static_cast<int>(sizeof logfont));
  EXPECT_EQ(GetObjectW(font, sizeof logfont - 1, &logfont), 0) << "too small a buffer";
  ASSERT_EQ(GetObjectW(font, sizeof logfont, &logfont), static_cast<int>(sizeof logfont));
  EXPECT_EQ(std::u16string(logfont.lfFaceName), u"MS Shell Dlg");
  EXPECT_EQ(logfont.lfHeight, -11);
  EXPECT_EQ(logfont.lfWeight, 700);
  EXPECT_EQ(logfont.lfItalic, 1);
  DestroyWindow(dialog);
}

}  // namespace
