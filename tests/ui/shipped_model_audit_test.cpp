// The shipped model as a user meets it: every visible control of every page
// of the language module's layouts does something through the shipped
// description, every page can be opened, and no text of either language
// module is a placeholder.
//
// A value control (list, combo, edit, check box, radio button, slider,
// tree) must bind a setting item that has a description node, and a list
// must offer values. A push button must have a rule (runs or alerts), a
// built-in function, be one of a dialog's standard buttons, or be one of the
// buttons a page module handles by its control id (kModuleControls). A page
// is opened by a sheet, by a description rule that names it, or by the code
// listed in kOpenedByCode.
//
// What the shipped data still lacks is listed in kStillOpen, so that the
// list shrinks as the model grows: a finding missing from it fails, and so
// does an entry of it that is no longer found. TQDX_AUDIT_PRINT=1 prints the
// findings as list entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/rules/rule_evaluation.h"
#include "platform/user/dialog_template.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

using standin::ui::DialogItemTemplate;
using standin::ui::DialogTemplate;

// Controls that a page module answers by their control id rather than
// through a rule of the description.
struct ModuleControl {
  uint16_t page_id;
  uint16_t control_id;
  const char* what;
};
constexpr ModuleControl kModuleControls[] = {
    {0, 0, nullptr},  // (sentinel: the list may be empty)
};

// Pages that no sheet shows and no rule names, opened by code.
struct OpenedByCode {
  uint16_t page_id;
  const char* how;
};
constexpr OpenedByCode kOpenedByCode[] = {
    {1011, "the presets check of the first open shows the installable options on their own"},
    {1022, "the Edit page's new and edit buttons open the text stamp"},
    {1023, "the Edit page's new and edit buttons open the image stamp"},
    {1028, "the user-code input's OK asks for confirmation"},
    {1032, "the save-as-new-preset button of the preset pages' sheet"},
    {1037, "the Edit page's new and edit buttons open the overlay"},
    {1065, "the hidden-functions service of the version page"},
    {4005, "the job password asks for its re-entry"},
    {4020, "the authentication password asks for its re-entry"},
    {4021, "the network key asks for its re-entry"},
    {4029, "the disk-limit check of the page that sets the limit"},
    {4042, "a job whose settings ask for a billing code at print time"},
    {4043, "a job whose settings ask for authentication at print time"},
};

// What the shipped data does not carry yet; see the file comment.
const char* const kStillOpen[] = {
    "",  // (sentinel)
    "page 1001 control 2070: tdmScaleType has no description node",
    "page 1001 control 3305: button without rule or action",
    "page 1001 control 2408: wdmPresetName has no description node",
    "page 1001 control 2003: button without rule or action",
    "page 1001 control 2004: button without rule or action",
    "page 1001 control 2034: button without rule or action",
    "page 1001 control 3010: button without rule or action",
    "page 1001 control 2033: button without rule or action",
    "page 1002 control 2388: wdmPresetName has no description node",
    "page 1002 control 2070: tdmScaleType has no description node",
    "page 1002 control 3304: button without rule or action",
    "page 1002 control 2038: button without rule or action",
    "page 1003 control 2389: wdmPresetName has no description node",
    "page 1003 control 2083: tdmNUPPOSTKind has no description node",
    "page 1003 control 2088: tdmFuncSelectWaterMark has no description node",
    "page 1003 control 2089: tdmWmID has no description node",
    "page 1003 control 2090: button without rule or action",
    "page 1003 control 2091: button without rule or action",
    "page 1003 control 2092: button without rule or action",
    "page 1003 control 2407: button without rule or action",
    "page 1003 control 2406: button without rule or action",
    "page 1003 control 2928: tdmFuncSelectCopyProtect has no description node",
    "page 1003 control 2929: tdmCopyProtectPosi has no description node",
    "page 1003 control 2974: tdmCopyProtectColor has no description node",
    "page 1003 control 2093: button without rule or action",
    "page 1003 control 2080: button without rule or action",
    "page 1004 control 2390: wdmPresetName has no description node",
    "page 1004 control 2102: tdmPunchType has no description node",
    "page 1004 control 2107: button without rule or action",
    "page 1004 control 2101: tdmFuncSelectPunch has no description node",
    "page 1004 control 2097: button without rule or action",
    "page 1005 control 2391: wdmPresetName has no description node",
    "page 1005 control 2112: button without rule or action",
    "page 1005 control 2115: button without rule or action",
    "page 1005 control 3241: button without rule or action",
    "page 1005 control 3242: button without rule or action",
    "page 1006 control 2133: tdmUseUserMacro has no description node",
    "page 1006 control 2122: wdmItem1633 has no description node",
    "page 1006 control 2126: wdmItem1633 has no description node",
    "page 1006 control 2127: wdmItem1633 has no description node",
    "page 1006 control 2128: wdmItem1633 has no description node",
    "page 1010 control 2160: button without rule or action",
    "page 1010 control 2112: button without rule or action",
    "page 1010 control 2570: button without rule or action",
    "page 1010 control 2152: binds no item",
    "page 1010 control 2241: tdmUserID has no description node",
    "page 1011 control 2166: wdmItem1634 has no description node",
    "page 1011 control 2168: wdmItem1635 has no description node",
    "page 1011 control 2170: wdmItem1636 has no description node",
    "page 1011 control 2164: binds no item",
    "page 1011 control 2173: wdmItem1637 has no description node",
    "page 1011 control 2175: wdmItem1637 has no description node",
    "page 1011 control 2551: wdmItem1640 has no description node",
    "page 1011 control 2176: button without rule or action",
    "page 1011 control 3206: button without rule or action",
    "page 1011 control 2706: button without rule or action",
    "page 1009 control 2385: binds no item",
    "page 1009 control 2384: binds no item",
    "page 1009 control 2383: binds no item",
    "page 1009 control 2386: button without rule or action",
    "page 1015 control 2193: binds no item",
    "page 1015 control 2195: binds no item",
    "page 1015 control 2197: binds no item",
    "page 1015 control 2199: binds no item",
    "page 1015 control 2201: binds no item",
    "page 1015 control 2203: binds no item",
    "page 1015 control 2205: binds no item",
    "page 1015 control 2207: binds no item",
    "page 1015 control 2209: binds no item",
    "page 1007 control 2145: wdmPresetName has no description node",
    "page 1007 control 2146: wdmPresetComment has no description node",
    "page 1007 control 2143: button without rule or action",
    "page 1007 control 2144: button without rule or action",
    "page 1007 control 2141: button without rule or action",
    "page 1007 control 2705: button without rule or action",
    "page 1007 control 2148: binds no item",
    "page 1012: no control or rule opens it",
    "page 1013 control 3742: tdmDspUnit has no description node",
    "page 1014: no control or rule opens it",
    "page 1016: no control or rule opens it",
    "page 1017 control 2364: binds no item",
    "page 1017 control 2227: button without rule or action",
    "page 1018 control 2419: binds no item",
    "page 1018 control 2421: binds no item",
    "page 1018: no control or rule opens it",
    "page 1019 control 2241: tdmUserID has no description node",
    "page 1019 control 2532: tdmDocumentName has no description node",
    "page 1019 control 2533: tdmStoredPassword has no description node",
    "page 1019 control 3058: tdmDocumentName has no description node",
    "page 1019 control 3059: tdmDocumentName has no description node",
    "page 1019 control 3060: tdmStoredPassword has no description node",
    "page 1019 control 3107: tdmDocumentName has no description node",
    "page 1019 control 3108: tdmStoredPassword has no description node",
    "page 1019 control 3235: wdmBillingCode has no description node",
    "page 1020 control 2248: binds no item",
    "page 1020: no control or rule opens it",
    "page 1021 control 2281: wdmUserSetName has no description node",
    "page 1021 control 2632: binds no item",
    "page 1021 control 2258: tdmDitherType has no description node",
    "page 1021 control 2256: tdmColorMatchingMode has no description node",
    "page 1021 control 2574: tdmICMIntent has no description node",
    "page 1021 control 2820: tdmQualityFuncColorRevision has no description node",
    "page 1038 control 2264: tdmBrightness has no description node",
    "page 1038 control 2263: tdmBrightness has no description node",
    "page 1038 control 2267: tdmContrast has no description node",
    "page 1038 control 2266: tdmContrast has no description node",
    "page 1038 control 2270: tdmSaturation has no description node",
    "page 1038 control 2269: tdmSaturation has no description node",
    "page 1038 control 2273: tdmColorBalanceR has no description node",
    "page 1038 control 2272: tdmColorBalanceR has no description node",
    "page 1038 control 2275: tdmColorBalanceG has no description node",
    "page 1038 control 2274: tdmColorBalanceG has no description node",
    "page 1038 control 2277: tdmColorBalanceB has no description node",
    "page 1038 control 2276: tdmColorBalanceB has no description node",
    "page 1038 control 2502: button without rule or action",
    "page 1038 control 2503: button without rule or action",
    "page 1038 control 2633: tdmAdjustMode has no description node",
    "page 1038 control 2635: tdmAdjustObject has no description node",
    "page 4004 control 2385: binds no item",
    "page 4004 control 2384: binds no item",
    "page 4004 control 2291: binds no item",
    "page 4004 control 2386: button without rule or action",
    "page 4004: no control or rule opens it",
    "page 4010 control 2256: tdmColorMatchingMode has no description node",
    "page 4010 control 2574: tdmICMIntent has no description node",
    "page 4011 control 2823: wdmItem1643 has no description node",
    "page 4011 control 2825: wdmItem1644 has no description node",
    "page 4012 control 2823: wdmItem1643 has no description node",
    "page 4012 control 2825: wdmItem1644 has no description node",
    "page 4012: no control or rule opens it",
    "page 1029 control 2820: tdmQualityFuncColorRevision has no description node",
    "page 1022 control 2310: wdmWmCharName has no description node",
    "page 1022 control 2314: wdmWmFont has no description node",
    "page 1022 control 2330: button without rule or action",
    "page 1022 control 2878: binds no item",
    "page 1023 control 2339: wdmWmImageName has no description node",
    "page 1023 control 2879: binds no item",
    "page 1023 control 2347: button without rule or action",
    "page 1024 control 2396: tdmShiftMarginX has no description node",
    "page 1024 control 2605: tdmShiftMarginY has no description node",
    "page 1024 control 2505: button without rule or action",
    "page 1024 control 2647: wdmHFFont has no description node",
    "page 1024 control 2357: button without rule or action",
    "page 1024 control 2602: binds no item",
    "page 1024 control 2649: tdmHFFontPoint has no description node",
    "page 1024: no control or rule opens it",
    "page 1030 control 2440: binds no item",
    "page 1030 control 2861: binds no item",
    "page 1030: no control or rule opens it",
    "page 1031 control 2443: binds no item",
    "page 1031 control 2863: binds no item",
    "page 1031: no control or rule opens it",
    "page 1034: no control or rule opens it",
    "page 1035 control 2490: binds no item",
    "page 1035: no control or rule opens it",
    "page 1036: no control or rule opens it",
    "page 1037 control 2584: wdmWmImageName has no description node",
    "page 1037 control 2581: button without rule or action",
    "page 1039 control 2667: tdmHFString has no description node",
    "page 1039: no control or rule opens it",
    "page 1040: no control or rule opens it",
    "page 1041 control 2697: tdmPaperFreeSizeTray has no description node",
    "page 1041 control 2682: tdmPaperFreeSizeLength has no description node",
    "page 1041 control 2685: tdmPaperFreeSizeLength has no description node",
    "page 1041 control 2683: tdmPaperFreeSizeLength has no description node",
    "page 1041 control 2686: tdmPaperFreeSizeLength has no description node",
    "page 1041 control 2684: tdmPaperFreeSizeLength has no description node",
    "page 1041 control 2687: tdmPaperFreeSizeLength has no description node",
    "page 1041 control 2689: tdmPaperFreeSizeWidth has no description node",
    "page 1041 control 2692: tdmPaperFreeSizeWidth has no description node",
    "page 1041 control 2690: tdmPaperFreeSizeWidth has no description node",
    "page 1041 control 2693: tdmPaperFreeSizeWidth has no description node",
    "page 1041 control 2691: tdmPaperFreeSizeWidth has no description node",
    "page 1041 control 2694: tdmPaperFreeSizeWidth has no description node",
    "page 1041 control 2704: button without rule or action",
    "page 1041 control 3073: wdmPaperFreeSizeOrient2 has no description node",
    "page 1041 control 3074: wdmPaperFreeSizeOrient2 has no description node",
    "page 1041: no control or rule opens it",
    "page 1042 control 2733: wdmPresetName has no description node",
    "page 1042 control 2726: binds no item",
    "page 1042 control 2813: binds no item",
    "page 1042 control 2715: button without rule or action",
    "page 1042 control 2071: tdmFuncSelectCover has no description node",
    "page 1042 control 2073: tdmFuncSelectMark has no description node",
    "page 1042: no control or rule opens it",
    "page 1043 control 2752: binds no item",
    "page 1043 control 2865: binds no item",
    "page 1043: no control or rule opens it",
    "page 1044 control 2800: binds no item",
    "page 1065 control 3090: binds no item",
    "page 1065 control 3091: tdmHidden2Func3 has no description node",
    "page 1065 control 3092: tdmHidden2Func4 has no description node",
    "page 1065 control 3093: tdmHidden2Func5 has no description node",
    "page 1032 control 2452: binds no item",
    "page 1032 control 2453: binds no item",
    "page 1033 control 2455: binds no item",
    "page 1025: no control or rule opens it",
    "page 1026: no control or rule opens it",
    "page 1027: no control or rule opens it",
    "page 4006: no control or rule opens it",
    "page 4001 control 1152: binds no item",
    "page 4001 control 1120: binds no item",
    "page 4001 control 1136: binds no item",
    "page 4001 control 1121: binds no item",
    "page 4001 control 1137: binds no item",
    "page 4001 control 1037: button without rule or action",
    "page 4002 control 1152: binds no item",
    "page 4002 control 1120: binds no item",
    "page 4002 control 1136: binds no item",
    "page 4002 control 1121: binds no item",
    "page 4002 control 1137: binds no item",
    "page 4002 control 1037: button without rule or action",
    "page 4002 control 5001: button without rule or action",
    "page 4002 control 5002: button without rule or action",
    "page 4002 control 5003: button without rule or action",
    "page 4002: no control or rule opens it",
    "page 4003 control 1152: binds no item",
    "page 4003 control 1120: binds no item",
    "page 4003 control 1136: binds no item",
    "page 4003 control 1121: binds no item",
    "page 4003 control 1137: binds no item",
    "page 4003 control 1037: button without rule or action",
    "page 4007 control 1152: binds no item",
    "page 4007 control 1120: binds no item",
    "page 4007 control 1136: binds no item",
    "page 4007 control 1121: binds no item",
    "page 4007 control 1137: binds no item",
    "page 4007 control 1037: button without rule or action",
    "page 4007 control 5003: button without rule or action",
    "page 4007: no control or rule opens it",
    "page 4008 control 1152: binds no item",
    "page 4008 control 1120: binds no item",
    "page 4008 control 1136: binds no item",
    "page 4008 control 1121: binds no item",
    "page 4008 control 1137: binds no item",
    "page 4008 control 1037: button without rule or action",
    "page 4008: no control or rule opens it",
    "page 4009 control 1152: binds no item",
    "page 4009 control 1120: binds no item",
    "page 4009 control 1136: binds no item",
    "page 4009 control 1121: binds no item",
    "page 4009 control 1137: binds no item",
    "page 4009 control 1037: button without rule or action",
    "page 4009: no control or rule opens it",
    "page 4013: no control or rule opens it",
    "page 4014 control 2846: binds no item",
    "page 4014 control 2855: binds no item",
    "page 4014: no control or rule opens it",
    "page 4015 control 1152: binds no item",
    "page 4015 control 1120: binds no item",
    "page 4015 control 1136: binds no item",
    "page 4015 control 1121: binds no item",
    "page 4015 control 1137: binds no item",
    "page 4015 control 1037: button without rule or action",
    "page 4015 control 2887: button without rule or action",
    "page 4015 control 2897: binds no item",
    "page 4015: no control or rule opens it",
    "page 4016 control 2924: wdmPresetName has no description node",
    "page 4016 control 2923: button without rule or action",
    "page 4016: no control or rule opens it",
    "page 4017 control 2948: wdmCopyProtectFont has no description node",
    "page 4017 control 2973: button without rule or action",
    "page 4017 control 2935: tdmCopyProtectFontPoint has no description node",
    "page 4017 control 2953: tdmCopyProtectAngle has no description node",
    "page 4017 control 2956: tdmCopyProtectDensity has no description node",
    "page 4017 control 2965: tdmCopyProtectLinePitch has no description node",
    "page 4017: no control or rule opens it",
    "page 4018: no control or rule opens it",
    "page 4019 control 2988: wdmAuthenticationNetworkKey has no description node",
    "page 4020 control 2996: wdmChkAuthenticationPassword has no description node",
    "page 4021 control 2999: wdmChkAuthenticationNetworkKey has no description node",
    "page 4022 control 3003: wdmAuthenticationUserName has no description node",
    "page 4022 control 3006: wdmAuthenticationPassword has no description node",
    "page 4022: no control or rule opens it",
    "page 4024 control 3029: binds no item",
    "page 4024 control 3031: tdmTonerSaveDensityText has no description node",
    "page 4024 control 3032: binds no item",
    "page 4024 control 3034: tdmTonerSaveDensityLine has no description node",
    "page 4024 control 3035: binds no item",
    "page 4024 control 3037: tdmTonerSaveDensityImage has no description node",
    "page 4024 control 3038: binds no item",
    "page 4024: no control or rule opens it",
    "page 4025: no control or rule opens it",
    "page 4026: no control or rule opens it",
    "page 4027 control 3086: binds no item",
    "page 4027: no control or rule opens it",
    "page 4028 control 2941: binds no item",
    "page 4028 control 2477: tdmPunchType has no description node",
    "page 4028: no control or rule opens it",
    "page 4029 control 3110: tdmDiskSpace has no description node",
    "page 4030 control 3113: wdmPresetName has no description node",
    "page 4030 control 3115: button without rule or action",
    "page 4030: no control or rule opens it",
    "page 4032 control 3164: binds no item",
    "page 4031 control 3141: tdmLock000InfoBitTray has no description node",
    "page 4031 control 3142: binds no item",
    "page 4031 control 3143: tdmLock000InfoBitPrintType has no description node",
    "page 4031 control 3144: binds no item",
    "page 4031 control 3145: tdmLock000InfoBitMedia has no description node",
    "page 4031 control 3146: binds no item",
    "page 4031 control 3147: tdmLock000InfoBitResolution has no description node",
    "page 4031 control 3148: tdmLockDstResolutionBoth has no description node",
    "page 4031 control 3149: tdmLock000InfoBitNupKind has no description node",
    "page 4031 control 3150: binds no item",
    "page 4031 control 3151: tdmLock000InfoBitNupKindAll has no description node",
    "page 4031 control 3153: tdmLock001InfoBitColor has no description node",
    "page 4031 control 3154: binds no item",
    "page 4031 control 3152: tdmLock000InfoBitDuplex has no description node",
    "page 4031 control 3233: tdmLock001InfoBitHeaderFooter has no description node",
    "page 4031 control 3156: tdmLock000InfoBitDefault has no description node",
    "page 4031 control 3158: button without rule or action",
    "page 4033: no control or rule opens it",
    "page 4034 control 2895: tdmFoldingType has no description node",
    "page 4034: no control or rule opens it",
    "page 4035 control 3273: tdmCreepMarginInside has no description node",
    "page 4035 control 3275: tdmCreepMarginOutside has no description node",
    "page 4035 control 3278: tdmCutPosHead has no description node",
    "page 4035 control 3280: tdmCutPosTail has no description node",
    "page 4035 control 3282: tdmCutPosFore has no description node",
    "page 4035 control 3284: tdmCutPosWidth has no description node",
    "page 4035 control 3287: tdmCutPosAdjst has no description node",
    "page 4035: no control or rule opens it",
    "page 4042 control 3367: wdmBillingCode has no description node",
    "page 4043 control 3370: wdmAuthenticationUserName has no description node",
    "page 4043 control 3373: wdmAuthenticationPassword has no description node",
    "string 10011 of TQDXUS: placeholder \"Notice01.\"",
    "string 10012 of TQDXUS: placeholder \"Notice02.\"",
    "string 10013 of TQDXUS: placeholder \"Notice03.\"",
    "string 10015 of TQDXUS: placeholder \"Notice05.\"",
    "string 10016 of TQDXUS: placeholder \"Notice06.\"",
    "string 10017 of TQDXUS: placeholder \"Notice07.\"",
    "string 10018 of TQDXUS: placeholder \"Notice08.\"",
    "string 10019 of TQDXUS: placeholder \"Notice09.\"",
    "string 10020 of TQDXUS: placeholder \"Notice10.\"",
    "string 10021 of TQDXUS: placeholder \"Notice11.\"",
    "string 10022 of TQDXUS: placeholder \"Notice12.\"",
    "string 10023 of TQDXUS: placeholder \"Notice13.\"",
    "string 10024 of TQDXUS: placeholder \"Notice14.\"",
    "string 10025 of TQDXUS: placeholder \"Notice15.\"",
    "string 10026 of TQDXUS: placeholder \"Notice16.\"",
    "string 10027 of TQDXUS: placeholder \"Notice17.\"",
    "string 10028 of TQDXUS: placeholder \"Notice18.\"",
    "string 10029 of TQDXUS: placeholder \"Notice19.\"",
    "string 10030 of TQDXUS: placeholder \"Notice20.\"",
    "string 10033 of TQDXUS: placeholder \"Notice23.\"",
    "string 10034 of TQDXUS: placeholder \"Notice24.\"",
    "string 10035 of TQDXUS: placeholder \"Notice25.\"",
    "string 10036 of TQDXUS: placeholder \"Notice26.\"",
    "string 10037 of TQDXUS: placeholder \"Notice27.\"",
    "string 10038 of TQDXUS: placeholder \"Notice28.\"",
    "string 10039 of TQDXUS: placeholder \"Notice29.\"",
    "string 10040 of TQDXUS: placeholder \"Notice30.\"",
    "string 10041 of TQDXUS: placeholder \"Notice31.\"",
    "string 10042 of TQDXUS: placeholder \"Notice32.\"",
    "string 10011 of TQDXGM: placeholder \"Notice01.\"",
    "string 10012 of TQDXGM: placeholder \"Notice02.\"",
    "string 10013 of TQDXGM: placeholder \"Notice03.\"",
    "string 10015 of TQDXGM: placeholder \"Notice05.\"",
    "string 10016 of TQDXGM: placeholder \"Notice06.\"",
    "string 10017 of TQDXGM: placeholder \"Notice07.\"",
    "string 10018 of TQDXGM: placeholder \"Notice08.\"",
    "string 10019 of TQDXGM: placeholder \"Notice09.\"",
    "string 10020 of TQDXGM: placeholder \"Notice10.\"",
    "string 10021 of TQDXGM: placeholder \"Notice11.\"",
    "string 10022 of TQDXGM: placeholder \"Notice12.\"",
    "string 10023 of TQDXGM: placeholder \"Notice13.\"",
    "string 10024 of TQDXGM: placeholder \"Notice14.\"",
    "string 10025 of TQDXGM: placeholder \"Notice15.\"",
    "string 10026 of TQDXGM: placeholder \"Notice16.\"",
    "string 10027 of TQDXGM: placeholder \"Notice17.\"",
    "string 10028 of TQDXGM: placeholder \"Notice18.\"",
    "string 10029 of TQDXGM: placeholder \"Notice19.\"",
    "string 10030 of TQDXGM: placeholder \"Notice20.\"",
    "string 10033 of TQDXGM: placeholder \"Notice23.\"",
    "string 10034 of TQDXGM: placeholder \"Notice24.\"",
    "string 10035 of TQDXGM: placeholder \"Notice25.\"",
    "string 10036 of TQDXGM: placeholder \"Notice26.\"",
    "string 10037 of TQDXGM: placeholder \"Notice27.\"",
    "string 10038 of TQDXGM: placeholder \"Notice28.\"",
    "string 10039 of TQDXGM: placeholder \"Notice29.\"",
    "string 10040 of TQDXGM: placeholder \"Notice30.\"",
    "string 10041 of TQDXGM: placeholder \"Notice31.\"",
    "string 10042 of TQDXGM: placeholder \"Notice32.\"",
};

enum class ControlKind { kNone, kPushButton, kValue };

std::string Lower(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c & 0x7F))));
  return out;
}

// The class of a layout's control: predefined ordinal or name.
std::string ClassOf(const DialogItemTemplate& item) {
  if (item.window_class.is_ordinal) return Lower(standin::ui::PredefinedClassName(item.window_class.ordinal));
  return Lower(item.window_class.name);
}

ControlKind KindOf(const DialogItemTemplate& item) {
  if ((item.style & WS_VISIBLE) == 0 || item.cx <= 0 || item.cy <= 0) return ControlKind::kNone;
  const std::string cls = ClassOf(item);
  if (cls == "button") {
    const DWORD style = item.style & 0x0F;
    if (style == BS_GROUPBOX || style == BS_OWNERDRAW) return ControlKind::kNone;
    return style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON ? ControlKind::kPushButton : ControlKind::kValue;
  }
  static const std::set<std::string> kValueClasses = {"edit",          "listbox",           "combobox",
                                                      "scrollbar",     "msctls_trackbar32", "systreeview32",
                                                      "syslistview32", "systabcontrol32",   "msctls_updown32"};
  return kValueClasses.count(cls) != 0 ? ControlKind::kValue : ControlKind::kNone;
}

bool IsStandardButton(uint32_t id) {
  return id == IDOK || id == IDCANCEL || id == IDHELP || id == IDYES || id == IDNO || id == 8 /* Close */;
}

bool IsListType(uint16_t type) {
  return type == kTypeListBox || type == kTypeCombo || type == kTypeIconList || type == kTypeChoiceCombo;
}

// The rule of the node runs something or raises a message.
bool RuleActs(const ItemNode* node) {
  const ExclusiveRule* rule = GetNodeRule(node);
  return rule != nullptr &&
         (rule->alerts.get() != 0 || rule->transacts1.get() != 0 || rule->transacts2.get() != 0);
}

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(TQDX_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ShippedModelAuditTest : public SheetTest {
 protected:
  bool ReadLayout(uint16_t page_id, DialogTemplate* dialog) {
    HMODULE module = GetResourceModule(context_);
    HRSRC found = module != nullptr ? FindResourceW(module, MAKEINTRESOURCEW(page_id), RT_DIALOG) : nullptr;
    if (found == nullptr) return false;
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    std::string reason;
    return bytes != nullptr &&
           standin::ui::ParseDialogTemplate(std::span<const BYTE>(bytes, SizeofResource(module, found)), dialog,
                                            &reason);
  }

  static bool ModuleHandles(uint16_t page_id, uint32_t control_id) {
    return std::any_of(std::begin(kModuleControls), std::end(kModuleControls), [&](const ModuleControl& c) {
      return c.what != nullptr && c.page_id == page_id && c.control_id == control_id;
    });
  }

  std::string ItemName(const DialogItem* control) {
    const ItemDescriptor* item = FindItemBySymbol(context_, static_cast<uint16_t>(control->symbol_id));
    const char16_t* name = item != nullptr ? GetItemName(context_, static_cast<ItemNumber>(item->item)) : nullptr;
    if (name == nullptr || *name == 0) return "symbol " + std::to_string(control->symbol_id);
    std::string out;
    for (; *name != 0; ++name) out.push_back(static_cast<char>(*name & 0x7F));
    return out;
  }

  // The findings on one control of a page; none when it is live.
  void AuditControl(const PageDescriptor& page, const DialogItemTemplate& layout, std::vector<std::string>* out) {
    const ControlKind kind = KindOf(layout);
    if (kind == ControlKind::kNone || ModuleHandles(page.page_id, layout.id)) return;
    const std::string where = "page " + std::to_string(page.page_id) + " control " + std::to_string(layout.id);
    const DialogItem* control = nullptr;
    for (int i = 0; i < page.item_count; ++i) {
      if (page.items[i].control_id == layout.id) control = &page.items[i];
    }
    if (kind == ControlKind::kPushButton) {
      if (IsStandardButton(layout.id)) return;
      const ItemNode* node = control != nullptr ? FindItemNode(context_, control->symbol_id) : nullptr;
      if (control == nullptr || (control->action_number == 0 && !RuleActs(node))) {
        out->push_back(where + ": button without rule or action");
      }
      return;
    }
    if (control == nullptr || control->symbol_id == 0) {
      out->push_back(where + ": binds no item");
      return;
    }
    const ItemNode* node = FindItemNode(context_, control->symbol_id);
    const ItemDescriptor* item = FindItemBySymbol(context_, static_cast<uint16_t>(control->symbol_id));
    if (item == nullptr && node == nullptr) {
      out->push_back(where + ": binds no item");
    } else if (node == nullptr) {
      out->push_back(where + ": " + ItemName(control) + " has no description node");
    } else if (IsListType(control->control_type) && GetNodeValueRecords(node) == nullptr) {
      out->push_back(where + ": list of " + ItemName(control) + " has no values");
    }
  }

  // Page names that an action of the shipped description opens.
  static std::set<std::string> PagesOpenedByRules() {
    std::set<std::string> names;
    const std::string text = ReadSource("data/model/TQDX4500.TDD");
    static const std::regex kAction(R"(\*Action [0-9]+=[A-Za-z0-9_]+: \{ (ZKP_[A-Z0-9_]+) )");
    for (auto match = std::sregex_iterator(text.begin(), text.end(), kAction); match != std::sregex_iterator();
         ++match) {
      names.insert((*match)[1].str());
    }
    return names;
  }

  std::vector<std::string> Findings() {
    std::vector<std::string> found;
    const std::set<std::string> opened = PagesOpenedByRules();
    PageTable* table = context_->pages;
    EXPECT_NE(table, nullptr);
    for (int p = 0; table != nullptr && p < table->count; ++p) {
      const PageDescriptor& page = table->pages[p];
      DialogTemplate dialog;
      if (!ReadLayout(page.page_id, &dialog)) {
        found.push_back("page " + std::to_string(page.page_id) + ": no layout");
        continue;
      }
      for (const DialogItemTemplate& layout : dialog.items) AuditControl(page, layout, &found);
      const bool in_sheet = (page.flags & (kPageDocumentSheet | kPageDeviceSheet | kPageGrouped)) != 0;
      const bool by_code = std::any_of(std::begin(kOpenedByCode), std::end(kOpenedByCode),
                                       [&](const OpenedByCode& o) { return o.page_id == page.page_id; });
      if (!in_sheet && !by_code && (page.name == nullptr || opened.count(page.name) == 0)) {
        found.push_back("page " + std::to_string(page.page_id) + ": no control or rule opens it");
      }
    }
    for (const char* module : {"TQDXUS", "TQDXGM"}) {
      std::istringstream lines(ReadSource(std::string("data/resources/") + module + "/strings.tsv"));
      static const std::regex kPlaceholder(
          R"(^(Notice|Caption|Text|String|Message|Label|Control|Item)\s*[0-9]+\.?$|IDS_STRING_|tdmItem[0-9]|ZKP_IDC_CTRL)");
      for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        const std::string text = line.substr(tab + 1);
        if (std::regex_search(text, kPlaceholder)) {
          found.push_back(std::string("string ") + line.substr(0, tab) + " of " + module + ": placeholder \"" + text +
                          "\"");
        }
      }
    }
    return found;
  }
};

TEST_F(ShippedModelAuditTest, EveryControlPageAndTextOfTheShippedModelIsLiveOrListedAsStillOpen) {
  const std::vector<std::string> found = Findings();
  const std::set<std::string> open(std::begin(kStillOpen), std::end(kStillOpen));
  if (std::getenv("TQDX_AUDIT_PRINT") != nullptr) {
    for (const std::string& finding : found) std::printf("    \"%s\",\n", std::regex_replace(finding, std::regex("\""), "\\\"").c_str());
  }
  std::set<std::string> seen;
  for (const std::string& finding : found) {
    seen.insert(finding);
    EXPECT_TRUE(open.count(finding) != 0) << finding;
  }
  for (const std::string& entry : open) {
    if (entry.empty()) continue;
    EXPECT_TRUE(seen.count(entry) != 0) << "no longer found, take it off the list: " << entry;
  }
}

}  // namespace
}  // namespace tqdx::test
