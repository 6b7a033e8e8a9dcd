// User runs of the settings API's status rows of finishing, output,
// job-action and colour-matching settings on the shipped printer, as an
// outside program meets them through the settings API's client: a row the
// model offers takes its own value back and every other value its list
// holds, each read back; a row the model does not offer is refused, and
// the capability that describes it does not offer it either. Each closed
// row names what closes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

// What the printer has fitted before the client runs.
enum class Fitted {
  kAsShipped,       // the printer as added with the sample installer ini
  kHardDisk,        // the device reports the shipped office device: its hard disk
  kPreviewUtility,  // the preview utility's install mark is in the registry
};

struct StatusRow {
  int id;
  const char* closed_by;  // nullptr: the model offers the row; else what closes it
  Fitted fitted;
  std::string steps;               // the client's steps after the printer's name
  std::vector<std::string> lines;  // lines the client prints (their start)
};

// The copy-protect text fields of a text kind, the rest (the default face
// Arial among them) as a fresh printer reads them.
constexpr const char* kCopyText =
    "color=0 density=3 tile_mask=0 switch_pattern=0 text=COPY font_name=Arial font_point=36 font_style=0 "
    "angle=45 position=0 line_pitch=70 reversed=0 edge=0";

// Open rows: the current value set back, then each value of the row's list
// (numeric ranges at both ends), each read back.
const StatusRow kOpenRows[] = {
    {52, nullptr, Fitted::kAsShipped,
     "caps CAP_JOB_COMPLETE_NOTICE set JobCompleteNotice value=0 set JobCompleteNotice value=1 get JobCompleteNotice",
     {"CAP_JOB_COMPLETE_NOTICE (80): 1", "JobCompleteNotice: set", "JobCompleteNotice: version 1, value 1"}},
    {53, nullptr, Fitted::kAsShipped,
     "caps CAP_JOB_ERROR_NOTICE set JobErrorNotice value=0 set JobErrorNotice value=1 get JobErrorNotice",
     {"CAP_JOB_ERROR_NOTICE (81): 1", "JobErrorNotice: set", "JobErrorNotice: version 1, value 1"}},
    {55, nullptr, Fitted::kAsShipped,
     // The text kinds take the record as read with a text: its face is the
     // driver's default, which the machine has installed.
     "caps CAP_COPY_PROTECT set CopyProtect kind=1 get CopyProtect set CopyProtect kind=2 " + std::string(kCopyText) +
         " get CopyProtect set CopyProtect kind=3 " + kCopyText + " get CopyProtect set CopyProtect kind=0 get CopyProtect",
     {"CAP_COPY_PROTECT (84): 1", "CopyProtect: set", "CopyProtect: version 1, kind 1,",
      "CopyProtect: version 1, kind 2, color 0, density 3, tile_mask 0, switch_pattern 0, text \"COPY\", "
      "font_name \"Arial\", font_point 36,",
      "CopyProtect: version 1, kind 3,", "CopyProtect: version 1, kind 0,"}},
    {56, nullptr, Fitted::kAsShipped,
     "caps CAP_PRESET_IDS set Preset preset_number=2 get Preset preset_number=0",
     {"CAP_PRESET_IDS (85): 2 entries", "Preset: set", "Preset: version 2, name \"Landscape copies\""}},
    {57, nullptr, Fitted::kPreviewUtility,
     // The print methods' capability is what brings the plug-ins' install
     // marks into the handle's settings.
     "caps CAP_PRINT_METHODS caps CAP_PREVIEW set PreviewPrint value=0 set PreviewPrint value=1 get PreviewPrint",
     {"CAP_PRINT_METHODS (18): 3 entries: 0, 7, 11", "CAP_PREVIEW (87): 1", "PreviewPrint: set",
      "PreviewPrint: version 1, value 1"}},
    {58, nullptr, Fitted::kAsShipped,
     "caps CAP_MANUAL_TRAY_ORIENTATION set ManualTrayOrientation function_value=1 orientation=1 "
     "get ManualTrayOrientation set ManualTrayOrientation function_value=1 orientation=0 get ManualTrayOrientation "
     "set ManualTrayOrientation function_value=0 get ManualTrayOrientation",
     {"CAP_MANUAL_TRAY_ORIENTATION (88): 1", "ManualTrayOrientation: version 1, function_value 1, orientation 1",
      "ManualTrayOrientation: version 1, function_value 1, orientation 0",
      "ManualTrayOrientation: version 1, function_value 0, orientation 0"}},
    {60, nullptr, Fitted::kAsShipped,
     "caps CAP_AUTHENTICATION_MODES set AuthenticationMode mode=1 get AuthenticationMode "
     "set AuthenticationMode mode=0 get AuthenticationMode",
     {"CAP_AUTHENTICATION_MODES (92): 2 entries: 0, 1", "AuthenticationMode: version 1, mode 1",
      "AuthenticationMode: version 1, mode 0"}},
    {61, nullptr, Fitted::kAsShipped,
     // Its indexes: off, shared pages, the whole job to the next free
     // printer (shared copies, index 1, need more than one copy).
     "caps CAP_LOAD_SHARE_MODES get LoadShare set LoadShare value=2 get LoadShare set LoadShare value=3 "
     "get LoadShare set LoadShare value=0 get LoadShare",
     {"CAP_LOAD_SHARE_MODES (93): 3 entries: 0, 2, 3", "LoadShare: version 1, value 0",
      "LoadShare: version 1, value 2", "LoadShare: version 1, value 3", "LoadShare: set"}},
    {64, nullptr, Fitted::kAsShipped,
     "caps CAP_BACK_COVER set BackCover kind=1 tray=1 get BackCover set BackCover kind=2 tray=4 get BackCover "
     "set BackCover kind=3 tray=1 set BackCover kind=0 tray=4 get BackCover",
     {"CAP_BACK_COVER (96): 1", "BackCover: version 1, kind 1, tray 1", "BackCover: version 1, kind 2, tray 4",
      // Printed on both sides needs duplex printing, which is off.
      "BackCover: set refused (answer -1): error 15", "BackCover: version 1, kind 0, tray 4"}},
    {65, nullptr, Fitted::kAsShipped,
     "caps CAP_REVERSE_COVER set ReverseCover kind=1 tray=1 get ReverseCover set ReverseCover kind=2 tray=4 "
     "get ReverseCover set ReverseCover kind=0 tray=4 get ReverseCover",
     {"CAP_REVERSE_COVER (97): 1", "ReverseCover: version 1, kind 1, tray 1", "ReverseCover: version 1, kind 2, tray 4",
      "ReverseCover: version 1, kind 0, tray 4"}},
    {66, nullptr, Fitted::kAsShipped,
     "caps CAP_SPECIAL_MEDIA set CoverMediaType value=257 get CoverMediaType set CoverMediaType value=1 "
     "get CoverMediaType",
     {"CAP_SPECIAL_MEDIA (98): 1", "CoverMediaType: version 1, value 257", "CoverMediaType: version 1, value 1"}},
    // A chapter of each kind added and read back, the switch turned off,
    // and the list cleared again.
    {67, nullptr, Fitted::kAsShipped,
     "caps CAP_CHAPTER set Chapter operation=1 chapter_switch=1 start_page=5 kind=0 tray=1 print=0 "
     "get Chapter chapter_number=1 set Chapter operation=1 chapter_switch=1 start_page=9 kind=3 tray=4 end_page=12 "
     "get Chapter chapter_number=2 set Chapter operation=0 chapter_switch=0 get Chapter "
     "set Chapter operation=3 chapter_switch=0 get Chapter",
     {"CAP_CHAPTER (99): 1",
      "Chapter: version 2, chapter_switch 1, chapter_count 1, chapter_number 1, start_page 5, kind 0, tray 1",
      "Chapter: version 2, chapter_switch 1, chapter_count 2, chapter_number 2, start_page 9, kind 3, tray 4, "
      "print 0, end_page 12",
      "Chapter: version 2, chapter_switch 0, chapter_count 2,", "Chapter: version 2, chapter_switch 0, chapter_count 0,"}},
    {70, nullptr, Fitted::kAsShipped,
     "caps CAP_CROP_MARKS set CropMarks crop_marks=1 crop_marks_first=1 get CropMarks "
     "set CropMarks crop_marks=1 crop_marks_first=0 get CropMarks set CropMarks crop_marks=0 get CropMarks",
     {"CAP_CROP_MARKS (111): 1", "CropMarks: version 1, crop_marks 1, crop_marks_first 1",
      "CropMarks: version 1, crop_marks 1, crop_marks_first 0", "CropMarks: version 1, crop_marks 0,"}},
    {71, nullptr, Fitted::kAsShipped,
     "caps CAP_CREEP_INSIDE_MAX caps CAP_CREEP_OUTSIDE_MAX set CreepMargin inside_creep=100 outside_creep=0 "
     "get CreepMargin set CreepMargin inside_creep=0 outside_creep=100 get CreepMargin",
     {"CAP_CREEP_INSIDE_MAX (113): 100", "CAP_CREEP_OUTSIDE_MAX (115): 100",
      "CreepMargin: version 1, inside_creep 100 (0.1 mm), outside_creep 0 (0.1 mm)",
      "CreepMargin: version 1, inside_creep 0 (0.1 mm), outside_creep 100 (0.1 mm)"}},
    {72, nullptr, Fitted::kAsShipped,
     "caps CAP_PAPER_FACE set PaperFace value=1 get PaperFace set PaperFace value=0 get PaperFace",
     {"CAP_PAPER_FACE (117): 1", "PaperFace: version 1, value 1", "PaperFace: version 1, value 0"}},
    {74, nullptr, Fitted::kAsShipped,
     "caps CAP_NEAR_STANDARD set NearStandard value=1 get NearStandard set NearStandard value=0 get NearStandard",
     {"CAP_NEAR_STANDARD (119): 1", "NearStandard: version 1, value 1", "NearStandard: version 1, value 0"}},
    {76, nullptr, Fitted::kHardDisk,
     "caps CAP_PAUSE_PRINT set ActionPause value=1 get ActionPause set ActionPause value=0 get ActionPause",
     {"CAP_PAUSE_PRINT (121): 1", "ActionPause: version 1, value 1", "ActionPause: version 1, value 0"}},
    {77, nullptr, Fitted::kHardDisk,
     "caps CAP_SAVE_PRINT set ActionSave value=1 get ActionSave set ActionSave value=0 get ActionSave",
     {"CAP_SAVE_PRINT (122): 1", "ActionSave: version 1, value 1", "ActionSave: version 1, value 0"}},
    {78, nullptr, Fitted::kHardDisk,
     "caps CAP_PRINT_AND_SAVE set ActionPrintAndSave value=1 get ActionPrintAndSave "
     "set ActionPrintAndSave value=0 get ActionPrintAndSave",
     {"CAP_PRINT_AND_SAVE (123): 1", "ActionPrintAndSave: version 1, value 1", "ActionPrintAndSave: version 1, value 0"}},
    {257, nullptr, Fitted::kAsShipped,
     "caps CAP_ADJUST_OBJECT set AdjustObject value=0 set AdjustObject value=1 get AdjustObject "
     "set AdjustObject value=2 get AdjustObject",
     {"CAP_ADJUST_OBJECT (257): 1", "AdjustObject: set", "AdjustObject: version 1, value 1",
      "AdjustObject: version 1, value 2"}},
    {262, nullptr, Fitted::kAsShipped,
     "caps CAP_QUALITY_SET_IDS set UserMacro use_user_macro=1 user_print_macro=33 get UserMacro",
     {"CAP_QUALITY_SET_IDS (271): 4 entries", "UserMacro: version 1, print_macro 0, balance_macro 0, "
                                             "user_print_macro 33, use_user_macro 1"}},
    // The toner-save kind is the driver's own: its capability lists the
    // kind the switch gives, a set with the switch on takes that kind only,
    // and the switch turned off moves the kind back.
    {264, nullptr, Fitted::kAsShipped,
     "caps CAP_TONER_SAVE_PAGE caps CAP_TONER_SAVE_CODES set TonerSave value=0 function_switch=1 "
     "set TonerSave value=1 function_switch=1 get TonerSave set TonerSave value=1 function_switch=0 "
     "get TonerSave",
     {"CAP_TONER_SAVE_PAGE (274): 1", "CAP_TONER_SAVE_CODES (275): 1 entry: 1",
      "TonerSave: set refused (answer -1): error 7, refused: the setting is excluded or greyed by the rules, or the "
      "value was not accepted",
      "TonerSave: set", "TonerSave: version 1, value 1, function_switch 1",
      "TonerSave: version 1, value 0, function_switch 0"}},
    {269, nullptr, Fitted::kAsShipped,
     "caps CAP_MATCHING_MODE_CODES set ColorMatchingMode value=4 get ColorMatchingMode "
     "set ColorMatchingMode value=0 get ColorMatchingMode",
     // A monochrome printer matches no colours: only "no colour matching"
     // is offered, and a matching mode is refused by the rules.
     {"CAP_MATCHING_MODE_CODES (281): 1 entry: 0 \"No colour matching\"",
      "ColorMatchingMode: set refused (answer -1): error 7, refused: the setting is excluded or greyed by the rules, "
      "or the value was not accepted",
      "ColorMatchingMode: version 1, value 0,", "ColorMatchingMode: set"}},
};

// Closed rows: the row is refused (or not read) and the capability that
// describes it does not offer it.
const StatusRow kClosedRows[] = {
    {51, "the model has no folding unit: the fold switch has no description node (the item gate)",
     Fitted::kAsShipped, "caps CAP_FOLD_TYPES caps CAP_FOLD set Fold value=1 function_switch=1",
     {"CAP_FOLD_TYPES (75): no entries", "CAP_FOLD (148): 0", "Fold: set refused (answer -1): error 2"}},
    {57, "the preview utility is not installed: the preview is excluded by the rules", Fitted::kAsShipped,
     "caps CAP_PREVIEW get PreviewPrint set PreviewPrint value=1",
     {"CAP_PREVIEW (87): 0", "PreviewPrint: read refused (answer -1): error 100",
      "PreviewPrint: set refused (answer -1): error 7"}},
    {62, "index rotation needs tab paper (media 272), which the model's media do not hold", Fitted::kAsShipped,
     "caps CAP_INDEX_ROTATION set IndexRotation value=1",
     {"CAP_INDEX_ROTATION (94): 0", "IndexRotation: set refused (answer -1): error 15"}},
    {68, "the edge and corner mark needs a finisher the model has not got: always excluded", Fitted::kAsShipped,
     // Not even switching it off is taken.
     "caps CAP_EDGE_CORNER set EdgeCorner function_switch=0",
     {"CAP_EDGE_CORNER (108): 0", "EdgeCorner: set refused (answer -1): error 7"}},
    {69, "the margin overlap follows the edge and corner mark (capability 108 answers 0)", Fitted::kAsShipped,
     "caps CAP_MARGIN_OVERLAP set MarginOverlap value=1",
     {"CAP_MARGIN_OVERLAP (110): 0", "MarginOverlap: set refused (answer -1): error 7"}},
    {73, "the driver ini's \"TQDXAPIFunc1\" flags do not hold bit 9 (0x200)", Fitted::kAsShipped,
     "caps CAP_API_FUNC_BIT9 get PageSeparation set PageSeparation value=1",
     {"CAP_API_FUNC_BIT9 (118): 0", "PageSeparation: read refused (answer -1): error 100",
      "PageSeparation: set refused (answer -1): error 7"}},
    {76, "without the hard disk option held jobs are greyed", Fitted::kAsShipped,
     "caps CAP_PAUSE_PRINT set ActionPause value=1",
     {"CAP_PAUSE_PRINT (121): 0", "ActionPause: set refused (answer -1): error 7"}},
    {79, "the model has no folding unit (the item gate)", Fitted::kAsShipped,
     "caps CAP_FOLDING_UNIT set Folding folding_type=1",
     {"CAP_FOLDING_UNIT (126): 0", "Folding: set refused (answer -1): error 2"}},
    {80, "the model has no perfect-binding unit (the item gate)", Fitted::kAsShipped,
     "caps CAP_PERFECT_BIND set PerfectBind function_switch=1",
     {"CAP_PERFECT_BIND (128): 0", "PerfectBind: set refused (answer -1): error 2"}},
    {81, "the model has no fore-edge cutter (the item gate)", Fitted::kAsShipped,
     "caps CAP_CUT_FORE_EDGE set CutForeEdge function_switch=1",
     {"CAP_CUT_FORE_EDGE (145): 0", "CutForeEdge: set refused (answer -1): error 2"}},
    {82, "the model has no folding unit (the item gate)", Fitted::kAsShipped,
     "caps CAP_FOLD set FoldOptions function_switch=1",
     {"CAP_FOLD (148): 0", "FoldOptions: set refused (answer -1): error 2"}},
    {263, "not implemented in this build (the implemented status ids)", Fitted::kAsShipped,
     "caps CAP_ECO_COLOR get EcoColor",
     {"CAP_ECO_COLOR (273): 0", "EcoColor: read refused (answer -1): error 2"}},
    {265, "a monochrome machine (tdmMachineTypeColor 0): the description carries no colour matching",
     Fitted::kAsShipped, "caps CAP_COLOR_MACHINE caps CAP_COLOR_MATCHING get ColorMatching set ColorMatching value=1",
     {"CAP_COLOR_MACHINE (0x30000): 0", "CAP_COLOR_MATCHING (276): 0",
      "ColorMatching: read refused (answer -1): error 100", "ColorMatching: set refused (answer -1): error 7"}},
    {266, "a monochrome machine: no colour matching, so no ICM method", Fitted::kAsShipped,
     "caps CAP_ICM_TYPE_CODES get IcmType set IcmType value=1",
     {"CAP_ICM_TYPE_CODES (277): no entries", "IcmType: read refused (answer -1): error 100",
      "IcmType: set refused (answer -1): error 7"}},
    {267, "a monochrome machine: the ICM intent is excluded", Fitted::kAsShipped,
     "caps CAP_ICM_INTENT_CODES get IcmIntent set IcmIntent value=1",
     {"CAP_ICM_INTENT_CODES (278): no entries", "IcmIntent: read refused (answer -1): error 100",
      "IcmIntent: set refused (answer -1): error 7"}},
    {268, "a monochrome machine: no colour matching on the printer's side", Fitted::kAsShipped,
     "caps CAP_PRINTER_SIDE get PrinterSide set PrinterSide value=1",
     {"CAP_PRINTER_SIDE (280): 0", "PrinterSide: read refused (answer -1): error 100",
      "PrinterSide: set refused (answer -1): error 7"}},
};

class StatusRowsRuns : public OfficePrinterRunTest {
 protected:
  void Fit(Fitted fitted) {
    if (fitted == Fitted::kHardDisk) {
      // The document settings ask the device, which reports its hard disk.
      ReportDevice(kOfficePrinter);
    } else if (fitted == Fitted::kPreviewUtility) {
      SetMachineValue(u"Software\\ORVEX\\Quillbend\\Preview", u"VERSION", 1);
    }
  }

  void RunRows(const StatusRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const StatusRow& row = rows[i];
      SCOPED_TRACE(testing::Message() << "status " << row.id << (row.closed_by ? ", closed: " : "")
                                      << (row.closed_by ? row.closed_by : ""));
      // A row that fits something, and the row after it, get a printer of
      // their own; the others share one (a run's sets stay on its handle).
      if (i != 0 && (row.fitted != Fitted::kAsShipped || rows[i - 1].fitted != Fitted::kAsShipped)) StartAgain();
      Fit(row.fitted);
      const ProgramRun run = Api(Quoted(kOfficePrinter) + " " + row.steps);
      for (const std::string& line : row.lines) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
      // An open row takes every set but the refusals its lines expect.
      if (row.closed_by == nullptr) {
        EXPECT_EQ(Count(run.output, "refused"), Count(Joined(row.lines), "refused")) << run.output;
      }
    }
  }

  static size_t Count(const std::string& text, const std::string& word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++count;
    return count;
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
};

TEST_F(StatusRowsRuns, OpenRowsTakeEachValueTheirListHolds) { RunRows(kOpenRows, std::size(kOpenRows)); }

TEST_F(StatusRowsRuns, ClosedRowsAreRefusedAndNotOffered) { RunRows(kClosedRows, std::size(kClosedRows)); }

}  // namespace
}  // namespace tqdx::test
