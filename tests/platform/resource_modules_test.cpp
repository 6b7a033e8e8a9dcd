// Resource modules: compiled from their text sources, opened as data
// modules by the loader, served by the resource functions; hostile modules
// refused whole.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model_printer.h"
#include "platform/base/file_lock.h"
#include "platform/base/file_stamp.h"
#include "platform/base/reset.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi32.h"
#include "platform/user/resource_modules.h"
#include "user_fixture.h"

namespace {

using standin::ui::ParseResourceModule;
using standin::ui::ResourceModuleEntry;

// Ends in a backslash, so a file name can be appended directly.
constexpr char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// A file that cannot be read gives an empty vector, just like an empty file. Tests that build on
// the bytes therefore check that there are some before they go on.
std::vector<BYTE> ReadBytes(const std::string& path) {
  std::string text;
  if (!standin::ReadWholeFile(path, text)) return {};
  return std::vector<BYTE>(text.begin(), text.end());
}

// The text is taken by the returned length, not up to a terminator. A missing string and an empty
// one both come back as u"", so callers use empty to mean "not there". The spare unit and the '#'
// filler make a wrong length visible, since the filler would then appear in the result.
std::u16string String(HMODULE module, UINT id, int capacity = 512) {
  std::vector<char16_t> buffer(static_cast<size_t>(capacity) + 1, u'#');
  const int length = LoadStringW(module, id, buffer.data(), capacity);
  if (length == 0) return {};
  return std::u16string(buffer.data(), static_cast<size_t>(length));
}

// A predefined type such as RT_STRING is a small number stored in a pointer, not the address of a
// text. The cast takes the number back, so it can be compared with the type field of a parsed
// entry.
WORD Ordinal(LPCWSTR type) { return static_cast<WORD>(reinterpret_cast<uintptr_t>(type)); }

// Tests write module files into the driver folder of the test's own root with Place and load them
// by their Windows path. The two offset helpers parse a good module to find where a test has to
// patch it.
class ResourceModulesTest : public tqdx::test::UserTest {
 protected:
  // Places a file in the driver folder under `name`; answers its Windows path.
  std::u16string Place(const std::u16string& name, const std::vector<BYTE>& bytes) {
    const std::u16string windows = std::u16string(kDriverFolder) + name;
    const std::filesystem::path host = HostPath(windows);
    std::filesystem::create_directories(host.parent_path());
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before anyone loads it. Truncating rewrites an existing file in place instead of
    // putting a new file at its path, a difference the reload test depends on.
    std::ofstream(host, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return windows;
  }

  // Writes the fixture anew before each load. The result is null if the load fails; otherwise the
  // caller holds one reference and must free it.
  HMODULE LoadFixture(DWORD flags = LOAD_LIBRARY_AS_DATAFILE) {
    const std::u16string path = Place(u"RESFIX.DLL", ReadBytes(TQDX_RESOURCE_FIXTURE_PATH));
    return LoadLibraryExW(path.c_str(), nullptr, flags);
  }

  // The entry of a type and ordinal, and where its data starts in `bytes`.
  static size_t DataOffset(const std::vector<BYTE>& bytes, WORD type, WORD ordinal) {
    std::vector<ResourceModuleEntry> entries;
    std::string reason;
    EXPECT_TRUE(ParseResourceModule(bytes, &entries, &reason)) << reason;
    for (const auto& entry : entries) {
      // An entry's data points into the buffer that was parsed, so the difference of the two
      // pointers is the offset in the file. It also means that entries are of use only as long as
      // those bytes live.
      if (entry.type == type && entry.ordinal == ordinal) return static_cast<size_t>(entry.data.data() - bytes.data());
    }
    ADD_FAILURE() << "no entry " << type << "/" << ordinal;
    return 0;
  }
  // Answers where the directory entry itself starts, while DataOffset answers where its data
  // starts. The directory follows the 28 header bytes with 20 bytes per entry, so the entry at
  // index 2 starts at 28 + 40 = 68. This counts on the parser listing entries in directory order.
  static size_t EntryOffset(const std::vector<BYTE>& bytes, WORD type, WORD ordinal) {
    std::vector<ResourceModuleEntry> entries;
    std::string reason;
    EXPECT_TRUE(ParseResourceModule(bytes, &entries, &reason)) << reason;
    for (size_t index = 0; index < entries.size(); ++index) {
      if (entries[index].type == type && entries[index].ordinal == ordinal) return 28 + 20 * index;
    }
    ADD_FAILURE() << "no entry " << type << "/" << ordinal;
    return 0;
  }
};

TEST_F(ResourceModulesTest, StringsRoundTripAndAreCutAtTheCapacity) {
  HMODULE module = LoadFixture();
  ASSERT_NE(module, nullptr) << standin::LastModuleLoadDiagnostic();
  struct Case {
    UINT id;
    std::u16string text;
  };
  // Strings are stored in blocks of 16, numbered id / 16 + 1: id 15 is the last of block 1, 16 the
  // first of block 2, and 65535 lies in block 4096. Id 2 is a hole in a block that exists, while
  // 40000 falls in block 2501, which is missing. Both must read as empty.
  for (const Case& each : std::vector<Case>{{1, u"First"},
                                            {15, u"Last of block 1"},
                                            {16, u"First of block 2"},
                                            {100, u"Tab\there, line\nnext, back\\slash"},
                                            {101, u"\u00c4nderung \u00fcbernehmen"},
                                            {65535, u"Highest id"},
                                            {2, u""},       // a hole in a block
                                            {40000, u""}}) {  // a block the module lacks
    SCOPED_TRACE(each.id);
    EXPECT_EQ(String(module, each.id), each.text);
  }
  // Capacity counts the terminator.
  char16_t small[4] = {u'x', u'x', u'x', u'x'};
  // Of 4 units one goes to the terminator, so "First" is cut to "Fir" and the length is 3. The 'x'
  // filling makes sure the terminator was written by the call. With a capacity of 1 there is room
  // for the terminator alone, hence length 0.
  EXPECT_EQ(LoadStringW(module, 1, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"Fir");
  EXPECT_EQ(LoadStringW(module, 1, small, 1), 0);
  EXPECT_EQ(small[0], 0);
  // Capacity 0: a read-only pointer to the text itself and its length.
  const char16_t* text = nullptr;
  // With capacity 0 the buffer argument is taken as the address of a pointer, which is why `text`
  // is passed by a cast. The string in the module need not end in a null, so the check reads
  // exactly the 15 characters reported.
  EXPECT_EQ(LoadStringW(module, 15, reinterpret_cast<LPWSTR>(&text), 0), 15);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text, 15), u"Last of block 1");
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ResourceModulesTest, DialogMenuPicturesIconsAndCursorsRoundTrip) {
  // Registers the common control classes. The dialog below has a trackbar, and its window can be
  // created only once that class is known.
  InitCommonControls();
  HMODULE module = LoadFixture();
  ASSERT_NE(module, nullptr) << standin::LastModuleLoadDiagnostic();

  // The layout with its texts resolved from the module's strings.
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1001), RT_DIALOG);
  ASSERT_NE(found, nullptr);
  standin::ui::DialogTemplate dialog;
  std::string reason;
  ASSERT_TRUE(standin::ui::ParseDialogTemplate(
      std::span<const BYTE>(static_cast<const BYTE*>(LockResource(LoadResource(module, found))),
                            SizeofResource(module, found)),
      &dialog, &reason))
      << reason;
  EXPECT_EQ(dialog.title, u"\u00c4nderung \u00fcbernehmen");
  EXPECT_EQ(dialog.typeface, u"MS Shell Dlg");
  EXPECT_EQ(dialog.cx, 200);
  ASSERT_EQ(dialog.items.size(), 4u);
  EXPECT_EQ(dialog.items[1].id, 1u);
  EXPECT_EQ(dialog.items[1].title.name, u"OK");
  // A predefined window class is stored as a number, here 0x80 for a button, while other classes
  // such as the trackbar below are stored by name.
  EXPECT_EQ(dialog.items[1].window_class.ordinal, 0x80);
  EXPECT_EQ(dialog.items[1].style, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
  EXPECT_EQ(dialog.items[3].window_class.name, u"msctls_trackbar32");
  EXPECT_EQ(dialog.items[3].title.name, u"quoted \"text\"");
  HWND owner = Make(WS_OVERLAPPEDWINDOW, 0, 0, 400, 300);
  HWND page = CreateDialogParamW(module, MAKEINTRESOURCEW(1001), owner, nullptr, 0);
  ASSERT_NE(page, nullptr);
  char16_t title[32] = {};
  GetWindowTextW(GetDlgItem(page, 1), title, 32);
  EXPECT_EQ(std::u16string(title), u"OK");
  EXPECT_NE(GetDlgItem(page, 1003), nullptr);
  EXPECT_NE(GetDlgItem(page, 1004), nullptr);
  DestroyWindow(page);
  DestroyWindow(owner);

  // The menu: a popup with an item, a separator and a nested popup.
  HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(20001));
  ASSERT_NE(menu, nullptr);
  HMENU popup = GetSubMenu(menu, 0);
  ASSERT_NE(popup, nullptr);
  // The separator counts as an item and takes position 1, so the nested popup is found at position
  // 2.
  EXPECT_EQ(GetMenuItemCount(popup), 3);
  EXPECT_EQ(GetMenuItemID(popup, 0), 11111u);
  char16_t label[32] = {};
  GetMenuStringW(popup, 0, label, 32, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(label), u"First");
  HMENU nested = GetSubMenu(popup, 2);
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(GetMenuItemID(nested, 0), 22222u);
  // Destroys the popups along with the menu, so `popup` and `nested` must not be used after it.
  DestroyMenu(menu);

  // Pictures from a BMP file (4 bits) and from a shape table (20 colours,
  // so 8 bits), with their colour tables.
  struct Picture {
    WORD id;
    LONG width, height;
    WORD bits;
    POINT probe;
    COLORREF colour;
  };
  // The probes are chosen to catch mistakes in decoding. RGB(0xFF, 0x80, 0x00) differs in every
  // channel, so swapped red and blue would show. Pixel (4, 3) is the last one of the 5 by 4
  // picture, which would go wrong if rows were read upside down or with the wrong padding.
  for (const Picture& each : {Picture{6229, 12, 6, 4, {4, 0}, RGB(0, 0, 255)},
                              Picture{220, 5, 4, 8, {2, 1}, RGB(0xFF, 0x80, 0x00)},
                              Picture{220, 5, 4, 8, {4, 3}, RGB(7, 7, 7)}}) {
    SCOPED_TRACE(each.id);
    HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(each.id));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, each.width);
    EXPECT_EQ(info.bmHeight, each.height);
    EXPECT_EQ(info.bmBitsPixel, each.bits);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, each.probe.x, each.probe.y), each.colour);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one is put
    // back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCEW(221)), nullptr);

  EXPECT_NE(LoadIconW(module, MAKEINTRESOURCEW(101)), nullptr);
  EXPECT_NE(LoadCursorW(module, MAKEINTRESOURCEW(8001)), nullptr);
  EXPECT_EQ(LoadCursorW(module, MAKEINTRESOURCEW(8000)), nullptr);
  HRSRC cursor = FindResourceW(module, MAKEINTRESOURCEW(8001), RT_CURSOR);
  ASSERT_NE(cursor, nullptr);
  const auto* hot = static_cast<const BYTE*>(LockResource(LoadResource(module, cursor)));
  // A cursor's data begins with the hot spot as two 16-bit values, low byte first. The low bytes
  // of x and y are joined into one number, so a single comparison checks both: 7 | (9 << 8) is
  // 0x0907.
  EXPECT_EQ(hot[0] | (hot[2] << 8), 7 | (9 << 8));  // hot spot x 7, y 9

  // Resources carry the module's language; the module has no code.
  EXPECT_NE(FindResourceExW(module, RT_MENU, MAKEINTRESOURCEW(20001), 0x0407), nullptr);
  // The language is matched exactly: a menu that exists in another language is not handed out
  // instead, and the error says that only the language is missing.
  EXPECT_EQ(FindResourceExW(module, RT_MENU, MAKEINTRESOURCEW(20001), 0x0409), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ResourceModulesTest, EveryLoadOpensTheSameDataModuleUntilTheLastFree) {
  HMODULE data = LoadFixture(LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr);
  const std::u16string path = std::u16string(kDriverFolder) + u"RESFIX.DLL";
  // Three loads with different flags share one handle and count three references, while
  // GetModuleHandleW adds none. After two frees the strings must still be readable; the third ends
  // the module, and a fourth is refused.
  EXPECT_EQ(LoadLibraryW(path.c_str()), data);
  EXPECT_EQ(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE), data);
  EXPECT_EQ(GetModuleHandleW(u"RESFIX.DLL"), data);
  EXPECT_TRUE(FreeLibrary(data));
  EXPECT_TRUE(FreeLibrary(data));
  EXPECT_EQ(String(data, 1), u"First");
  EXPECT_TRUE(FreeLibrary(data));
  // Freed: the handle is gone with its resources.
  EXPECT_EQ(GetModuleHandleW(u"RESFIX.DLL"), nullptr);
  EXPECT_EQ(FindResourceW(data, MAKEINTRESOURCEW(1), RT_STRING), nullptr);
  EXPECT_FALSE(FreeLibrary(data));
}

// The loader keeps a freed module's resources for the next load of its file;
// the next load answers what the file holds then, whatever happened to the
// file in between, while the kept copy is checked against the file's bytes,
// once it is trusted on the file's stamp, and when the change falls within
// the tick of the file's last stamp.
TEST_F(ResourceModulesTest, AReloadAfterTheLastFreeReadsTheFileAsItIsNow) {
  const std::vector<BYTE> original = ReadBytes(TQDX_RESOURCE_FIXTURE_PATH);
  ASSERT_FALSE(original.empty());
  // The same module with string 1 spelt "Frist": a change of the same size.
  std::vector<BYTE> respelt = original;
  const std::u16string first = u"First";
  const auto* text = reinterpret_cast<const BYTE*>(first.data());
  // Looks for the text as it lies in the file, five UTF-16 units or 10 bytes. The units start at
  // bytes 0, 2, 4 and so on, so swapping bytes 2 and 4 exchanges 'i' and 'r' and turns "First"
  // into "Frist". The file keeps its size, so the size alone cannot give the change away.
  auto at = std::search(respelt.begin(), respelt.end(), text, text + 2 * first.size());
  ASSERT_NE(at, respelt.end());
  std::swap(at[2], at[4]);
  const std::u16string path = std::u16string(kDriverFolder) + u"RESFIX.DLL";
  const std::filesystem::path host = HostPath(path);
  // Waits until the file-system clock has moved past the module file's last
  // change, so that a change now gives the file another stamp.
  auto wait_for_a_tick = [&] {
    ASSERT_TRUE(tqdx::test::WaitForFileClockPast(host, host.parent_path() / "clock-probe"))
        << "the file-system clock never moved";
  };

  // `while_loaded` acts on the module in memory and `change` on the file once no reference is
  // left. An empty `string_1` means the load must fail with `error`; otherwise it is the text
  // string 1 must then have.
  struct Case {
    const char* what;
    std::function<void(HMODULE)> while_loaded;  // before the last free
    std::function<void()> change;                // after it
    std::u16string string_1;                     // empty: the load fails with `error`
    DWORD error;
  };
  const Case cases[] = {
      {"unchanged", [](HMODULE) {}, [] {}, u"First", 0},
      {"rewritten in place, same size", [](HMODULE) {}, [&] { Place(u"RESFIX.DLL", respelt); }, u"Frist", 0},
      {"replaced through a rename", [](HMODULE) {},
       [&] {
         // Written under another name and renamed over the module, so a different file now sits at
         // the path. A check tied to the old file alone would not notice this, unlike the rewrite
         // in place above.
         Place(u"RESFIX.NEW", respelt);
         std::filesystem::rename(host.parent_path() / "RESFIX.NEW", host);
       },
       u"Frist", 0},
      {"rewritten with the same bytes", [](HMODULE) {}, [&] { Place(u"RESFIX.DLL", original); }, u"First", 0},
      {"removed", [](HMODULE) {}, [&] { std::filesystem::remove(host); }, u"", ERROR_MOD_NOT_FOUND},
      {"cut short", [](HMODULE) {},
       [&] { Place(u"RESFIX.DLL", std::vector<BYTE>(original.begin(), original.end() - 1)); }, u"",
       ERROR_BAD_EXE_FORMAT},
      // What a program added to the loaded module is not the file's.
      {"a string added in memory", [](HMODULE module) { standin::AddStringResource(module, 1, u"Added"); }, [] {},
       u"First", 0},
  };
  // Checked against the file's bytes, trusted on its stamp once settled, and
  // changed within the file-system clock's tick, so that the change may keep
  // the file's stamp: only the watch set on the file when it was read tells.
  enum class Mode { kChecked, kTrustedOnStamp, kWithinOneTick };
  for (const Mode mode : {Mode::kChecked, Mode::kTrustedOnStamp, Mode::kWithinOneTick}) {
    // Only the mode that trusts the stamp passes a settle time of 0; both others pass -1. What
    // separates those two is the waiting below.
    const int64_t settle = mode == Mode::kTrustedOnStamp ? 0 : -1;
    auto wait_for_next_tick = [&] {
      // Skipping the wait lets the file's writing, its loading and its change fall within one tick
      // of the clock, so that the stamp may stay the same throughout.
      if (mode != Mode::kWithinOneTick) wait_for_a_tick();
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (mode == Mode::kTrustedOnStamp  ? ", trusted on the stamp"
                                          : mode == Mode::kWithinOneTick ? ", within one tick"
                                                                         : ""));
      // Every run starts from reset state and a freshly written fixture, as the case before may
      // have changed, cut or removed the file. The file is placed before the wait, so that a later
      // change gets another stamp in the modes that wait.
      standin::ResetPlatformState();
      standin::SetFileSettleTime(settle);
      Place(u"RESFIX.DLL", original);
      wait_for_next_tick();
      HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
      ASSERT_NE(module, nullptr) << standin::LastModuleLoadDiagnostic();
      // Runs while the first reference is held. The reload right after the free must already read
      // "First" again, so a string added in memory is lost with the module that got it.
      c.while_loaded(module);
      ASSERT_TRUE(FreeLibrary(module));
      // Loaded and freed again: the kept copy is taken back once.
      module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
      ASSERT_NE(module, nullptr);
      EXPECT_EQ(String(module, 1), u"First");
      ASSERT_TRUE(FreeLibrary(module));
      wait_for_next_tick();
      c.change();
      // Cleared so that the error read below must come from this load and not from an earlier
      // call.
      SetLastError(0);
      module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
      if (c.string_1.empty()) {
        EXPECT_EQ(module, nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        continue;
      }
      ASSERT_NE(module, nullptr) << standin::LastModuleLoadDiagnostic();
      EXPECT_EQ(String(module, 1), c.string_1);
      // String 15 lies in the same block as string 1. Reading it as before shows that the changed
      // block is still whole.
      EXPECT_EQ(String(module, 15), u"Last of block 1");
      EXPECT_TRUE(FreeLibrary(module));
    }
  }
}

TEST_F(ResourceModulesTest, DataLoadsRefuseEverythingButResourceModules) {
  std::vector<BYTE> shared_object = ReadBytes(TQDX_TEST_MODULE_PATH);
  ASSERT_FALSE(shared_object.empty());
  // Eight bytes that start like a resource module with nothing after them. They must be refused
  // under a plain load too, so recognising the magic is not enough to accept a file.
  std::vector<BYTE> magic_only(standin::ui::kResourceModuleMagic, standin::ui::kResourceModuleMagic + 8);
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
    DWORD flags;
  };
  for (const Case& each : std::vector<Case>{
           {"a shared object as a data file", shared_object, LOAD_LIBRARY_AS_DATAFILE},
           {"a shared object as an image resource", shared_object, LOAD_LIBRARY_AS_IMAGE_RESOURCE},
           {"a shared object as an exclusive data file", shared_object, LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE},
           {"a text file", {'h', 'e', 'l', 'l', 'o'}, LOAD_LIBRARY_AS_DATAFILE},
           {"an empty file", {}, LOAD_LIBRARY_AS_DATAFILE},
           {"the magic alone", magic_only, LOAD_LIBRARY_AS_DATAFILE},
           {"the magic alone, plain load", magic_only, 0}}) {
    SCOPED_TRACE(each.what);
    // Each case overwrites the same file, so a module left behind by a refused load would show up
    // under this name. The GetModuleHandleW check after each load rules that out.
    const std::u16string path = Place(u"TQDXUS.DLL", each.bytes);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExW(path.c_str(), nullptr, each.flags), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(GetModuleHandleW(u"TQDXUS.DLL"), nullptr);
  }
}

TEST_F(ResourceModulesTest, ModulesTruncatedAtAnyLengthAreRefused) {
  const std::vector<BYTE> bytes = ReadBytes(TQDX_RESOURCE_FIXTURE_PATH);
  ASSERT_GT(bytes.size(), 100u);
  std::vector<ResourceModuleEntry> entries;
  std::string reason;
  // Parsing the whole file first proves that it is valid, so the failures below come from the cut
  // alone. It also leaves entries in the vector, so finding it empty after the first refusal shows
  // that the parser clears its output.
  ASSERT_TRUE(ParseResourceModule(bytes, &entries, &reason)) << reason;
  for (size_t length = 0; length < bytes.size(); ++length) {
    // Tries every length from 0 to one byte short of the whole. Even the last one must fail,
    // though only a single byte is gone.
    ASSERT_FALSE(ParseResourceModule(std::span<const BYTE>(bytes.data(), length), &entries, &reason)) << length;
    EXPECT_TRUE(entries.empty());
  }
  // The loader refuses a truncated file whole: no module, no resources.
  std::vector<BYTE> cut(bytes.begin(), bytes.end() - 1);
  // The parser alone was tested above; this takes the same kind of cut, one byte short, through a
  // file and the loader, which must turn it into ERROR_BAD_EXE_FORMAT.
  const std::u16string path = Place(u"RESCUT.DLL", cut);
  EXPECT_EQ(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  EXPECT_EQ(GetModuleHandleW(u"RESCUT.DLL"), nullptr);
}

TEST_F(ResourceModulesTest, HostileHeadersDirectoriesAndDataAreRefusedWhole) {
  const std::vector<BYTE> good = ReadBytes(TQDX_RESOURCE_FIXTURE_PATH);
  ASSERT_FALSE(good.empty());
  const size_t strings = DataOffset(good, 6, 1);   // block 1: ids 0-15
  const size_t menu = DataOffset(good, 4, 20001);
  const size_t dialog = DataOffset(good, 5, 1001);
  const size_t bitmap = DataOffset(good, 2, 220);
  const size_t icon = DataOffset(good, 3, 101);
  const size_t menu_entry = EntryOffset(good, 4, 20001);
  const size_t bitmap_entry = EntryOffset(good, 2, 220);
  // Bytes to overwrite at an offset of the good file. The file keeps its length, so a case can be
  // refused only for the values it changes.
  struct Patch {
    size_t at;
    std::vector<BYTE> bytes;
  };
  struct Case {
    const char* what;
    std::vector<Patch> patches;
  };
  // Numbers in the file are stored low byte first: u32(0x10000) gives the bytes 0, 0, 1, 0.
  const auto u16 = [](unsigned v) { return std::vector<BYTE>{BYTE(v), BYTE(v >> 8)}; };
  const auto u32 = [](uint32_t v) { return std::vector<BYTE>{BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; };
  const uint32_t size = static_cast<uint32_t>(good.size());
  // In the header, offsets 8, 12, 16, 20 and 24 hold version, entry count, directory offset, file
  // size and a reserved word. In an entry, +0 is the type, +4 the ordinal, +6 and +8 the name's
  // length and offset, +12 and +16 the data's offset and size. The wrapping case adds 0xFFFFFFF0
  // and 0x20, which is 0x10 in 32 bits and would pass a bounds check done in that width. Offset 30
  // falls in the first entry, as the directory starts at 28.
  const std::vector<Case> cases = {
      {"another magic", {{0, {'X'}}}},
      {"version 2", {{8, u32(2)}}},
      {"a stated size one short", {{20, u32(size - 1)}}},
      {"a reserved word set", {{24, u32(1)}}},
      {"one entry more than the directory holds", {{12, u32(0x10000)}}},
      {"a count that overflows 32 bits", {{12, u32(0xFFFFFFFF)}}},
      {"a directory inside the header", {{16, u32(4)}}},
      {"a directory past the end", {{16, u32(size - 8)}}},
      {"data past the end", {{menu_entry + 12, u32(size - 2)}}},
      {"data size past the end", {{menu_entry + 16, u32(size)}}},
      {"offset and size that wrap in 32 bits", {{menu_entry + 12, u32(0xFFFFFFF0)}, {menu_entry + 16, u32(0x20)}}},
      {"data inside the directory", {{menu_entry + 12, u32(30)}}},
      {"a name of no characters at an offset", {{menu_entry + 8, u32(40)}}},
      {"an ordinal of 0", {{menu_entry + 4, u16(0)}}},
      {"a name past the end", {{menu_entry + 4, u16(0)}, {menu_entry + 6, u16(4)}, {menu_entry + 8, u32(size - 2)}}},
      {"a type modules do not hold", {{menu_entry, u16(10)}}},
      {"the same resource twice", {{bitmap_entry, u16(4)}, {bitmap_entry + 4, u16(20001)}}},
      {"a string longer than its block", {{strings, u16(0xFFFF)}}},
      {"a menu whose last item is not marked", {{menu + 4, u16(0x10)}}},
      {"a menu header pointing past the menu", {{menu + 2, u16(0xFFFF)}}},
      {"a dialog of version 2", {{dialog, u16(2)}}},
      {"a dialog with 0xFFFF controls", {{dialog + 16, u16(0xFFFF)}}},
      {"a bitmap header of 12 bytes", {{bitmap, u32(12)}}},
      {"a bitmap of 7 bits", {{bitmap + 14, u16(7)}}},
      {"a bitmap of width 0", {{bitmap + 4, u32(0)}}},
      {"a bitmap taller than its pixels", {{bitmap + 8, u32(4000)}}},
      {"a bitmap with a negative width", {{bitmap + 4, u32(0xFFFFFFFB)}}},
      {"a bitmap of 300 colours in 8 bits", {{bitmap + 32, u32(300)}}},
      {"a compressed bitmap", {{bitmap + 16, u32(1)}}},
      {"an icon of odd height", {{icon + 8, u32(31)}}},
      {"an icon without its mask", {{icon + 8, u32(64)}}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    // Each case patches its own copy, so the faults do not add up and each one has to be caught by
    // itself.
    std::vector<BYTE> bytes = good;
    for (const Patch& patch : each.patches) {
      // The copy below writes over existing bytes and cannot grow the vector, so a patch must lie
      // inside the file.
      ASSERT_LE(patch.at + patch.bytes.size(), bytes.size());
      std::copy(patch.bytes.begin(), patch.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(patch.at));
    }
    std::vector<ResourceModuleEntry> entries;
    std::string reason;
    EXPECT_FALSE(ParseResourceModule(bytes, &entries, &reason));
    // A refusal has to give a reason and leave no entries, even when the fault sits in one
    // resource among good ones.
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(entries.empty());
    const std::u16string path = Place(u"RESBAD.DLL", bytes);
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_EQ(module, nullptr);
    // Frees a module that was wrongly accepted. Otherwise the next case, which uses the same path,
    // could be handed the module that is still loaded.
    if (module != nullptr) FreeLibrary(module);
  }
}

// The ids the model data and the driver name, read from the data sources.
std::set<UINT> StringIdsNamedByTheModelData() {
  std::set<UINT> ids;
  // A column of string ids; with `kind_one`, only the rows whose "kind" is 1
  // (the values of items: named constants may name pictures or numbers).
  const auto column = [&](const char* file, const char* name, bool kind_one = false) {
    std::ifstream in(std::string(TQDX_MODEL_DATA_DIR) + "/" + file);
    std::string line;
    int index = -1;
    int kind = -1;
    while (std::getline(in, line)) {
      // Blank lines and lines starting with '#' may stand anywhere, even before the heading. The
      // first other line is taken as the heading, and a negative `index` means that it has not
      // been read yet.
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> cells;
      std::stringstream row(line);
      for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
      if (index < 0) {
        index = static_cast<int>(std::find(cells.begin(), cells.end(), name) - cells.begin());
        kind = static_cast<int>(std::find(cells.begin(), cells.end(), "kind") - cells.begin());
        continue;
      }
      // Reading cells up to each tab yields no cell after a trailing tab, so a row can have fewer
      // cells than the heading. Such a row names no id and is skipped.
      if (static_cast<size_t>(index) >= cells.size()) continue;
      if (kind_one && (static_cast<size_t>(kind) >= cells.size() || cells[static_cast<size_t>(kind)] != "1")) continue;
      const unsigned long id = std::stoul(cells[static_cast<size_t>(index)]);
      // 0 and 65535 are left out, so they can stand in the data without a string being asked for.
      // Other cells must hold a number, because std::stoul throws on an empty or non-numeric one.
      if (id != 0 && id != 65535) ids.insert(static_cast<UINT>(id));
    }
    EXPECT_GE(index, 0) << file << " has no column " << name;
  };
  column("value_maps.tsv", "ui");
  column("enum_names.tsv", "ui_value", true);
  column("messages.tsv", "text_id");
  column("messages.tsv", "caption_id");
  const auto range = [&](UINT first, UINT last) {
    // Both ends belong to the range, so 29 to 37 adds nine ids. The set drops an id that the data
    // files have already named.
    for (UINT id = first; id <= last; ++id) ids.insert(id);
  };
  range(29, 37), range(813, 821), range(50017, 50025), range(109, 118), range(119, 134), range(153, 154);
  range(565, 580), range(13273, 13276), range(13708, 13723), range(15000, 15002);
  for (UINT id : {752u, 753u, 13379u, 13383u}) ids.insert(id);
  return ids;
}

TEST_F(ResourceModulesTest, TheModelsModulesHoldEveryNamedIdInBothLanguages) {
  ASSERT_NE(tqdx::testkit::InstallModelPrinter(u"Model"), nullptr);
  const std::set<UINT> ids = StringIdsNamedByTheModelData();
  // The ids written out in the function above come to 98, so more than 350 can be reached only if
  // the data files were found and read.
  ASSERT_GT(ids.size(), 350u);
  // Filled by the first module and compared with the second, so the loop must run over both in one
  // test.
  std::set<std::pair<WORD, WORD>> layout_of_first;
  for (const char16_t* name : {u"TQDXUS.DLL", u"TQDXGM.DLL"}) {
    SCOPED_TRACE(standin::Utf16ToUtf8(name));
    const std::u16string path = std::u16string(kDriverFolder) + name;
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << standin::LastModuleLoadDiagnostic();
    std::vector<UINT> missing;
    for (UINT id : ids) {
      if (String(module, id).empty()) missing.push_back(id);
    }
    // gtest evaluates the message only when the check fails, so front() is not reached while
    // `missing` is empty.
    EXPECT_TRUE(missing.empty()) << missing.size() << " ids missing, the first " << missing.front();
    for (UINT n = 0; n < 16; ++n) {
      // Ids 119 to 134 hold PresetList0 to PresetList15, so id 121 must read PresetList2. The
      // names are the same in both modules and are not translated.
      EXPECT_EQ(String(module, 119 + n), u"PresetList" + standin::Utf8ToUtf16(std::to_string(n)));
    }
    for (UINT unit : {153u, 154u}) EXPECT_LE(String(module, unit).size(), 15u);
    // The size-limit labels are formats of exactly two text arguments.
    for (UINT id = 13273; id <= 13276; ++id) {
      const std::u16string format = String(module, id);
      // The three checks together allow nothing but two "%s". There are exactly two percent signs,
      // the first one starts a "%s", and another "%s" follows it. In "%s x %s" they stand at 0 and
      // 5. Any other format would read the two text arguments wrongly.
      EXPECT_EQ(std::count(format.begin(), format.end(), u'%'), 2) << id;
      EXPECT_EQ(format.find(u"%s"), format.find(u'%')) << id;
      EXPECT_NE(format.find(u"%s", format.find(u"%s") + 2), std::u16string::npos) << id;
    }
    for (WORD glyph : {220, 221, 222}) {
      HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(glyph));
      EXPECT_NE(bitmap, nullptr) << glyph;
      DeleteObject(bitmap);
    }
    EXPECT_NE(LoadCursorW(module, MAKEINTRESOURCEW(8000)), nullptr);
    EXPECT_NE(LoadCursorW(module, MAKEINTRESOURCEW(8001)), nullptr);
    HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(20001));
    EXPECT_NE(menu, nullptr);
    DestroyMenu(menu);
    EXPECT_TRUE(FreeLibrary(module));

    // Both languages carry the same resources other than their strings.
    std::vector<BYTE> bytes = ReadBytes(HostPath(path));
    std::vector<ResourceModuleEntry> entries;
    std::string reason;
    ASSERT_TRUE(ParseResourceModule(bytes, &entries, &reason)) << reason;
    std::set<std::pair<WORD, WORD>> layout;
    for (const auto& entry : entries) {
      // String blocks are left out of the comparison, so a translation may fill other blocks. The
      // remaining types and ordinals must be equal, whatever their data.
      if (entry.type != Ordinal(RT_STRING)) layout.emplace(entry.type, entry.ordinal);
    }
    if (layout_of_first.empty()) {
      layout_of_first = layout;
    } else {
      EXPECT_EQ(layout, layout_of_first);
    }
  }
  // The neutral module holds bitmaps of the neutral ranges only.
  const std::u16string neutral = std::u16string(kDriverFolder) + u"TQCXXX.DLL";
  std::vector<ResourceModuleEntry> entries;
  std::string reason;
  // Kept in a variable of its own because the entries' data points into these bytes.
  const std::vector<BYTE> bytes = ReadBytes(HostPath(neutral));
  ASSERT_TRUE(ParseResourceModule(bytes, &entries, &reason)) << reason;
  ASSERT_FALSE(entries.empty());
  for (const auto& entry : entries) {
    const WORD id = entry.ordinal;
    EXPECT_EQ(entry.type, Ordinal(RT_BITMAP));
    EXPECT_TRUE((id >= 6229 && id <= 6238) || (id >= 6401 && id <= 7954) || (id >= 7973 && id <= 7982) ||
                (id >= 8000 && id <= 8100) || (id >= 8170 && id <= 8183) || id >= 8213)
        << id;
  }
}

// Every page and sub-dialog of the property sheets has a layout, the same
// in both languages, and each opens with all its controls.
TEST_F(ResourceModulesTest, EveryPageLayoutOfTheModelOpensInBothLanguages) {
  ASSERT_NE(tqdx::testkit::InstallModelPrinter(u"Model"), nullptr);
  constexpr size_t kPages = 82;
  for (const char16_t* name : {u"TQDXUS.DLL", u"TQDXGM.DLL"}) {
    SCOPED_TRACE(standin::Utf16ToUtf8(name));
    const std::u16string path = std::u16string(kDriverFolder) + name;
    std::vector<ResourceModuleEntry> entries;
    std::string reason;
    // The bytes live only until this statement ends, so afterwards only an entry's type and
    // ordinal may be used, not its data.
    ASSERT_TRUE(ParseResourceModule(ReadBytes(HostPath(path)), &entries, &reason)) << reason;
    std::vector<WORD> pages;
    for (const auto& entry : entries) {
      if (entry.type == Ordinal(RT_DIALOG)) pages.push_back(entry.ordinal);
    }
    // Compares the number of dialogs with a fixed count, so adding or removing a page means
    // changing kPages as well.
    EXPECT_EQ(pages.size(), kPages);
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << standin::LastModuleLoadDiagnostic();
    // Sheet pages are child windows: a frame holds them, and owns the others.
    HWND frame = CreateWindowExW(0, u"Static", u"frame", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    for (WORD page : pages) {
      SCOPED_TRACE(page);
      HWND window = CreateDialogParamW(module, MAKEINTRESOURCEW(page), frame, nullptr, 0);
      ASSERT_NE(window, nullptr);
      // Asks for the first child window, so a layout that opens as an empty window fails here.
      EXPECT_NE(GetWindow(window, GW_CHILD), nullptr);
      DestroyWindow(window);
    }
    // The pages are already gone when the frame is destroyed, and the module is freed last, once
    // no window made from its layouts is left.
    DestroyWindow(frame);
    EXPECT_TRUE(FreeLibrary(module));
  }
}

}  // namespace
