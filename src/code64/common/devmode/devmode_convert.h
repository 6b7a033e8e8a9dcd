// DEVMODE versions and conversion: copying a DEVMODE between public and
// private sizes, answering the spooler's conversion requests, and bringing
// a private part written by an older release up to the model's settings
// version.
//
// The private part of a DEVMODE always lies at DEVMODE + dmSize, so a
// DEVMODE with a smaller public part (the 188-byte form) still carries a
// usable one. Every read of a source is bounded by its own dmSize and
// dmDriverExtra, which must pass the structural checks first, and by the
// caller's buffer when its size is known.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/devmode/devmode_defaults.h"
#include "platform/win32.h"

// The dmSpecVersion that belongs to a DEVMODE's dmSize: 188 -> 0x320,
// 212 -> 0x400, 220 -> 0x401, another size its own dmSpecVersion; 0 for none.
uint16_t PublicDevmodeVersion(const DEVMODEW* devmode);

// Copies `source` into `destination`, a DEVMODE whose dmSize, dmDriverExtra
// and dmDriverVersion describe the target layout and stay: the public bytes
// both have (dmSpecVersion becomes the one of the destination's size), then
// the private bytes both have, from source + source dmSize to destination +
// destination dmSize. Private bytes that reach the section-start words get
// the layout's starts, never the source's. A source whose dmSize is not 220
// is taken only in the 0x320 form.
//
// Both dmSizes must lie in 188..220; `source_bytes`, when known, must hold
// the source's dmSize + dmDriverExtra. The number of bytes copied, or -1
// (nothing written) when an argument is missing or refused.
int32_t ConvertDevMode(const DEVMODEW* source, DEVMODEW* destination, size_t source_bytes = kIncomingSizeUnknown);

// As ConvertDevMode for the merge, with the merge's structural check of the
// source (IsIncomingDevmodeSound) and any public size of it accepted. The
// private part is copied only when the source's dmDriverExtra is the
// private size and its dmDriverVersion the destination's; otherwise -1,
// leaving the destination with the source's public fields and its own
// private part. A source that fails the structural check answers -1 and
// leaves the destination as it was.
int32_t ConvertDevModeForMerge(const DEVMODEW* source, DEVMODEW* destination,
                               size_t source_bytes = kIncomingSizeUnknown);

// Writes a sheet's result into the caller's output DEVMODE. Without a
// reference the source's dmSize + dmDriverExtra bytes are copied as they
// are (1). With one, the output takes the smaller public layout (dmSize,
// dmSpecVersion) and the smaller private layout (dmDriverExtra,
// dmDriverVersion) of reference and source, the source's on a tie, and is
// filled by ConvertDevMode: 1 when it copied anything, else 0. -1 without
// a destination; 0 without a source.
int32_t CopyDevModeToOutput(const DEVMODEW* source, const DEVMODEW* reference, DEVMODEW* destination);

// The spooler's conversion modes.
inline constexpr DWORD kConvertModeCurrent = 1;        // convert to the output's layout
inline constexpr DWORD kConvertModeOldForm = 2;        // convert to the 188-byte form
inline constexpr DWORD kConvertModeDriverDefault = 4;  // the driver's default DEVMODE
// Sizes the conversion needs for the 188-byte form and the default.
inline constexpr LONG kOldFormDevmodeSize = 188 + 1016;  // 1204
inline constexpr LONG kDefaultDevmodeSize = 220 + 1016;  // 1236

// The conversion the spooler asks for. 1 converted (*size := the output's
// size); 2 the caller builds the driver default (for that mode *size :=
// 1236 and the output is left alone; any unknown mode also answers 2 and
// changes nothing); 0 failed with the last error ERROR_INVALID_PARAMETER
// (missing size, bad arguments, a refused copy) or ERROR_INSUFFICIENT_BUFFER
// with the needed size in *size. The printer name is not used.
int32_t ConvertDevModeForSpooler(const WCHAR* printer_name, const DEVMODEW* input, DEVMODEW* output, LONG* size,
                                 DWORD mode);

// 0 usable, 1 convert, 2 not convertible.
int32_t CompareDriverVersions(uint32_t stored, uint32_t model);
// -1 without a DEVMODE, else CompareDriverVersions of its private settings
// version with the model's.
int32_t CheckDevmodeVersion(const DEVMODEW* devmode);

// When `devmode` is an older minor version of the model: runs the model's
// conversion rule on the context's DEVMODE and stamps the model's version
// into it; the rule's result. 0 when no conversion is due.
int32_t UpgradeDevmodeVersion(const DEVMODEW* devmode, DriverContext* context);

// The name of the model description's conversion rule.
inline constexpr char kConvertRuleName[] = "ZKP_ConvertDevmode";
// For each step s from stored + 1 up to the model version: item
// wdmConvertVersion := s, then the first action list of the conversion
// rule runs; the walk ends early once the rule has set wdmConvertVersion to
// the model version or more. 1 when the description has the rule (also
// when no step was due), 0 when it has none (nothing is written).
int32_t ConvertDevmodeVersion(uint32_t stored, uint32_t model, DriverContext* context);
