// The plug-in stand-ins: the security-watermark plug-in ("TQWMARK.DLL") and
// the UI-control plug-in ("TQUICTRL.DLL"), both installed into the driver
// directory and found through the plug-in registry.
//
// The watermark plug-in (TBUIGetInterface / TBUIDisposeInterface, version
// 256) creates instances and builds one property-sheet page per request: a
// dialog page with a caption, a check box and the printer's name.
// Its answers come from HKLM "SOFTWARE\TQDX StandIn\TQWMARK":
//   "GetInterfaceStatus" (REG_DWORD, default 0): what TBUIGetInterface
//     answers; anything but 0 gives no table
//   "NoInstance"         (REG_DWORD, default 0): 1: no instance is created
//   "CreatePageStatus"   (REG_DWORD, default 0): what the page slot answers;
//     anything but 0 gives no page
// and it records there, never a value of the printer:
//   "Calls" (REG_SZ, comma-separated, in order): "get:<version>",
//     "instance", "page", "release", "dispose", "page-init" (the page's
//     WM_INITDIALOG), "page-apply" (its PSN_APPLY)
//   "Request" (REG_BINARY): the 40 bytes of the last page request, with the
//     printer-name pointer at offset 8 zeroed; "RequestPrinter" (REG_SZ):
//     the printer name it pointed to
//   "LiveInstances", "LiveTables" (REG_DWORD): given and not given back.
//
// The UI-control plug-in (UICTRLGetInterface / UICTRLDisposeInterface,
// version 256) may be installed several times under other file names; each
// copy answers from, and records under, HKLM
// "SOFTWARE\TQDX StandIn\TQUICTRL\<its file name>" (e.g. "UICTRL1.DLL"):
//   "Capabilities"       (REG_DWORD, default 0): bit 0 reports the copy
//     guard (capability 1), bit 1 the watermark (capability 2)
//   "GetInterfaceStatus" (REG_DWORD, default 1): what UICTRLGetInterface
//     answers; 0 gives no table
//   "OpenStatus"         (REG_DWORD, default 1): what the open slot answers;
//     0 gives no handle
//   "Calls" (REG_SZ, comma-separated, in order): "get:<version>", "open"
//     ("open:null" without a printer handle), "query:<capability>",
//     "close", "dispose"
//   "LiveHandles", "LiveTables" (REG_DWORD): given and not given back.
#pragma once

namespace tqdx_plugins {

inline constexpr char16_t kWatermarkModule[] = u"TQWMARK";
inline constexpr char16_t kWatermarkFileName[] = u"TQWMARK.DLL";
inline constexpr char16_t kWatermarkKey[] = u"SOFTWARE\\TQDX StandIn\\TQWMARK";

inline constexpr char16_t kUiControlModule[] = u"TQUICTRL";
inline constexpr char16_t kUiControlFileName[] = u"TQUICTRL.DLL";
inline constexpr char16_t kUiControlKey[] = u"SOFTWARE\\TQDX StandIn\\TQUICTRL";

// Control ids of the watermark page.
inline constexpr int kWatermarkPageCheckId = 1001;
inline constexpr int kWatermarkPagePrinterId = 1002;

}  // namespace tqdx_plugins
