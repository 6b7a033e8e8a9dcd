// The interfaces of the two kinds of plug-in DLL the printer-interface DLL
// loads from the plug-in registry: the security-watermark plug-in, which
// builds a page of the printer-properties sheet, and the UI-control
// plug-ins, which may take over the copy-guard pattern and the watermark
// functions. Shared by the driver, which calls them, and the project's
// stand-ins, which serve them.
//
// The watermark plug-in exports
//   TBUIGetInterface (u32 256, out TbuiInterface*) -> 0 = success
//   TBUIDisposeInterface (TbuiInterface*)
// and each UI-control plug-in
//   UICTRLGetInterface (u32 256, out UiControlInterface*) -> non-zero = success
//   UICTRLDisposeInterface (UiControlInterface*).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"

struct HPROPSHEETPAGE__;

// The interface version both kinds of plug-in are asked for.
inline constexpr DWORD kPluginInterfaceVersion = 256;

// The export names.
inline constexpr char kTbuiGetInterfaceName[] = "TBUIGetInterface";
inline constexpr char kTbuiDisposeInterfaceName[] = "TBUIDisposeInterface";
inline constexpr char kUiCtrlGetInterfaceName[] = "UICTRLGetInterface";
inline constexpr char kUiCtrlDisposeInterfaceName[] = "UICTRLDisposeInterface";

// What the driver tells the watermark plug-in about the printer when it asks
// for the page; 40 bytes, little-endian, laid out as below.
struct TbuiPageRequest {
  uint32_t size;              // 40
  uint32_t reserved0;         // not set
  const char16_t* printer_name;
  uint32_t may_change;        // 1: the sheet may change settings
  uint32_t colour;            // 1: a colour machine
  uint32_t authentication_mode;
  uint16_t model_words[3];    // the model's identification words
  uint16_t request_kind;      // 17
  uint16_t request_level;     // 1
  uint16_t reserved1;         // not set
};
static_assert(sizeof(TbuiPageRequest) == 40, "TbuiPageRequest is 40 bytes");
static_assert(offsetof(TbuiPageRequest, printer_name) == 8);
static_assert(offsetof(TbuiPageRequest, may_change) == 16);
static_assert(offsetof(TbuiPageRequest, colour) == 20);
static_assert(offsetof(TbuiPageRequest, authentication_mode) == 24);
static_assert(offsetof(TbuiPageRequest, model_words) == 28);
static_assert(offsetof(TbuiPageRequest, request_kind) == 34);
static_assert(offsetof(TbuiPageRequest, request_level) == 36);
inline constexpr uint16_t kTbuiRequestKind = 17;
inline constexpr uint16_t kTbuiRequestLevel = 1;

// The watermark plug-in's table, slots in order. The first slot is the
// plug-in's own; the driver never calls it.
struct TbuiInterface {
  void* reserved;
  DWORD (*create_instance)(void** instance);
  DWORD (*release_instance)(void* instance);
  // 0 = success, with the page in *page.
  DWORD (*create_page)(const TbuiPageRequest* request, HPROPSHEETPAGE__** page, void* instance);
};

using TbuiGetInterfaceFn = DWORD (*)(DWORD version, TbuiInterface** table);
using TbuiDisposeInterfaceFn = DWORD (*)(TbuiInterface* table);

// Capabilities a UI-control plug-in is asked for.
inline constexpr DWORD kUiCtrlCapabilityCopyGuard = 1;
inline constexpr DWORD kUiCtrlCapabilityWatermark = 2;

// A UI-control plug-in's table, slots in order; every slot answers non-zero
// for success. The first two slots are the plug-in's own; the driver never
// calls them.
struct UiControlInterface {
  void* reserved[2];
  BOOL (*open)(HANDLE printer, HANDLE* handle);
  BOOL (*close)(HANDLE handle);
  BOOL (*query_capability)(HANDLE handle, DWORD capability, DWORD* value);
};

using UiCtrlGetInterfaceFn = BOOL (*)(DWORD version, UiControlInterface** table);
using UiCtrlDisposeInterfaceFn = BOOL (*)(UiControlInterface* table);
