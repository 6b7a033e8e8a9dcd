#include "sweep_values.h"

#include <algorithm>
#include <iterator>

namespace tqdxclient {
namespace {

using S = SweepSource;

// The portrait and landscape of dmOrientation.
constexpr int32_t kOrientations[] = {1, 2};
// The two rotation modes of the paper-rotation record (printer, emulation).
constexpr int32_t kRotationModes[] = {1, 2};
// The adjust objects: text, graphics, image.
constexpr int32_t kAdjustObjects[] = {0, 1, 2};
// The index-rotation modes: off, rotated, rotated with the shift.
constexpr int32_t kIndexRotations[] = {0, 1, 2};

// The custom paper size and the custom output size take a width and a
// length in the printer's display unit, portrait: 800 x 1500 lies within the
// custom extents both in tenths of a millimetre and in hundredths of an
// inch.
constexpr int32_t kCustomPaper = 256;
constexpr int32_t kCustomOutputPaper = 448;
constexpr const char* kCustomPaperSize = "width=800 length=1500 custom_orientation=1";
constexpr const char* kCustomOutputSize = "width=800 length=1500 free_size_orientation=1";
// Every job type with what it needs: the user id of the held jobs, the PIN
// of a locked job and the overlay file of an overlay job.
constexpr const char* kJobTypeFields =
    "field_flags=user_id|long_job_password|overlay_file user_id=SWEEP long_job_password=1234 "
    "overlay_file=C:\\Windows\\Temp\\sweep.qpo";
// The first entry of the stamp list is the user quality set's own stamp,
// which only a user quality set chooses.
constexpr int32_t kUserMacroStamp = 256;

// In status order; a status may have several fields.
constexpr SweepField kSweepFields[] = {
    {2, "value", S::kList, "CAP_INPUT_TRAY_IDS"},
    {3, "value", S::kList, "CAP_MEDIA_TYPE_IDS"},
    {4, "value", S::kList, "CAP_OUTPUT_TRAY_IDS"},
    {5, "value", S::kList, "CAP_COLOR_IDS"},
    {6, "value", S::kFixed, nullptr, nullptr, nullptr, 0, kOrientations},
    {7, "paper_size", S::kList, "CAP_PAPER_IDS", nullptr, nullptr, 0, {}, nullptr, false, kCustomPaper,
     kCustomPaperSize},
    {8, "output_size", S::kList, "CAP_OUTPUT_PAPER_IDS", nullptr, nullptr, 0, {}, nullptr, false, kCustomOutputPaper,
     kCustomOutputSize},
    {9, "value", S::kRange, nullptr, nullptr, "CAP_MAX_COPIES"},
    {10, "job_type", S::kList, "CAP_PRINT_METHODS", nullptr, nullptr, 0, {}, kJobTypeFields},
    {11, "horizontal_scale", S::kRange, nullptr, "CAP_SCALE_MIN", "CAP_SCALE_MAX", 0, {},
     "scale_type=1 function_switch=1"},
    {13, "paper_type", S::kList, "CAP_MARK_PAPER_TYPES", nullptr, nullptr, 0, {}, "function_switch=1", true},
    {14, "layout", S::kList, "CAP_NUP_TYPE_IDS", nullptr, nullptr, 0, {}, "function_switch=1", true},
    {15, "duplex_type", S::kList, "CAP_DUPLEX_TYPE_IDS", nullptr, nullptr, 0, {}, "function_switch=1", true},
    {17, "watermark_number", S::kList, "CAP_STAMP_IDS", nullptr, nullptr, 0, {}, "function_switch=1", false,
     kNoSpecialValue, nullptr, kUserMacroStamp},
    {18, "horizontal_shift", S::kRange, nullptr, "CAP_SHIFT_X_MIN", "CAP_SHIFT_X_MAX"},
    {18, "vertical_shift", S::kRange, nullptr, "CAP_SHIFT_Y_MIN", "CAP_SHIFT_Y_MAX"},
    {19, "sort_type", S::kList, "CAP_SORT_TYPE_IDS", nullptr, nullptr, 0, {}, "function_switch=1"},
    {20, "value", S::kList, "CAP_STAPLE_TYPE_IDS", nullptr, nullptr, 0, {}, "function_switch=1"},
    {21, "value", S::kList, "CAP_PUNCH_TYPE_IDS", nullptr, nullptr, 0, {}, "function_switch=1"},
    {22, "value", S::kSwitch},
    {23, "value", S::kSwitch},
    {24, "value", S::kSwitch},
    {25, "value", S::kList, "CAP_EMULATIONS"},
    {27, "value", S::kList, "CAP_PRINT_AREA_CODES"},
    {28, "rotation_mode", S::kFixed, nullptr, nullptr, nullptr, 0, kRotationModes},
    {29, "value", S::kSwitch},
    {30, "value", S::kSwitch},
    {31, "value", S::kSwitch},
    {32, "value", S::kSwitch},
    {33, "value", S::kSwitch},
    {34, "value", S::kList, "CAP_RESOLUTION_CODES"},
    {38, "value", S::kSwitch},
    {39, "value", S::kList, "CAP_COLOR_MODE_CODES"},
    {40, "value", S::kRange, nullptr, "CAP_BRIGHTNESS_MIN", "CAP_BRIGHTNESS_MAX"},
    {41, "value", S::kRange, nullptr, "CAP_CONTRAST_MIN", "CAP_CONTRAST_MAX"},
    {42, "value", S::kRange, nullptr, "CAP_SATURATION_MIN", "CAP_SATURATION_MAX"},
    {43, "general_red", S::kRange, nullptr, "CAP_COLOR_BALANCE_MIN", "CAP_COLOR_BALANCE_MAX"},
    {43, "general_green", S::kRange, nullptr, "CAP_COLOR_BALANCE_MIN", "CAP_COLOR_BALANCE_MAX"},
    {43, "general_blue", S::kRange, nullptr, "CAP_COLOR_BALANCE_MIN", "CAP_COLOR_BALANCE_MAX"},
    {45, "value", S::kSwitch},
    {46, "value", S::kSwitch},
    {48, "value", S::kSwitch},
    {49, "value", S::kSwitch},
    {51, "value", S::kList, "CAP_FOLD_TYPES", nullptr, nullptr, 0, {}, "function_switch=1"},
    {52, "value", S::kSwitch},
    {53, "value", S::kSwitch},
    {57, "value", S::kSwitch},
    {58, "function_value", S::kSwitch},
    {60, "mode", S::kList, "CAP_AUTHENTICATION_MODES"},
    {61, "value", S::kList, "CAP_LOAD_SHARE_MODES"},
    {62, "value", S::kFixed, nullptr, nullptr, nullptr, 0, kIndexRotations},
    {66, "value", S::kList, "CAP_MEDIA_TYPE_IDS"},
    {68, "value", S::kList, "CAP_CORNER_POSITIONS", nullptr, nullptr, 0, {}, "function_switch=1"},
    {69, "value", S::kSwitch},
    {70, "crop_marks", S::kSwitch},
    {71, "inside_creep", S::kRange, nullptr, "CAP_CREEP_INSIDE_MIN", "CAP_CREEP_INSIDE_MAX"},
    {71, "outside_creep", S::kRange, nullptr, "CAP_CREEP_OUTSIDE_MIN", "CAP_CREEP_OUTSIDE_MAX"},
    {72, "value", S::kSwitch},
    {74, "value", S::kSwitch},
    {76, "value", S::kSwitch},
    {77, "value", S::kSwitch},
    {78, "value", S::kSwitch},
    {257, "value", S::kFixed, nullptr, nullptr, nullptr, 0, kAdjustObjects},
    {264, "value", S::kList, "CAP_TONER_SAVE_CODES", nullptr, nullptr, 0, {}, "function_switch=1"},
    {265, "value", S::kSwitch},
    {266, "value", S::kList, "CAP_ICM_TYPE_CODES"},
    {267, "value", S::kList, "CAP_ICM_INTENT_CODES"},
    {268, "value", S::kSwitch},
    {269, "value", S::kList, "CAP_MATCHING_MODE_CODES"},
};

constexpr bool IsInStatusOrder() {
  for (size_t i = 1; i < std::size(kSweepFields); ++i) {
    if (kSweepFields[i].status < kSweepFields[i - 1].status) return false;
  }
  return true;
}
static_assert(IsInStatusOrder());

}  // namespace

std::span<const SweepField> SweepFieldsOf(int32_t id) {
  const auto of_id = [id](const SweepField& field) { return field.status == id; };
  const SweepField* first = std::find_if(std::begin(kSweepFields), std::end(kSweepFields), of_id);
  const SweepField* last = std::find_if_not(first, std::end(kSweepFields), of_id);
  return {first, last};
}

}  // namespace tqdxclient
