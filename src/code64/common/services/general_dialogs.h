// The general dialogs' UI-free part (module 9): the actions and events of
// the small dialogs that every DLL's table runs.
//
// The steps that need a window (the device queries, a control's alert, the
// hidden-functions dialog) are the printer-interface DLL's services, which
// it registers for the process; without them (the graphics and constraint
// DLLs) those steps answer a failure and do nothing.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/page_ids.h"

// Actions of module 9.
inline constexpr uint16_t kActionQueryVersions = 250;
inline constexpr uint16_t kActionRerunControlAlert = 324;
inline constexpr uint16_t kActionClampVerticalPosition = 329;    // tdmAjstPosVer
inline constexpr uint16_t kActionClampHorizontalPosition = 330;  // tdmAjstPosHor
inline constexpr uint16_t kActionClampCutPosition = 331;         // tdmCutPosAdjst
inline constexpr uint16_t kActionCopiesToSeparationCycle = 901;

// Events module 9 answers.
inline constexpr uint32_t kEventHiddenGesture = 14;           // {page, control}
inline constexpr uint32_t kEventConfigurationWanted = 17;     // DeviceQueryEventRecord
inline constexpr uint32_t kEventTrayDetails = 21;             // {enable, reserved}
inline constexpr uint32_t kEventExcludedResolutions = 30;     // {answer}
inline constexpr uint32_t kEventDevmodeValueRefused = 32;     // PrintQualityEventRecord
inline constexpr uint32_t kEventSubDialogCancel = 34;         // {page}
inline constexpr uint32_t kEventSubDialogAccept = 35;         // {page}
inline constexpr uint32_t kEventControlRefreshed = 66;        // {page, control}
inline constexpr uint32_t kEventListValueChanged = 67;        // {control}

// The job-item mask the version query reads from the job-control plug-in.
inline constexpr uint32_t kVersionJobItemMask = 1;

// The window steps; any member may be null.
struct GeneralDialogServices {
  // QueryDeviceVersions with the current page's window; 1 on success.
  int32_t (*query_versions)(DriverContext* context);
  // RunControlAlert of the control whose id was the last command on the
  // current page, when it has a rule node.
  void (*rerun_last_alert)(DriverContext* context);
  // QueryDeviceConfigurationWithWait with `window`; its answer.
  int32_t (*query_configuration)(DriverContext* context, HWND window);
  // Runs the hidden-functions dialog; when it was accepted, marks the
  // sheet's current page changed.
  void (*run_hidden_functions)(DriverContext* context, PageDescriptor* page);
};
// Null unregisters; the services must outlive their registration.
void SetGeneralDialogServices(const GeneralDialogServices* services);

int32_t GeneralDialogAction(DriverContext* context, uint16_t action, void* private_data);

// Event 34's step for the colour matching: for a grouped page (flag 0x20),
// puts back the colour-matching items whose values the colour-profile pages
// saved (mask bit n: item n of tdmColorMatchingMode, wdmColorMatchingText,
// wdmColorMatchingLine, wdmColorMatchingImage).
void RestoreColorMatchingOnCancel(DriverContext* context, const PageDescriptor* page);
// Event 35's: for a grouped page, forgets the saved values.
void ClearColorMatchingSaved(DriverContext* context, const PageDescriptor* page);
