// Setting up a context's working DEVMODE (from the printer's stored DEVMODE
// when it is one of ours, else from the model's defaults) and merging a
// DEVMODE handed in by the spooler, an application, a setting file or the
// graphics engine into it.
//
// The merge is the one gate through which an outside DEVMODE enters: the
// input is checked structurally before a byte of it is read, only its
// public fields survive unless its private part is this model's (current,
// or an older minor version that is converted), and the values that
// describe the environment rather than the user's choice are carried over
// from the context.
//
// The graphics DLL runs the same code: with GetDriverDllKind() ==
// kGraphics the merge leaves out the common area, the plug-in install
// marks, the user-code provider and the job-items read, and the session
// set-up leaves the work section of an adopted printer DEVMODE alone.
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

// ---------------------------------------------------------------- set-up

// A new zero-filled PrivateDevmode for a context of kind 0-3: the printer's
// stored DEVMODE (not for kind 3) with the work section's defaults, else
// the model's defaults over which a current printer DEVMODE is adopted. The
// caller installs the buffer (and frees it with HeapFree); null without a
// context or memory. The context's own buffer is as it was on return.
uint8_t* InitSessionDevmode(DriverContext* context, uint16_t kind);

// The model's defaults into the context's buffer: items, driver version,
// public fields, field handlers, derived fields, common header, environment
// bytes and the help file's language.
void SetDevmodeDefaults(DriverContext* context);
// A reset of the context's settings that keeps what belongs to the printer:
// SetDevmodeDefaults, then the printer-wide fields (the installed options,
// the lock bits and the font lists) are read again from the printer's data
// and the locked settings take their lock values. A DEVMODE that asks for
// the defaults thus never escapes the administrator's locks.
void ResetDevmodeKeepingPrinterSettings(DriverContext* context);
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

// ---------------------------------------------------------------- merge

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

// Merges `input` (or none) into the context's DEVMODE under `flags`.
// Nothing happens (answer 1) without kMergeInBuffer or kMergeSheet. An
// input that fails IsIncomingDevmodeSound is treated as no input. 1 done,
// 0 when a scratch buffer could not be allocated, which leaves the context's
// DEVMODE as it was (the flags word and wdmCtrlWorkPrompt are already set).
// A private part that cannot be used is replaced by the context's own, both
// at their DEVMODE's dmSize (the conversion lays the input out as the
// context's DEVMODE). The constraint DLL's build applies no common settings
// block, loads the lock values only for a server's printer (flags of
// kMergeMaskC) and reads no job items from the job-control plug-in.
int32_t MergeDevmode(DriverContext* context, const DEVMODEW* input, uint32_t flags,
                     size_t input_size = kIncomingSizeUnknown);
