// The DEVMODE's defaults and the state of its merges: the merge flags of a
// context's latest merge, the model's defaults of the items and fields, the
// environment bytes of fresh settings and the structural check that an
// incoming DEVMODE passes before a byte of it is read. The set-up from the
// printer's stored DEVMODE and the merge itself read the store: they are
// store/devmode_setup.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/win32.h"

// ---------------------------------------------------------------- merge flags

// The spooler's fMode bits, and the driver's own.
inline constexpr uint32_t kMergeInPrompt = 0x4;           // DM_IN_PROMPT
inline constexpr uint32_t kMergeInBuffer = 0x8;           // DM_IN_BUFFER
inline constexpr uint32_t kMergeRenderPdev = 0x10000;     // graphics DLL at PDEV enable
inline constexpr uint32_t kMergeRenderStartDoc = 0x20000; // graphics DLL at start of document
inline constexpr uint32_t kMergeAdminLocks = 0x80000;     // administrator-lock page
inline constexpr uint32_t kMergeKeepHeaderFooter = 0x200000;
inline constexpr uint32_t kMergeKeepNotify = 0x400000;
inline constexpr uint32_t kMergeDeviceCaps = 0x1000000;
inline constexpr uint32_t kMergeSheet = 0x2000000;
inline constexpr uint32_t kMergePrinterSetup = 0x4000000;
inline constexpr uint32_t kMergeQueryPrint = 0x8000000;
inline constexpr uint32_t kMergeSettingFile = 0x10000000;
inline constexpr uint32_t kMergeNoUi = 0x20000000;
inline constexpr uint32_t kMergeCommonApplied = 0x40000000;

// The step masks: a step runs when any of its bits is in the flags.
inline constexpr uint32_t kMergeMaskA = kMergeInPrompt | kMergeInBuffer | kMergeRenderPdev | kMergeRenderStartDoc |
                                        kMergeKeepHeaderFooter | kMergeSettingFile;
inline constexpr uint32_t kMergeMaskB = kMergeInPrompt | kMergeRenderStartDoc | kMergeKeepHeaderFooter;
inline constexpr uint32_t kMergeMaskC = kMergeMaskB | kMergePrinterSetup | kMergeQueryPrint;
inline constexpr uint32_t kMergeMaskD = kMergeMaskB | kMergeSettingFile;
inline constexpr uint32_t kMergeMaskE = kMergeMaskB | kMergeDeviceCaps | kMergePrinterSetup | kMergeQueryPrint |
                                        kMergeSettingFile;

// The flags the callers of this system pass.
inline constexpr uint32_t kMergeFlagsDeviceSheet = 0x400000A;
inline constexpr uint32_t kMergeFlagsDriverDefault = 0x4000008;
inline constexpr uint32_t kMergeFlagsQueryPrint = 0x8000008;
inline constexpr uint32_t kMergeFlagsDeviceCaps = 0x1000008;
inline constexpr uint32_t kMergeFlagsAdminLockPage = 0x408000C;
inline constexpr uint32_t kMergeFlagsSettingFile = 0x10000008;
inline constexpr uint32_t kMergeFlagsPdevEnable = 0x10008;
inline constexpr uint32_t kMergeFlagsStartDoc = 0x20008;

// The merge-flags word of a context: the flags of its latest merge (with
// kMergeCommonApplied once a common area was applied). Read by the steps of
// the merge and by the field checks it runs; 0 before the first merge.
uint32_t GetMergeFlags(const DriverContext* context);
void SetMergeFlags(const DriverContext* context, uint32_t flags);
// The security-watermark plug-in state the latest merge found.
bool IsWatermarkEnabledState(const DriverContext* context);
bool IsWatermarkInstalledState(const DriverContext* context);
// Drops the context's merge state (at context release).
void FreeMergeState(const DriverContext* context);
// A fresh merge state (at the set-up of a context's DEVMODE), and the
// watermark plug-in state a merge found.
void ResetMergeState(const DriverContext* context);
void SetWatermarkState(const DriverContext* context, bool enabled, bool installed);

// ---------------------------------------------------------------- defaults

// The model's defaults into the context's buffer: items, driver version,
// public fields, field handlers, derived fields, common header, environment
// bytes and the help file's language.
void SetDevmodeDefaults(DriverContext* context);
// The private header, then every item := its model default (the preset
// number 119 below it, the stored-list items skipped), then the languages,
// default font names, authentication character sets, driver id and
// character set. The constraint DLL's build leaves the items of an
// administrator lock that is on as they are (tray, media, N-up kind,
// duplex, print type, resolution, colour, header and footer) and takes the
// languages from the printer's "HelpFileName" instead of the driver's help
// file.
void SetItemDefaults(DriverContext* context);
// Every work-section item from row 745 on := its model default; then the
// driver version item.
void SetWorkSectionDefaults(DriverContext* context);
// wdmDriverVersion := the model block's driver version text.
void SetDriverVersionItem(DriverContext* context);
// Copies the printer's DEVMODE (PRINTER_INFO_2) over the context's when it
// has the context's dmSize, dmDriverExtra and dmDriverVersion, all
// non-zero, and is current; sections 2 and 3 keep their values.
void AdoptPrinterDevmode(DriverContext* context);
// The environment bytes of fresh settings (tdmBidiFunc is left alone). In
// the constraint DLL the job-merge and preview install marks are 0.
void SetEnvironmentFlags(DriverContext* context);
// The item := its model default through its descriptor.
void ResetItemToDefault(DriverContext* context, ItemDescriptor* descriptor);

// The plug-in install marks of the environment bytes (job merge, preview).
void SetPluginInstallMarks(DriverContext* context);

// ---------------------------------------------------------------- incoming DEVMODE

// No size known: the DEVMODE's own dmSize + dmDriverExtra is trusted once
// it passes the structural checks.
inline constexpr size_t kIncomingSizeUnknown = SIZE_MAX;
// The smallest public part the driver takes (the 188-byte form).
inline constexpr uint32_t kSmallestPublicDevmodeSize = 188;

// 1 when an incoming DEVMODE may be read: its header lies in the buffer,
// dmSize is 188-220 and dmSize + dmDriverExtra within `size` bytes (when
// known). A dmDriverExtra of any size passes: only a private part of the
// driver's own size is ever read from the input. 0 otherwise.
int32_t IsIncomingDevmodeSound(const DEVMODEW* devmode, size_t size = kIncomingSizeUnknown);
