// The stand-in's font lookup opens the files of the font folder, which an
// administrator (or an installer) fills: any bytes as a font file, found
// by its file name or by its face name, realised at a size and turned into
// metrics, glyph images, outlines, the glyph set and a string's glyph
// positions, never crash, overflow or loop, and a damaged file is refused.
//
// A font folder is made once at start-up; the first input byte picks the
// size, the simulations and whether the font is looked up by its face
// name; the rest becomes the folder's one font file. Every font and string
// realised from it goes before the next input.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "machine_root_files.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"
#include "platform/win32.h"

namespace {

struct Setup {
  std::string folder;
  std::string file;
  Setup() {
    folder = (std::filesystem::temp_directory_path() / ("tqdx-font-file-fuzz-" + std::to_string(getpid()))).string();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) std::abort();
    file = folder + "/FuzzFont.ttf";
    standin::gdi::SetFontFolder(folder);
  }
  ~Setup() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

constexpr double kHeights[] = {12, 50, 0.5, 300};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  tqdx::fuzz::WriteWholeFile(setup.file, data + 1, size - 1);

  standin::gdi::FontParams params;
  // By file name, or by a face name, which opens every file of the folder.
  params.font = (choice & 0x80) != 0 ? "Fuzz Sans" : "FuzzFont.ttf";
  params.height = kHeights[choice & 0x3];
  params.escapement = (choice & 0x4) != 0 ? 30 : 0;
  params.simulations = ((choice & 0x8) != 0 ? FO_SIM_BOLD : 0) | ((choice & 0x10) != 0 ? FO_SIM_ITALIC : 0);
  std::optional<standin::gdi::EngineFont> font = standin::gdi::EngineFont::Load(params);
  if (!font) return 0;
  FONTOBJ* fo = font->get();
  if (FONTOBJ_pifi(fo) == nullptr) std::abort();
  FONTINFO info{};
  FONTOBJ_vGetInfo(fo, sizeof info, &info);
  FONTOBJ_pfdg(fo);
  ULONG file_bytes = 0;
  FONTOBJ_pvTrueTypeFontFile(fo, &file_bytes);
  const ULONG count = FONTOBJ_cGetAllGlyphHandles(fo, nullptr);
  // The first glyphs and the last, as images and as outlines.
  for (ULONG i = 0; i < count && i < 8; ++i) {
    for (HGLYPH glyph : {static_cast<HGLYPH>(i), static_cast<HGLYPH>(count - 1 - i)}) {
      PVOID out = nullptr;
      FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &glyph, &out);
      FONTOBJ_cGetGlyphs(fo, (choice & 0x20) != 0 ? FO_PATHOBJ : FO_GLYPHBITS, 1, &glyph, &out);
    }
  }
  standin::gdi::StringParams string_params;
  string_params.text = u"AB Fuzz \u00e9\u20ac";
  string_params.batch_size = 3;
  std::optional<standin::gdi::EngineString> text = standin::gdi::EngineString::Make(*font, string_params);
  if (text) {
    STROBJ* so = text->get();
    ULONG glyphs = 0;
    GLYPHPOS* positions = nullptr;
    for (int batches = 0; STROBJ_bEnum(so, &glyphs, &positions) && batches < 64; ++batches) {
    }
    POINTQF advances[4] = {};
    STROBJ_bGetAdvanceWidths(so, 0, 4, advances);
  }
  return 0;
}
