// What the pictures of a sheet show, read the way a user looks at them: the
// host's sheet command takes a snapshot before and after a step that should
// change a picture (a stamp, N-up, duplex or a staple chosen, a pattern
// made denser, a box ticked, a control greyed, the focus moved), and the
// mean colour of the picture's region must change. The region is found
// through the script's "where" step, so the layouts may move controls.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

// A PNG file read back as 8-bit RGB; empty when it is not a PNG image.
struct Snapshot {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

Snapshot ReadSnapshot(const std::string& path) {
  Snapshot picture;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return picture;
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return picture;
  }
  picture.width = static_cast<int>(png.width);
  picture.height = static_cast<int>(png.height);
  picture.rgb = std::move(rgb);
  return picture;
}

struct Box {
  int left, top, right, bottom;
};

// The colour (0xRRGGBB) of a pixel inside a snapshot.
uint32_t ColourAt(const Snapshot& picture, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 3;
  return (uint32_t{picture.rgb[at]} << 16) | (uint32_t{picture.rgb[at + 1]} << 8) | picture.rgb[at + 2];
}

// How many pixels of a box of a snapshot have each colour.
std::map<uint32_t, int> ColoursOf(const Snapshot& picture, const Box& box) {
  std::map<uint32_t, int> colours;
  for (int y = std::max(box.top, 0); y < std::min(box.bottom, picture.height); ++y) {
    for (int x = std::max(box.left, 0); x < std::min(box.right, picture.width); ++x) ++colours[ColourAt(picture, x, y)];
  }
  return colours;
}

// How many pixels of a box of a snapshot have the colour (0xRRGGBB).
int CountOf(const Snapshot& picture, const Box& box, uint32_t colour) {
  const std::map<uint32_t, int> colours = ColoursOf(picture, box);
  const auto found = colours.find(colour);
  return found == colours.end() ? 0 : found->second;
}

// The mean colour of a box of a snapshot (channels 0-255); pixels = 0 when
// the box lies outside it.
struct Mean {
  double red = 0, green = 0, blue = 0;
  int pixels = 0;
  double Light() const { return (red + green + blue) / 3; }
};

Mean MeanOf(const Snapshot& picture, const Box& box) {
  Mean mean;
  for (int y = std::max(box.top, 0); y < std::min(box.bottom, picture.height); ++y) {
    for (int x = std::max(box.left, 0); x < std::min(box.right, picture.width); ++x) {
      const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 3;
      mean.red += picture.rgb[at];
      mean.green += picture.rgb[at + 1];
      mean.blue += picture.rgb[at + 2];
      ++mean.pixels;
    }
  }
  if (mean.pixels > 0) {
    mean.red /= mean.pixels;
    mean.green /= mean.pixels;
    mean.blue /= mean.pixels;
  }
  return mean;
}

std::string Describe(const Mean& mean) {
  char text[96];
  std::snprintf(text, sizeof text, "mean (%.0f, %.0f, %.0f) of %d pixels", mean.red, mean.green, mean.blue,
                mean.pixels);
  return text;
}

// How a region is given: in the control's client area, or in the frame of
// the printer illustration's layers (108 x 91, centred in the control).
enum class Origin { kControl, kLayers };
constexpr int kLayerWidth = 108;
constexpr int kLayerHeight = 91;

// How the region must change from the plain picture to the one that shows
// the setting.
enum class Change {
  kDarker,   // darker by at least `amount` (0-255 of the mean's lightness)
  kLighter,  // lighter by at least `amount`
  kOther,    // the mean colour moves by at least `amount` (sum over channels)
  kMarks,    // the picture that shows it has at least `amount` pixels of the
             // dark blue that marks the first page in the N-up pictures
};
constexpr uint32_t kFirstPageMark = 0x0000A0;

struct RegionCase {
  const char* what;
  const char* options;  // steps of the printer sheet that install options first, or null
  const char* before;   // document-sheet steps to the page and what both pictures share
  const char* change;   // the steps between the plain picture and the one that shows it
  int control;          // the control whose region is read
  Origin origin;
  Box region;
  Change expect;
  double amount;
};

// The document sheet's tabs (control 12320): 1 the Basic page, 2 Edit, 3
// Finishing. The printer sheet's option list 2164: entry 2 the duplex
// unit, 4 the finisher; a click on an entry ticks it.
constexpr const char* kDuplexUnitAndFinisher = "select 2164 2\nselect 2164 4\nok\n";
// A text stamp of the user's own, stored by the Edit page's "New text
// stamp" dialog and chosen in the stamp list; the stamp switch stays off.
#define NEW_TEXT_STAMP "select 12320 2\nclick 2091\nclick 2310\ntype DRAFT\nclick 2312\ntype DRAFT\nok\n"
// The stamp switch of the Edit page, seen from the Basic page.
constexpr const char* kStampOn = "select 12320 2\nclick 2088\nselect 12320 1\n";

const RegionCase kRegionCases[] = {
    // The printer illustration of the Basic page (2067). The stamp's dark
    // block on the sheet on the output slot.
    {"illustration: stamp on", nullptr, NEW_TEXT_STAMP "select 12320 1\n", kStampOn, 2067, Origin::kLayers,
     {68, 9, 90, 16}, Change::kDarker, 60},
    // Four pages on the sheet: the row between the two rows of pages.
    {"illustration: four pages per sheet", nullptr, "select 12320 1\n",
     "select 12320 2\nclick 2082\nselect 2083 1\nselect 12320 1\n", 2067, Origin::kLayers, {62, 11, 77, 12},
     Change::kDarker, 100},
    // The back page behind the sheet's right edge, with the duplex unit.
    {"illustration: duplex", kDuplexUnitAndFinisher, "select 12320 1\n",
     "select 12320 2\nselect 2087 1\nselect 12320 1\n", 2067, Origin::kLayers, {98, 4, 101, 22}, Change::kDarker, 40},
    // The staple on the sheet's corner, and the stapler at work in the
    // finisher.
    {"illustration: staple", kDuplexUnitAndFinisher, "select 12320 1\n",
     "select 12320 3\nclick 2099\nselect 2100 1\nselect 12320 1\n", 2067, Origin::kLayers, {64, 0, 74, 10},
     Change::kDarker, 15},
    {"illustration: the stapler at work", kDuplexUnitAndFinisher, "select 12320 1\n",
     "select 12320 3\nclick 2099\nselect 2100 1\nselect 12320 1\n", 2067, Origin::kLayers, {8, 30, 18, 36},
     Change::kDarker, 20},
    // The sheets go to the finisher's tray (entry 1 of the output list
    // 2066): the arrow at that tray, in the control's top-left corner.
    {"illustration: output to the finisher's tray", kDuplexUnitAndFinisher, "select 12320 1\n", "select 2066 1\n",
     2067, Origin::kControl, {24, 25, 32, 37}, Change::kDarker, 60},
    // The stamp preview of the Basic page (171 x 65): the stamp's text over
    // the middle of the page picture.
    {"stamp preview: stamp on", nullptr, NEW_TEXT_STAMP "select 12320 1\n", kStampOn, 2039, Origin::kControl,
     {75, 22, 95, 42}, Change::kDarker, 2},
    // The anti-copy pattern dialog (the Edit page's pattern switch 2928
    // opens it): a lower density (edit 2956) lightens the middle of the
    // copied page's preview (168 x 114).
    {"anti-copy preview: a lower density", nullptr, "select 12320 2\nclick 2928\n",
     "click 2956\nkey End\nkey Backspace\ntype 1\nkey Tab\n", 2931, Origin::kControl, {69, 37, 99, 77},
     Change::kLighter, 30},
    // The N-up list of the Edit page draws the layouts' pictures once N-up
    // is on: the list's entries become sheets of pages.
    {"N-up list: the layouts' pictures", nullptr, "select 12320 2\n", "click 2082\nselect 2083 1\n", 2085,
     Origin::kControl, {0, 0, 1000, 1000}, Change::kMarks, 10},
    // The N-up list shows the layout the pages per sheet put in place:
    // four pages chosen in the kind list (2083) make the four-up layout the
    // list's chosen entry, whose upright sheet's top edge lies where the
    // two-up layout's turned sheet leaves the entry's colour.
    {"N-up list: the layout a rule chose", nullptr, "select 12320 2\nclick 2082\n", "select 2083 1\n", 2085,
     Origin::kControl, {12, 4, 36, 5}, Change::kDarker, 60},
    // A check box's tick (the stamp switch, in its box at the left; it is
    // live once the printer holds a stamp).
    {"check box ticked", nullptr, NEW_TEXT_STAMP, "click 2088\n", 2088, Origin::kControl, {0, 0, 14, 1000},
     Change::kDarker, 5},
    // A greyed control: the pattern position list is greyed while the
    // anti-copy pattern is off, and its text turns black once the pattern
    // is on (the switch opens the pattern dialog; its OK keeps it on).
    {"greyed list", nullptr, "select 12320 2\n", "click 2928\nok\n", 2929, Origin::kControl, {0, 0, 60, 1000},
     Change::kDarker, 5},
    // The focus rectangle around a check box's label: the stamp switch
    // clicked twice is off again, but has the focus.
    {"focus rectangle", nullptr, NEW_TEXT_STAMP, "click 2088\nclick 2088\n", 2088, Origin::kControl,
     {16, 0, 1000, 1000}, Change::kOther, 3},
};
#undef NEW_TEXT_STAMP

class SnapshotRegionsRunTest : public OfficePrinterRunTest {
 protected:
  std::string Pictures() const { return (std::filesystem::path(root()) / "documents" / "regions").string(); }

  ProgramRun SheetWithPictures(const std::string& kind, const std::string& script,
                               const std::string& printer = kOfficePrinter) const {
    return Host("sheet " + Quoted(printer) + " " + kind + " --script " + Quoted(WriteFile("regions.script", script)) +
                " --snapshot " + Quoted(Pictures()));
  }

  // The control's client area in the snapshot, from the "where" step's line.
  static bool ControlPlace(const std::string& output, int control, Box* box) {
    const std::string start = "control " + std::to_string(control) + " at ";
    const size_t at = output.find(start);
    if (at == std::string::npos) return false;
    int x = 0, y = 0, width = 0, height = 0;
    if (std::sscanf(output.c_str() + at + start.size(), "%d %d size %d x %d", &x, &y, &width, &height) != 4) {
      return false;
    }
    *box = Box{x, y, x + width, y + height};
    return true;
  }
};

TEST_F(SnapshotRegionsRunTest, PicturesChangeWhereTheSettingIsShown) {
  bool first = true;
  for (const RegionCase& c : kRegionCases) {
    SCOPED_TRACE(c.what);
    if (!first) StartAgain();
    first = false;
    if (c.options != nullptr) {
      const ProgramRun options = Device(c.options);
      ASSERT_EQ(options.exit_code, 0) << options.output;
    }
    const std::string where = "where " + std::to_string(c.control) + "\n";
    const ProgramRun run = SheetWithPictures(
        "--document", std::string(c.before) + where + "snapshot plain\n" + c.change + where + "snapshot shown\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    Box control{};
    ASSERT_TRUE(ControlPlace(run.output, c.control, &control)) << run.output;
    Box region = c.region;
    int left = control.left;
    int top = control.top;
    if (c.origin == Origin::kLayers) {
      left += (control.right - control.left) / 2 - kLayerWidth / 2;
      top += (control.bottom - control.top) / 2 - kLayerHeight / 2;
    }
    region = Box{std::max(left + region.left, control.left), std::max(top + region.top, control.top),
                 std::min(left + region.right, control.right), std::min(top + region.bottom, control.bottom)};
    const Snapshot plain = ReadSnapshot(Pictures() + "/plain.png");
    const Snapshot shown = ReadSnapshot(Pictures() + "/shown.png");
    ASSERT_GT(plain.width, 0);
    ASSERT_EQ(shown.width, plain.width);
    const Mean before = MeanOf(plain, region);
    const Mean after = MeanOf(shown, region);
    ASSERT_GT(before.pixels, 0);
    const std::string seen = "plain " + Describe(before) + ", shown " + Describe(after);
    switch (c.expect) {
      case Change::kDarker:
        EXPECT_LE(after.Light(), before.Light() - c.amount) << seen;
        break;
      case Change::kLighter:
        EXPECT_GE(after.Light(), before.Light() + c.amount) << seen;
        break;
      case Change::kMarks:
        EXPECT_GE(CountOf(shown, region, kFirstPageMark), c.amount) << seen;
        break;
      case Change::kOther:
        EXPECT_GE(std::abs(after.red - before.red) + std::abs(after.green - before.green) +
                      std::abs(after.blue - before.blue),
                  c.amount)
            << seen;
        break;
    }
  }
}

// The "where" step names the control's place in the window's picture, and
// fails the script on a control the page in front does not have.
TEST_F(SnapshotRegionsRunTest, WhereNamesAControlsPlaceInTheSnapshot) {
  const ProgramRun run = SheetWithPictures("--document", "select 12320 1\nwhere 2067\nsnapshot basic\nwhere 2558\n");
  EXPECT_NE(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("line 4: where 2558: the window in front has no control 2558"), std::string::npos)
      << run.output;
  Box place{};
  ASSERT_TRUE(ControlPlace(run.output, 2067, &place)) << run.output;
  const Snapshot basic = ReadSnapshot(Pictures() + "/basic.png");
  ASSERT_GT(basic.width, 0);
  // The illustration lies inside the window, at least as large as its
  // layers, and its printer's grey body fills its middle.
  EXPECT_GT(place.left, 0);
  EXPECT_GT(place.top, 0);
  EXPECT_LE(place.right, basic.width);
  EXPECT_LE(place.bottom, basic.height);
  EXPECT_GE(place.right - place.left, kLayerWidth);
  EXPECT_GE(place.bottom - place.top, kLayerHeight);
  const int middle_x = (place.left + place.right) / 2;
  const int middle_y = (place.top + place.bottom) / 2;
  EXPECT_EQ(CountOf(basic, Box{middle_x - 5, middle_y - 3, middle_x + 5, middle_y + 1}, 0xC0C0C0), 40);
}

// The preset lists draw each preset as a cell of the model's size (108 x 107
// pixels): its settings' illustration above, the preset's name in a band
// along its bottom. The whole cell shows, so every visible preset's band
// holds the strokes of its name, in a colour other than the band's own.
TEST_F(SnapshotRegionsRunTest, TheDrawnPresetListsShowEachPresetsName) {
  constexpr int kCellWidth = 108;
  constexpr int kCellHeight = 107;
  constexpr int kBandHeight = 16;
  struct ListCase {
    const char* what;
    const char* open;  // document-sheet steps that bring the list in front
    int control;
  };
  const ListCase lists[] = {
      {"the Presets page's list", "", 2001},
      {"the preset maintenance list", "click 2002\n", 2139},
  };
  for (const ListCase& c : lists) {
    SCOPED_TRACE(c.what);
    const std::string where = "where " + std::to_string(c.control) + "\n";
    const ProgramRun run = SheetWithPictures("--document", std::string(c.open) + where + "snapshot presets\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    Box list{};
    ASSERT_TRUE(ControlPlace(run.output, c.control, &list)) << run.output;
    const Snapshot picture = ReadSnapshot(Pictures() + "/presets.png");
    ASSERT_GT(picture.width, 0);
    // The shipped installer ini gives the printer two presets, side by side.
    ASSERT_GE(list.bottom - list.top, kCellHeight) << "the list is lower than one cell";
    for (int cell = 0; cell < 2; ++cell) {
      SCOPED_TRACE("preset " + std::to_string(cell));
      const int left = list.left + cell * kCellWidth;
      ASSERT_LE(left + kCellWidth, list.right) << "the list is narrower than two cells";
      const Box band{left + 2, list.top + kCellHeight - kBandHeight, left + kCellWidth - 2, list.top + kCellHeight};
      ASSERT_LE(band.bottom, picture.height);
      // The band's own colour is the one most of its pixels have.
      int background = 0;
      for (const auto& [colour, count] : ColoursOf(picture, band)) background = std::max(background, count);
      const int strokes = (band.right - band.left) * (band.bottom - band.top) - background;
      EXPECT_GE(strokes, 40) << "the name band shows no name";
    }
  }
}

// The Options page's tray table, whose rows its page draws, shows its
// column headings (Tray, Paper size, Orientation, Media type) in the row
// above them, where it showed an empty band.
TEST_F(SnapshotRegionsRunTest, TheTrayTableShowsItsColumnHeadings) {
  constexpr int kTable = 2166;
  constexpr int kHeadingHeight = 20;
  const ProgramRun run = SheetWithPictures("--printer", "where 2166\nsnapshot trays\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  Box table{};
  ASSERT_TRUE(ControlPlace(run.output, kTable, &table)) << run.output;
  const Snapshot picture = ReadSnapshot(Pictures() + "/trays.png");
  ASSERT_GT(picture.width, 0);
  const Box headings{table.left + 2, table.top + 2, table.right - 2, table.top + kHeadingHeight - 2};
  ASSERT_LE(headings.bottom, picture.height);
  int dark = 0;
  for (const auto& [colour, count] : ColoursOf(picture, headings)) {
    const int light = static_cast<int>(((colour >> 16) & 0xFF) + ((colour >> 8) & 0xFF) + (colour & 0xFF)) / 3;
    if (light < 100) dark += count;
  }
  EXPECT_GE(dark, 60) << "the headings' row shows no titles";
}

// The colour balance page's sliders (the colour printer's user quality
// sheet, second tab) each draw a track of their own between the minus and
// the plus box, which shows what moving the thumb does: the brightness
// track is lighter towards plus, the contrast track's light and dark bands
// part, the saturation track grows more colourful, and the red, green and
// blue tracks turn from the opposite colour into their own. The thumb
// stands in the middle (every value 0), so the track's two ends show.
TEST_F(SnapshotRegionsRunTest, ColourBalanceSlidersShowTheirOwnTracks) {
  constexpr const char* kColourPrinter = "TQDX Colour 1";
  AddColourPrinterBeside(kColourPrinter);
  if (HasFatalFailure()) return;
  // What a part of a track shows, as one number.
  enum class Measure { kLight, kContrast, kColourful, kRed, kGreen, kBlue };
  struct TrackCase {
    const char* what;
    int control;
    Measure measure;
  };
  const TrackCase tracks[] = {
      {"brightness", 2264, Measure::kLight}, {"contrast", 2267, Measure::kContrast},
      {"saturation", 2270, Measure::kColourful}, {"red", 2273, Measure::kRed},
      {"green", 2275, Measure::kGreen}, {"blue", 2277, Measure::kBlue},
  };
  std::string script = "select 12320 5\nclick 3559\nselect 12320 1\n";
  for (const TrackCase& c : tracks) script += "where " + std::to_string(c.control) + "\n";
  const ProgramRun run = SheetWithPictures("--document", script + "snapshot balance\n", kColourPrinter);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const Snapshot picture = ReadSnapshot(Pictures() + "/balance.png");
  ASSERT_GT(picture.width, 0);
  // The arrow boxes and the thumb are as wide as the window system's
  // scroll arrows.
  constexpr int kBox = 17;
  constexpr int kEnd = 18;  // the width of a track end that is read
  for (const TrackCase& c : tracks) {
    SCOPED_TRACE(c.what);
    Box slider{};
    ASSERT_TRUE(ControlPlace(run.output, c.control, &slider)) << run.output;
    ASSERT_GE(slider.right - slider.left, 2 * kBox + 3 * kEnd);
    const int top = slider.top + 2;
    const int bottom = slider.bottom - 2;
    const int middle = (top + bottom) / 2;
    const Box minus{slider.left + kBox + 2, top, slider.left + kBox + 2 + kEnd, bottom};
    const Box plus{slider.right - kBox - 2 - kEnd, top, slider.right - kBox - 2, bottom};
    const auto measure = [&](const Box& end) {
      const Mean all = MeanOf(picture, end);
      switch (c.measure) {
        case Measure::kLight: return all.Light();
        case Measure::kContrast:
          return MeanOf(picture, Box{end.left, end.top, end.right, middle}).Light() -
                 MeanOf(picture, Box{end.left, middle, end.right, end.bottom}).Light();
        case Measure::kColourful: {
          // Pixel by pixel: the track may hold bands of several colours.
          double spread = 0;
          int pixels = 0;
          for (int y = end.top; y < end.bottom; ++y) {
            for (int x = end.left; x < end.right; ++x) {
              const uint32_t colour = ColourAt(picture, x, y);
              const int red = static_cast<int>(colour >> 16), green = static_cast<int>((colour >> 8) & 0xFF),
                        blue = static_cast<int>(colour & 0xFF);
              spread += std::max({red, green, blue}) - std::min({red, green, blue});
              ++pixels;
            }
          }
          return pixels > 0 ? spread / pixels : 0.0;
        }
        case Measure::kRed: return all.red - (all.green + all.blue) / 2;
        case Measure::kGreen: return all.green - (all.red + all.blue) / 2;
        case Measure::kBlue: return all.blue - (all.red + all.green) / 2;
      }
      return 0.0;
    };
    const std::string seen =
        "minus end " + Describe(MeanOf(picture, minus)) + ", plus end " + Describe(MeanOf(picture, plus));
    EXPECT_GE(measure(plus) - measure(minus), 80) << seen;
    // No track shows a quality set's picture, whose key colour fills it.
    EXPECT_EQ(CountOf(picture, Box{slider.left + kBox, slider.top, slider.right - kBox, slider.bottom}, 0xCC0033), 0);
  }
}

}  // namespace
}  // namespace tqdx::test
