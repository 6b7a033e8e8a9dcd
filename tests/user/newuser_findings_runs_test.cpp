// What a new user meets on the shipped printer through the host, the
// sheets and both API clients, each row one fault that is not mended yet.
// Every row is disabled (its name starts with DISABLED_): a row is enabled
// by dropping that prefix once its fault is mended. A row runs one client
// step on the main job's printer (after an optional host command) and
// checks what the client printed and, when asked, the header of the next
// job.
#include <ostream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

enum class Client { kDocumentSheet, kDeviceSheet, kApi, kPjl, kHost };

struct Finding {
  const char* name;    // the test's name: DISABLED_ while the fault is open
  std::vector<const char*> before;  // host commands run first (%P% the printer)
  Client client;
  // The sheet script, or the client's arguments: %P% stands for the quoted
  // printer name, %BASE% for the shipped sample command base, %ALLKEYS% for
  // the shipped base that sets every key, %DEVICE% for
  // the shipped device script of the main job's printer.
  const char* steps;
  std::vector<const char*> shows;         // text the client's output must hold
  std::vector<const char*> never_shows;   // text it must not hold
  std::vector<const char*> never_sent;    // text the next job's header must not hold
  std::vector<const char*> sent = {};     // text the next job's header must hold
  // Text the next print's summary must not hold (one blank page printed).
  std::vector<const char*> print_never_shows = {};
};

// Names a row by its test name in failure messages.
void PrintTo(const Finding& finding, std::ostream* out) { *out << finding.name; }

std::string Expand(std::string text, const std::string& printer, const std::string& base,
                   const std::string& all_keys, const std::string& device) {
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"%P%", printer},
        {"%BASE%", base},
        {"%ALLKEYS%", all_keys},
        {"%DEVICE%", device}}) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

const Finding kFindings[] = {
    // Dead buttons.
    // A length typed beyond its limits and OK of the custom sizes: the
    // edit's warning box comes up while OK takes the focus. After the box
    // the dialog's Cancel did nothing once (the OK button held the mouse
    // and took the click), so the dialog stayed open.
    {"CancelAfterTheLimitWarningCloses", {}, Client::kDocumentSheet,
     "select 12320 1\nclick 3439\nclick 2220\nkey End\nkey Shift+Home\ntype 99\nok\nanswer OK\ncancel\ntexts\n"
     "cancel\n",
     {"texts of the window in front \"TQDX Office 1 Properties\"", "document sheet of \"TQDX Office 1\": Cancel"},
     {"texts of the window in front \"Custom", "wdmFreeSizeLength"}, {}},
    // The same length and the dialog's Cancel: the limit warning stopped
    // the Cancel that discards the length (the box came up as Cancel took
    // the focus, and the dialog stayed open behind it).
    {"CancelDiscardsALengthBeyondItsLimits", {}, Client::kDocumentSheet,
     "select 12320 1\nclick 3439\nclick 2220\nkey End\nkey Shift+Home\ntype 99\ncancel\ntexts\ncancel\n",
     {"texts of the window in front \"TQDX Office 1 Properties\"", "settings changed: none"},
     {"message box", "wdmFreeSizeLength"}, {}},
    // Placeholder texts.
    // A custom size registered under a name of its own: the Basic page's
    // paper and output-size lists showed the slot's placeholder ("Custom
    // size 3", "Benutzerformat 3") where the form name, DC_PAPERNAMES and
    // the settings API name it as registered; the list now finds it by its
    // name.
    {"PaperListsNameTheRegisteredSize", {}, Client::kDocumentSheet,
     "select 12320 1\nclick 3439\nselect 2364 2\nclick 2365\nkey End\nkey Shift+Home\ntype Card\nok\n"
     "select 2017 \"Card\"\ntexts\nok\n",
     {"control 2017 combo \"Card\"", "dmFormName: \"Letter\" -> \"Card\""}, {"entry \"Custom size 3\""}, {}},
    {"GermanPaperListsNameTheRegisteredSize",
     {"install-driver --language gm", "remove-printer %P%", "add-printer %P%"}, Client::kDocumentSheet,
     "select 12320 1\nclick 3439\nselect 2364 2\nclick 2365\nkey End\nkey Shift+Home\ntype Karte\nok\n"
     "select 2017 \"Karte\"\ntexts\nok\n",
     {"control 2017 combo \"Karte\"", "control 2053 combo \"Wie Papierformat\""}, {"entry \"Benutzerformat 3\""},
     {}},
    // Lost or wrong data.
    // The intermediate-files folder dialog, opened and closed with OK
    // without a change, empties the printer's spool folder (the sample
    // installer ini's C:\Windows\Temp), and the cancelled sheet keeps that.
    {"IntermediateFilesOkKeepsTheFolder", {}, Client::kDeviceSheet,
     "select 12320 3\nclick 4317\nok\ncancel\n", {}, {"printer data SpoolDirectory: "}, {}},
    // OK of the device sheet without a change stores the installed-tray
    // fields of a fresh printer anew (Tray1Field 00 -> 01).
    {"DeviceSheetOkStoresNothingNew", {}, Client::kDeviceSheet, "ok\n", {}, {"printer data Tray1Field"}, {}},
    // A fresh printer (Letter, no scaling) fits every job to A4: the output
    // paper starts as A4 rather than "Same as paper size".
    {"OutputPaperStartsAsThePaper", {}, Client::kDocumentSheet, "select 12320 1\ntexts\nok\n",
     {"control 2053 combo \"Same as paper size\""}, {}, {"@PJL SET FITTOPAPER = A4"}},
    // 4 pages per sheet, then a page order in the layout list: the job is
    // sent as 2 pages per sheet (the layout entries share the 2-up ids).
    {"NupLayoutKeepsFourPagesPerSheet", {}, Client::kDocumentSheet,
     "select 12320 2\nclick 2082\nselect 2083 1\nselect 2085 2\ntexts\nok\n",
     {"control 2083 combo \"4 pages per sheet\""}, {}, {"@PJL SET NUP = 2IN1"}},
    // An application's A4 keeps the form name of Letter.
    {"FormNameFollowsThePaper", {}, Client::kHost, "document-properties %P% --set papersize=9",
     {"formname            \"A4\""}, {}, {}},
    // The driver keeps two-sided printing on a printer without a duplex unit
    // and colour on a monochrome printer (the sheets offer neither).
    {"DocumentPropertiesTurnBackWhatThePrinterLacks", {}, Client::kHost,
     "document-properties %P% --set duplex=2 --set color=2", {},
     {"duplex              2", "color               2"}, {}},
    // The constraint API's DEVMODE names the form A4 for the Letter paper
    // the printer holds.
    {"DriverDevmodeFormIsThePaper", {}, Client::kPjl, "%P% --devmode", {"form \"Letter\""},
     {"form \"A4\", copies 1, paper 1,"}, {}},
    // A half-inch margin from the margin dialog is stored (tdmShiftMarginX)
    // but the job neither sets a margin nor moves the page: the sample
    // document's job is byte for byte the one without it.
    {"MarginReachesTheJob", {}, Client::kDocumentSheet,
     "select 12320 2\nclick 2081\nclick 2396\nkey End\nkey Shift+Home\ntype 0.50\nok\nok\n",
     {}, {}, {}, {"@PJL SET MARGINODD"}},
    // The copy guard pattern is stored (tdmFuncSelectCopyProtect) but a page
    // prints blank: no pattern is drawn and no command asks for one. The
    // switch opens the pattern's dialog: its OK, then the sheet's.
    {"CopyGuardReachesTheJob", {}, Client::kDocumentSheet, "select 12320 2\nclick 2928\nok\nok\n",
     {"tdmFuncSelectCopyProtect: 0 -> 1"},
     {}, {}, {}, {"2 record(s) [page start 1, page end 1]"}},
    // An application's 1 x 1 mm paper is kept, far below the smallest
    // extent the printer answers (64 x 139.7 mm).
    {"DocumentPropertiesKeepThePaperWithinTheExtents", {}, Client::kHost,
     "document-properties %P% --set papersize=256 --set paperwidth=10 --set paperlength=10", {},
     {"paperlength         10\n", "paperwidth          10\n"}, {}},
    // Every merge of the settings spools as EMF again: the Others page's box
    // shows that fixed format, ticked and greyed, while the settings API
    // still takes the setting's own value.
    {"EmfSpoolBoxShowsTheFixedFormat", {}, Client::kDocumentSheet, "select 12320 4\ntexts\nok\n",
     {"control 3541 check greyed ticked"}, {}, {}},
    // A network key typed on the Advanced page (authentication ticked) and
    // accepted is dropped without a word: it counts only in the secure
    // mode, which nothing on the sheets switches on. The key's edit should
    // be greyed while the mode is off.
    {"NetworkKeyEditGreyedWithoutSecureMode", {}, Client::kDeviceSheet,
     "select 12320 1\nclick 3695\nselect 12320 3\ntexts\nok\n", {"control 2988 edit greyed"}, {}, {}},
    // Wrong answers: a client and the sheet disagree.
    // The sheet offers 2 and 4 pages per sheet; DC_NUP and the command
    // values offer 9 and 16 as well.
    {"NupKindsAgreeWithTheCapabilities", {}, Client::kDocumentSheet, "select 12320 2\ntexts\nok\n",
     {"9 pages per sheet", "16 pages per sheet"}, {}, {}},
    // The Print quality page offers Draft (300 dpi), a print sends
    // RESOLUTION = 300 and DC_ENUMRESOLUTIONS lists it; the command values
    // offer 600 and 1200 only.
    {"ResolutionValuesHold300", {}, Client::kPjl, "%P% --base %BASE% --values DSTRESOLUTIONW",
     {"values DSTRESOLUTIONW: 300, 600, 1200"}, {}, {}},
    // A3 (297 x 420 mm) is in the paper list and prints, but the largest
    // extent answered is 216 x 432 mm.
    {"MaxExtentHoldsTheLargestPaper", {}, Client::kHost, "capabilities %P%", {"DC_PAPERS"},
     {"216.0 x 432.0 mm"}, {}},
    // The Options page offers memory sizes of 32 to 1024 MB; the constraint
    // API offers none.
    {"MemorySizeOptionsOffered", {}, Client::kPjl, "%P% --options MEMORYSIZE --values MEMORYSIZE", {},
     {"options MEMORYSIZE: (none)", "values MEMORYSIZE: (none)"}, {}},
    // DC_COLLATE says yes (collating follows the sort switch); the command
    // values offer OFF only. (The printer sorts in its hard disk or
    // its memory: DC_COLLATE says yes once its device has reported them,
    // and before that sorting is neither offered nor taken.)
    {"CollateOnOffered", {"device %P% --script %DEVICE%"}, Client::kPjl, "%P% --base %BASE% --values COLLATE --options COLLATE", {},
     {"values COLLATE: OFF\n", "options COLLATE: OFF\n"}, {}},
    // TRAY takes ALL, TRAY1 and MULTI on this printer, but an update to the
    // uninstalled tray 3 is applied as it stands.
    {"UpdateTurnsBackAnUninstalledTray", {}, Client::kPjl,
     "%P% --base %BASE% --update '@PJL SET TRAY = TRAY3'", {},
     {"TRAY = TRAY3\": 0, done"}, {}},
    // (The command key PAPER names the output paper, as the job header's
    // FITTOPAPER does; the document paper is APLPAGESIZE. The two
    // vocabularies differ on purpose: PAPER's values are the output papers.)
    // The Basic page's print-type list offers job merge without the
    // job-merge plug-in, and proof print without the hard disk that keeps
    // the job; the settings API rightly refuses both (ActionMarge and
    // ActionProof), so a user picks what the printer cannot do.
    {"PrintTypesFollowThePrintersUnits", {}, Client::kDocumentSheet, "select 12320 1\ntexts\nok\n", {},
     {"entry \"Job merge\"", "entry \"Proof print\""}, {}},
    // The command values of the document paper offer Ledger, B4 (JIS),
    // A6, Half letter and more, and an update to Ledger is applied; the
    // paper list, DC_PAPERS and the paper capability hold none of them, and
    // an application's B4 becomes A4. (The untested list is the family's
    // table and keeps them: the tested list and the update are this
    // printer's.)
    {"DocumentPaperValuesAreThePapers", {}, Client::kPjl,
     "%P% --base %BASE% --values APLPAGESIZE --tested --update '@PJL SET APLPAGESIZE = LEDGER'",
     {"values APLPAGESIZE tested: A3, A4", "APLPAGESIZE = LEDGER\": 1, change text"},
     {", LEDGER", ", JISB4", ", HALFLETTER", "LEDGER\": 0, done"}, {}},
    // The command values of the media type offer the eight custom media
    // before the printer's owner has defined any, and an update to one is
    // applied; the media capability rightly leaves them out.
    {"MediaTypeValuesOfferOnlyDefinedCustomMedia", {}, Client::kPjl,
     "%P% --base %ALLKEYS% --values MEDIATYPE --tested --update '@PJL SET MEDIATYPE = CUSTOM3'",
     {"values MEDIATYPE tested: ", "MEDIATYPE = CUSTOM3\": 1, change text"}, {", CUSTOM1", "CUSTOM3\": 0, done"}, {}},
    // The colour adjustments' lower bounds come as 16-bit magnitudes
    // (65486, 65526) rather than -50 and -10.
    {"AdjustmentMinimaSigned", {}, Client::kApi,
     "%P% caps CAP_BRIGHTNESS_MIN caps CAP_CONTRAST_MIN caps CAP_COLOR_BALANCE_MIN", {"-50"}, {"65486", "65526"},
     {}},
    // The emulation list is refused with error 3, and the emulation status
    // is closed: the model record's variant is kEmulationsRefusedVariant
    // (model_gates.h), under which the model has no printer language to
    // choose. The sweep asks every capability and names the closing constant.
    {"EmulationsRefusedUnderTheModelVariant", {}, Client::kApi, "sweep %P%",
     {"caps CAP_EMULATIONS refused (answer -1): error 3,", "Emulation (25): read 32, closed: model record variant 1"},
     {}, {}},
    {"StampNamesNotEmpty", {}, Client::kApi, "%P% caps CAP_STAMP_NAMES", {}, {"1 entry: \"\""}, {}},
    // The N-up codes and ids come more than once ("0, 0, 1, 2, 3, 33, 0, 1, 2,
    // 3, 33").
    {"NupCodesOnce", {}, Client::kApi, "%P% caps CAP_NUP_TYPE_CODES caps CAP_NUP_TYPE_IDS", {},
     {"3, 33, 0, 1, 2, 3, 33"}, {}},
    // Display: texts a user reads.
    {"SummaryHasNoPlaceholder", {}, Client::kDocumentSheet,
     "select 12320 7\nclick 4340\ntext 2248\nok\nok\n", {}, {"is not string-ID", "Smoothing: 0"}, {}},
    // (The settings overview's tree names pages and settings by their
    // description symbols with their raw values on purpose: it is the
    // diagnostic view of every control's value.)
    // The Configuration page names the model's own trays (1 to 3 and the
    // bypass tray), not those of larger models, and no label is empty.
    {"ConfigurationShowsTheModelsTrays", {}, Client::kDocumentSheet, "select 12320 6\ntexts\nok\n",
     {}, {"\"Tray 5\"", "\"Large capacity tray\"", "\"Manual feed\"", "static \"\""}, {}},
    // The orientation radios have no captions and the preset list shows no
    // preset although preset 0 is applied.
    {"BasicPageCaptions", {}, Client::kDocumentSheet, "select 12320 1\ntexts\nok\n", {},
     {"control 2026 radio ticked \"\"", "control 2027 radio \"\"", "control 2036 combo \"\""}, {}},
    // The N-up switch has no caption and the layout list draws nothing.
    {"EditPageNupCaptions", {}, Client::kDocumentSheet, "select 12320 2\ntexts\nok\n", {},
     {"control 2082 check \"\"", "entry \"\" (drawn, data 2101)"}, {}},
    // The Edit page's margins switch shows "Margins and Hea": its caption
    // needs 152 pixels and has 94.
    {"EditPageMarginsCaptionWhole", {}, Client::kDocumentSheet, "select 12320 2\nlabels\nok\n",
     {"labels of the window"}, {"control 2081 check cut"}, {}},
    // The staple and punch switches have no captions.
    {"FinishingPageCaptions", {}, Client::kDocumentSheet, "select 12320 3\ntexts\nok\n", {},
     {"control 2099 check \"\"", "control 2101 check \"\""}, {}},
    {"QualitySetNamesShown", {}, Client::kDocumentSheet, "select 12320 5\ntexts\nok\n", {},
     {"entry \"\" (drawn"}, {}},
    {"NoColourPagesOnAMonochromePrinter", {}, Client::kDocumentSheet,
     "select 12320 5\nclick 3559\ntexts\nok\nok\n", {}, {"\"Colour balance\"", "\"Colour matching\""}, {}},
    // The device sheet's Options page labels its lists (trays, paper size,
    // media type, paper feed, options, memory) and shows no empty picture.
    {"OptionsPageLabelled", {}, Client::kDeviceSheet, "texts\nok\n",
     {"static \"Input trays:\"", "static \"Printer memory:\"", "check \"Lock this tray\""},
     {"static \"\"", " picture"}, {}},
    // Its tray paper, tray media and memory lists show no choice.
    {"OptionsPageShowsItsValues", {}, Client::kDeviceSheet, "texts\nok\n", {},
     {"control 2168 combo \"\"", "control 2170 combo \"\"", "control 2617 combo \"\""}, {}},
    {"OutputTraysPageLabelled", {}, Client::kDeviceSheet, "select 12320 2\ntexts\nok\n",
     {" static \""}, {}, {}},
    // The Basic page's output size (2023) and print size (2053) boxes both
    // set the print size: choosing A5 in one shows A5 in the other.
    {"BasicPageShowsThePrintSizeOnce", {}, Client::kDocumentSheet, "select 12320 1\nselect 2053 2\ntexts\nok\n",
     {"control 2053 combo \"A5\""}, {"control 2023 combo \"A5\""}, {}},
    // The Presets page names none of its boxes, its one label, "Media
    // type", sits over the preset name, and the print size is offered twice.
    {"PresetsPageLabelled", {}, Client::kDocumentSheet, "labels\ntexts\nok\n",
     {"control 2009 combo label \"Media type:\"", "control 2408 edit label \"Preset name:\""},
     {"label \"\"", "control 2053 combo"}, {}},
    // The preset maintenance names neither its list nor the name, comment
    // and settings boxes.
    {"PresetMaintenanceLabelled", {}, Client::kDocumentSheet,
     "select 12320 1\nclick 2037\nlabels\ncancel\ncancel\n", {"labels of the window"}, {"label \"\""}, {}},
    // The preset maintenance describes the selected preset with raw numbers
    // for its switches ("Sort: 0", "Centre on page: 0").
    {"PresetDescriptionNamesItsValues", {}, Client::kDocumentSheet,
     "select 12320 1\nclick 2037\ntext 2148\ncancel\ncancel\n", {"text of control 2148"},
     {"Sort: 0", "Centre on page: 0", "Reverse order: 0"}, {}},
    // The Others page's preset box and preset name have no label.
    {"OthersPagePresetLabelled", {}, Client::kDocumentSheet, "select 12320 4\nlabels\nok\n",
     {"control 2109 combo label \"Preset:\"", "control 2391 edit label \"Name:\""}, {}, {}},
    // The user print quality names neither the set's name nor the colour
    // matching and resolution lists.
    {"UserQualityPageLabelled", {}, Client::kDocumentSheet, "select 12320 5\nclick 3559\nlabels\ncancel\ncancel\n",
     {"control 2281 edit label \"Quality set name:\"", "control 2256 combo label \"Colour matching:\"",
      "control 2262 combo label \"Resolution:\""},
     {"label \"\""}, {}},
    // The font substitution's lists have their captions below them, where
    // they read as the labels of the face edit and the Default button.
    {"FontSubstitutionListsLabelled", {}, Client::kDeviceSheet, "select 12320 3\nclick 4316\nlabels\ncancel\ncancel\n",
     {"control 2385 list label \"TrueType font\"", "control 2384 list label \"Device font\"",
      "control 2383 edit label \"Selected TrueType font:\""},
     {"label \"\""}, {}},
    // Dialogs whose edits have no label at all.
    {"PrintTypeDetailsLabelled", {}, Client::kDocumentSheet,
     "select 12320 1\nclick 2042\ntexts\nok\nok\n", {" static \""}, {}, {}},
    {"CustomSizesLabelled", {}, Client::kDocumentSheet, "select 12320 1\nclick 3439\ntexts\nok\nok\n",
     {" static \""}, {}, {}},
    {"TextStampLabelled", {}, Client::kDocumentSheet, "select 12320 2\nclick 2091\ntexts\ndismiss\nok\n",
     {" static \""}, {}, {}},
    {"ScaleLabelled", {}, Client::kDocumentSheet, "select 12320 1\nselect 2070 1\ntexts\nok\nok\n",
     {" static \""}, {}, {}},
    // The image stamp dialog names none of its boxes (the stamp's name,
    // its image file and its density).
    {"ImageStampLabelled", {}, Client::kDocumentSheet, "select 12320 2\nclick 2092\nlabels\ndismiss\nok\n",
     {"labels of the window in front \"Image stamp\""}, {"label \"\""}, {}},
    // The chapter editor shows ten empty labels (two of them a lone colon
    // beside a tray picture) and its chapter list has no name.
    {"ChaptersDialogLabelled", {}, Client::kDocumentSheet,
     "select 12320 3\nclick 3518\ntexts\nlabels\ndismiss\nok\n", {"texts of the window in front \"Chapters\""},
     {"static \"\"", "label \"\""}, {}},
    // The front cover page shows eight empty labels (three of them a lone
    // colon beside a tray picture).
    {"FrontCoverPageLabelled", {}, Client::kDocumentSheet,
     "select 12320 3\nclick 3519\nclick 2071\ntexts\ndismiss\ndismiss\nok\n",
     {"texts of the window in front \"Front Cover\""}, {"static \"\""}, {}},
    // The covers overview's "Reverse cover" box shows "Reverse cove": its
    // caption needs 82 pixels and has 79.
    {"CoversCaptionsWhole", {}, Client::kDocumentSheet, "select 12320 3\nclick 3519\nlabels\ndismiss\nok\n",
     {"labels of the window in front \"Covers and Slip Sheets\""}, {" cut "}, {}},
    // The printer-address button opens the printer's web page at the
    // address its device reported (without one it opens nothing).
    {"PrinterAddressButtonActs", {"device %P% --script %DEVICE%"}, Client::kDocumentSheet,
     "select 12320 1\nclick 3304\ncancel\n", {"shell \"\" \"http://10.0.0.20\""}, {}, {}},
    // (The Presets page's Utility button asks the device for its print
    // notice only on models with that feature group, and the Configuration
    // page's User code button talks to the job-control plug-in only: with
    // neither on this printer, both do nothing a user sees.)
    // The Basic page's media list offers the eight custom media before the
    // printer's owner has defined any; the settings API rightly refuses them
    // and its media capability leaves them out.
    {"MediaListOffersOnlyDefinedCustomMedia", {}, Client::kDocumentSheet, "select 12320 1\ntexts\nok\n",
     {}, {"entry \"Custom media 1\""}, {}},
    // The German sheets write their umlauts and sharp s, never the
    // two-letter stand-ins ("Druckqualitaet", "Fusszeile").
    {"GermanTextsHaveUmlauts", {"install-driver --language gm", "remove-printer %P%", "add-printer %P%"},
     Client::kDocumentSheet, "select 12320 2\ntexts\nselect 12320 3\ntexts\nok\n", {},
     {"Ueberlagerung", "Fusszeile", "blaetter", "qualitaet"}, {}},
    // The German overlay dialog's browse button shows "Durchsuche": its
    // caption needs 82 pixels and has 69.
    {"GermanOverlayBrowseCaptionWhole", {"install-driver --language gm", "remove-printer %P%", "add-printer %P%"},
     Client::kDocumentSheet, "select 12320 2\nclick 2407\nlabels\ndismiss\nok\n",
     {"labels of the window in front \"Overlay\""}, {" cut "}, {}},
    // The German Options page cuts its paper feed radios and its tray lock
    // ("Kurze Kante zuers", "Dieses Fach sperr").
    {"GermanOptionsPageCaptionsWhole", {"install-driver --language gm", "remove-printer %P%", "add-printer %P%"},
     Client::kDeviceSheet, "labels\nok\n", {"labels of the window in front"}, {" cut "}, {}},
    // A printer added before the driver is installed again in German
    // follows the driver, whose help file names the language: its sheets
    // speak German.
    {"UpgradedPrinterSpeaksTheDriversLanguage", {"install-driver --language gm"}, Client::kDocumentSheet,
     "select 12320 2\ntexts\nok\n", {"Stempel"}, {"Stamp or overlay"}, {}},
    // Sheet faults of the shipped models' Edit and Finishing pages.
    // Without a finisher a click on the staple box stored staple on, the
    // box showed it off on reopening and the job sent STAPLE=OFF: both
    // finishing switches are greyed, and a click stores nothing.
    {"FinishingSwitchesStayOffWithoutTheFinisher", {}, Client::kDocumentSheet,
     "select 12320 3\nclick 2099\nclick 2101\ntexts\nok\n",
     {"control 2099 check greyed \"&Staple\"", "control 2101 check greyed \"P&unch\""},
     {"tdmFuncSelectStaple: 0 -> 1", "tdmFuncSelectPunch: 0 -> 1"}, {}},
    // The preset box, the name and every list of the Edit and Finishing
    // pages had no label, where Basic and Others name the same boxes.
    {"EditAndFinishingBoxesLabelled", {}, Client::kDocumentSheet,
     "select 12320 2\nlabels\nselect 12320 3\nlabels\nok\n",
     {"control 2078 combo label \"Preset:\"", "control 2389 edit label \"Name:\"",
      "control 2085 list label \"Page order:\"", "control 2095 combo label \"Preset:\"",
      "control 2100 list label \"Staple position:\"", "control 2102 list label \"Punch position:\""},
     {"label \"\"", " cut "}, {}},
    // The chapter editor's tray and media lists had no label of their own:
    // both took the name of the page-list group, and the settings overview
    // listed the chapters' tray and media as "Chapter pages:" twice; the
    // overview now lists the sheet's tabs, not the chapter editor.
    {"ChapterListsNamedInTheOverview", {}, Client::kDocumentSheet,
     "select 12320 3\nclick 3518\nlabels\ndismiss\nselect 12320 7\nclick 4341\ntexts\ndismiss\nok\n",
     {"control 2771 combo label \"Tray\"", "control 4192 combo label \"Media type\""},
     {"Chapter pages: ", "entry \"Chapters\""}, {}},
};

class NewUserFindingsRun : public OfficePrinterRunTest, public ::testing::WithParamInterface<Finding> {};

TEST_P(NewUserFindingsRun, Meets) {
  const Finding& f = GetParam();
  const std::string printer = Quoted(kOfficePrinter);
  const std::string base = Quoted(Shipped("data/pjl/sample_base.txt"));
  const std::string all_keys = Quoted(Shipped("data/pjl/all_keys_base.txt"));
  const std::string device = Quoted(Shipped("data/scripts/office_device.script"));
  for (const char* command : f.before) {
    const ProgramRun before = Host(Expand(command, printer, base, all_keys, device));
    ASSERT_EQ(before.exit_code, 0) << before.output;
  }
  const std::string steps = Expand(f.steps, printer, base, all_keys, device);
  ProgramRun run;
  switch (f.client) {
    case Client::kDocumentSheet: run = Document(steps); break;
    case Client::kDeviceSheet: run = Device(steps); break;
    case Client::kApi: run = Api(steps); break;
    case Client::kPjl: run = Pjl(steps); break;
    case Client::kHost: run = Host(steps); break;
  }
  EXPECT_EQ(run.exit_code, 0) << run.output;
  for (const char* text : f.shows) EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
  for (const char* text : f.never_shows) {
    EXPECT_EQ(run.output.find(text), std::string::npos) << text << "\n" << run.output;
  }
  if (f.sent.empty() && f.never_sent.empty() && f.print_never_shows.empty()) return;
  const ProgramRun print = Host("print " + printer + " --pages 1");
  ASSERT_EQ(print.exit_code, 0) << print.output;
  std::string header;
  for (const std::string& set : PjlSets(JobFileOf(print.output))) header += set + "\n";
  for (const char* text : f.sent) EXPECT_NE(header.find(text), std::string::npos) << text << "\n" << header;
  for (const char* text : f.never_sent) EXPECT_EQ(header.find(text), std::string::npos) << text << "\n" << header;
  for (const char* text : f.print_never_shows) {
    EXPECT_EQ(print.output.find(text), std::string::npos) << text << "\n" << print.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Findings, NewUserFindingsRun, ::testing::ValuesIn(kFindings),
                         [](const ::testing::TestParamInfo<Finding>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tqdx::test
