// The byte layout of the private DEVMODE: its sizes and sections, the
// private header with the signature, tag, size, version and section starts,
// the eighteen environment bytes, the direct accessors of single fields,
// and the tests that decide whether a DEVMODE handed in can be used.
//
// A context's PrivateDevmode is one zero-filled buffer of
// GetDevmodeBufferSize() bytes: the DEVMODE that leaves the driver
// (GetDevmodeSize() bytes: the public DEVMODEW and the private part), then
// the extended section and the work section. Every stored field is
// little-endian at a fixed byte position; the same code reads DEVMODEs
// written by any of the driver's DLLs.
//
// The accessors on a bare DEVMODE expect a buffer of at least
// GetDevmodeSize() bytes; they do nothing (getters answer 0) for none. The
// context accessors work on the context's buffer and do nothing without one.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/devmode_sizes.h"
#include "platform/win32.h"

// ---------------------------------------------------------------- positions

// Byte positions of the private header and of the fields that the direct
// accessors reach, counted from the start of the DEVMODE.
namespace devmode_at {
inline constexpr uint32_t kSignature = 220;       // "TQDX", 4 bytes
inline constexpr uint32_t kJobclasp = 224;        // tdmJobclasp, u32
inline constexpr uint32_t kIniFileName = 228;     // tdmIniFileName, 16 bytes
inline constexpr uint32_t kCdcVerStr = 244;       // tdmiCDCVerStr, 16 bytes
inline constexpr uint32_t kQPJLVerStr = 260;      // tdmiQPJLVerStr, 16 bytes
inline constexpr uint32_t kQcomMark = 276;        // "QCOMMON" and its zero
inline constexpr uint32_t kQcomVersion = 284;     // u8
inline constexpr uint32_t kQcomMember = 285;      // 32 bytes
inline constexpr uint32_t kQcomCaps = 317;        // 32 bytes
inline constexpr uint32_t kPrivateTag = 349;      // u32, "priv"
inline constexpr uint32_t kPrivateSize = 353;     // u32, 1016
inline constexpr uint32_t kPrivateVersion = 357;  // u32, 334
inline constexpr uint32_t kMachineId = 368;       // u8, tdmMachineID
inline constexpr uint32_t kColor = 92;            // dmColor, i16
inline constexpr uint32_t kNupPostKind = 446;     // u8
inline constexpr uint32_t kHFFuncSelect = 462;    // u8 bits
inline constexpr uint32_t kHFDatePosi = 463;
inline constexpr uint32_t kHFDateForm = 464;
inline constexpr uint32_t kHFPagePosi = 465;  // no direct accessor
inline constexpr uint32_t kHFPageForm = 466;
inline constexpr uint32_t kHFStrPosi = 467;
inline constexpr uint32_t kHFStrForm = 468;
inline constexpr uint32_t kHFString = 469;             // 33 bytes
inline constexpr uint32_t kHFFontName = 502;           // 32 bytes
inline constexpr uint32_t kQualityFunc = 576;          // u16 bits
inline constexpr uint32_t kMachineType = 810;          // u8 bits
inline constexpr uint32_t kDriverType = 811;           // u8, tdmDriverType
inline constexpr uint32_t kFrontFunc = 852;            // u32
inline constexpr uint32_t kHidden2Func = 896;          // u32 bits
inline constexpr uint32_t kCopyProtectFontName = 975;  // 32 bytes
inline constexpr uint32_t kSupportFunc2 = 1020;        // u32 bits
inline constexpr uint32_t kTrackID = 1040;             // 21 bytes
inline constexpr uint32_t kLockPrnMethod = 1178;       // u8
inline constexpr uint32_t kEnvironment = 1218;         // 18 bytes, items 728-745
}  // namespace devmode_at

inline constexpr uint32_t kEnvironmentByteCount = 18;
inline constexpr uint32_t kHFStringBytes = 33;

static_assert(devmode_at::kSignature == kPublicDevmodeSize);
static_assert(devmode_at::kPrivateVersion + 4 == kSectionStartPositions[0]);
static_assert(kSectionStartPositions[2] + 2 + 1 == devmode_at::kMachineId);  // one reserved byte between
static_assert(devmode_at::kEnvironment + kEnvironmentByteCount == kOutwardDevmodeSize);

// The header values of this build's model: the private tag "priv" read as
// one little-endian word, the private settings version, the model code and
// the driver type. The validity tests compare with these.
inline constexpr uint32_t kModelPrivateTag = 0x76697270u;  // 'p' 'r' 'i' 'v'
inline constexpr uint32_t kModelPrivateVersion = 334;
inline constexpr uint8_t kModelMachineId = 123;
inline constexpr uint8_t kModelDriverType = 1;

uint32_t GetModelPrivateTag();
uint32_t GetModelPrivateVersion();
uint8_t GetModelMachineId();
uint8_t GetModelDriverType();

// ---------------------------------------------------------------- sizes

uint32_t GetPublicDevmodeSize();    // 220 (dmSize)
uint32_t GetPrivateDevmodeSize();   // 1016 (dmDriverExtra)
uint32_t GetDevmodeSize();          // 1236, the DEVMODE handed out
uint32_t GetExtendedSectionSize();  // 5264
uint32_t GetWorkSectionSize();      // 4700
uint32_t GetDevmodeBufferSize();    // 11200, the whole PrivateDevmode

// ---------------------------------------------------------------- sections

uint8_t* GetContextDevmode(DriverContext* context);
// The start of the private part of the context's buffer (byte 220).
uint8_t* GetPrivateDevmode(DriverContext* context);
uint8_t* GetPrivatePart(DriverContext* context);
// The start of section 2 (byte 1236) and of section 3 (byte 6500).
uint8_t* GetExtendedSection(DriverContext* context);
uint8_t* GetWorkSection(DriverContext* context);
// The private part of a DEVMODE of this layout (byte 220).
uint8_t* GetDevmodePrivatePart(DEVMODEW* devmode);
const uint8_t* GetDevmodePrivatePart(const DEVMODEW* devmode);

// ---------------------------------------------------------------- header

uint32_t GetDevmodePrivateTag(const DEVMODEW* devmode);
uint32_t GetDevmodePrivateSize(const DEVMODEW* devmode);
uint32_t GetDevmodePrivateVersion(const DEVMODEW* devmode);
uint8_t GetDevmodeMachineID(const DEVMODEW* devmode);
uint8_t GetDevmodeDriverType(const DEVMODEW* devmode);

// Writes the signature "TQDX" (with its zero on byte 224), 0 into
// tdmJobclasp, the model's private tag, the private size 1016, the model's
// private version and the three section starts. The strings at 228-348 and
// tdmMachineID are left as they are.
void WritePrivateHeader(DEVMODEW* devmode, DriverContext* context);
// Writes only the three section starts 0, 1236 and 6500.
void WriteSectionOffsets(DEVMODEW* devmode);

// ---------------------------------------------------------------- environment bytes

// Context setters, one per item 728-745; the value is stored as one byte.
void SetPLInstalled(DriverContext* context, uint8_t value);
void SetCallSrc(DriverContext* context, uint8_t value);
void SetOSKind(DriverContext* context, uint8_t value);
void SetBatchInst(DriverContext* context, uint8_t value);
void SetPrintLog(DriverContext* context, uint8_t value);
void SetBiDirect(DriverContext* context, uint8_t value);
void SetNoPermission(DriverContext* context, uint8_t value);
void SetPresentUIMode(DriverContext* context, uint8_t value);
void SetBidiSupport(DriverContext* context, uint8_t value);
void SetServerClientMode(DriverContext* context, uint8_t value);
void SetUserCodeFIX(DriverContext* context, uint8_t value);
void SetUserCodeGet(DriverContext* context, uint8_t value);
void SetVXInstalled(DriverContext* context, uint8_t value);
void SetPropertyType(DriverContext* context, uint8_t value);
void SetUserCodeDLL(DriverContext* context, uint8_t value);
void SetTSE(DriverContext* context, uint8_t value);
void SetAdmin(DriverContext* context, uint8_t value);
void SetBidiFunc(DriverContext* context, uint8_t value);

// Context getters; 0 without a buffer.
uint8_t GetCallSrc(DriverContext* context);
uint8_t GetOSKind(DriverContext* context);
uint8_t GetPrintLog(DriverContext* context);
uint8_t GetBiDirect(DriverContext* context);
uint8_t GetNoPermission(DriverContext* context);
uint8_t GetPresentUIMode(DriverContext* context);
uint8_t GetServerClientMode(DriverContext* context);
uint8_t GetUserCodeGet(DriverContext* context);
uint8_t GetTSE(DriverContext* context);
uint8_t GetAdmin(DriverContext* context);
uint8_t GetBidiFunc(DriverContext* context);

// Getters and setters on a bare DEVMODE for the bytes a merge carries over.
uint8_t GetDevmodeCallSrc(const DEVMODEW* devmode);
void SetDevmodeCallSrc(DEVMODEW* devmode, uint8_t value);
uint8_t GetDevmodeOSKind(const DEVMODEW* devmode);
void SetDevmodeOSKind(DEVMODEW* devmode, uint8_t value);
uint8_t GetDevmodeBatchInst(const DEVMODEW* devmode);
void SetDevmodeBatchInst(DEVMODEW* devmode, uint8_t value);
uint8_t GetDevmodePrintLog(const DEVMODEW* devmode);
void SetDevmodePrintLog(DEVMODEW* devmode, uint8_t value);
uint8_t GetDevmodeBiDirect(const DEVMODEW* devmode);
void SetDevmodeBiDirect(DEVMODEW* devmode, uint8_t value);
uint8_t GetDevmodeNoPermission(const DEVMODEW* devmode);
void SetDevmodeNoPermission(DEVMODEW* devmode, uint8_t value);
uint8_t GetDevmodeServerClientMode(const DEVMODEW* devmode);
void SetDevmodeServerClientMode(DEVMODEW* devmode, uint8_t value);
uint8_t GetDevmodePropertyType(const DEVMODEW* devmode);
void SetDevmodePropertyType(DEVMODEW* devmode, uint8_t value);
uint8_t GetDevmodeTSE(const DEVMODEW* devmode);
void SetDevmodeTSE(DEVMODEW* devmode, uint8_t value);
uint8_t GetDevmodeAdmin(const DEVMODEW* devmode);
void SetDevmodeAdmin(DEVMODEW* devmode, uint8_t value);
uint8_t GetDevmodeBidiFunc(const DEVMODEW* devmode);
void SetDevmodeBidiFunc(DEVMODEW* devmode, uint8_t value);

// One call per state (the first of each pair stores 0, the second 1;
// tdmOSKind stores 1 before Windows 2000 and 2 from it on, and, for the
// Windows 9x platform that the constraint DLL records, 0 for Windows 95 and
// 3 for Windows 98 and Me).
void SetCallSrcApplication(DriverContext* context);
void SetCallSrcUserDefault(DriverContext* context);
void SetOSKindWin95(DriverContext* context);
void SetOSKindWin98(DriverContext* context);
void SetOSKindBefore2000(DriverContext* context);
void SetOSKind2000OrLater(DriverContext* context);
void SetBatchInstOff(DriverContext* context);
void SetBatchInstOn(DriverContext* context);
void SetPrintLogOff(DriverContext* context);
void SetPrintLogOn(DriverContext* context);
void SetBiDirectOff(DriverContext* context);
void SetBiDirectOn(DriverContext* context);
void SetNoPermissionOff(DriverContext* context);
void SetNoPermissionOn(DriverContext* context);
void SetPresentUIModeOff(DriverContext* context);
void SetPresentUIModeOn(DriverContext* context);
void SetBidiSupportOff(DriverContext* context);
void SetBidiSupportOn(DriverContext* context);
void SetServerClientModeOff(DriverContext* context);
void SetServerClientModeOn(DriverContext* context);
void SetUserCodeFIXOff(DriverContext* context);
void SetUserCodeFIXOn(DriverContext* context);
void SetUserCodeGetOff(DriverContext* context);
void SetUserCodeGetOn(DriverContext* context);
void SetVXInstalledOff(DriverContext* context);
void SetVXInstalledOn(DriverContext* context);
void SetPropertyTypeDocument(DriverContext* context);
void SetPropertyTypePrinter(DriverContext* context);
void SetUserCodeDLLOff(DriverContext* context);
void SetUserCodeDLLOn(DriverContext* context);
void SetPLInstalledOff(DriverContext* context);
void SetPLInstalledOn(DriverContext* context);

// ---------------------------------------------------------------- other fields

uint32_t GetDevmodeFrontFunc(const DEVMODEW* devmode);
void SetDevmodeFrontFunc(DEVMODEW* devmode, uint32_t value);
uint16_t GetDevmodeQualityFunc(const DEVMODEW* devmode);
void SetDevmodeQualityFunc(DEVMODEW* devmode, uint16_t value);
uint32_t GetDevmodeHidden2Func(const DEVMODEW* devmode);
// Stores the 16 bits zero-extended into the 32-bit word.
void SetDevmodeHidden2Func(DEVMODEW* devmode, uint16_t value);
uint32_t GetDevmodeSupportFunc2(const DEVMODEW* devmode);
// Bit 0 of flags into bit 0 of tdmSupportFunc2, and bit 1 of flags into
// bit 1; the other bits stay.
void SetDevmodeSelectJobComplete(DEVMODEW* devmode, uint32_t flags);
void SetDevmodeSelectJobErr(DEVMODEW* devmode, uint32_t flags);
uint8_t GetDevmodeLockPrnMethod(const DEVMODEW* devmode);
void SetDevmodeLockPrnMethod(DEVMODEW* devmode, uint8_t value);
uint8_t GetDevmodeMachineType(const DEVMODEW* devmode);
uint8_t GetDevmodeNupPostKind(const DEVMODEW* devmode);
int16_t GetDevmodeColor(const DEVMODEW* devmode);
uint8_t GetDevmodeHFFuncSelect(const DEVMODEW* devmode);
void SetDevmodeHFFuncSelect(DEVMODEW* devmode, uint8_t value);
uint8_t GetDevmodeHFDatePosi(const DEVMODEW* devmode);
void SetDevmodeHFDatePosi(DEVMODEW* devmode, uint8_t value);
uint8_t GetDevmodeHFDateForm(const DEVMODEW* devmode);
void SetDevmodeHFDateForm(DEVMODEW* devmode, uint8_t value);
uint8_t GetDevmodeHFPageForm(const DEVMODEW* devmode);
void SetDevmodeHFPageForm(DEVMODEW* devmode, uint8_t value);
uint8_t GetDevmodeHFStrPosi(const DEVMODEW* devmode);
void SetDevmodeHFStrPosi(DEVMODEW* devmode, uint8_t value);
uint8_t GetDevmodeHFStrForm(const DEVMODEW* devmode);
void SetDevmodeHFStrForm(DEVMODEW* devmode, uint8_t value);
// Copies the 33 bytes of tdmHFString out; `buffer` holds kHFStringBytes.
void GetDevmodeHFString(const DEVMODEW* devmode, char* buffer);
// Stores at most 33 bytes of the text and zero-fills the rest of the 33.
void SetDevmodeHFString(DEVMODEW* devmode, const char* text);

// ---------------------------------------------------------------- checks

// Length checks of the 8-bit text fields: 1 when the text measured from the
// field (up to the first zero, at most 31 bytes, or 63 for the two font
// names and the header/footer string) is not longer than the field's limit;
// 0 otherwise and for no DEVMODE.
int32_t IsIniFileNameLengthValid(const DEVMODEW* devmode);          // 16
int32_t IsCdcVerStrLengthValid(const DEVMODEW* devmode);            // 16
int32_t IsQPJLVerStrLengthValid(const DEVMODEW* devmode);           // 16
int32_t IsTrackIDLengthValid(const DEVMODEW* devmode);              // 21
int32_t IsCopyProtectFontNameLengthValid(const DEVMODEW* devmode);  // 32
int32_t IsHFFontNameLengthValid(const DEVMODEW* devmode);           // 32
int32_t IsHFStringLengthValid(const DEVMODEW* devmode);             // 33

// 1 when the stored section starts are those of the layout.
int32_t HasLayoutSectionStarts(const DEVMODEW* devmode);

// The driver-type rule: a model of driver type 0 or 1 wants that byte, any
// other model driver type takes any byte.
int32_t IsDriverTypeAccepted(uint8_t model_driver_type, uint8_t devmode_driver_type);

// Validity tests; 1 or 0, 0 for no DEVMODE. They compare with the static
// model, so the context argument some callers pass is not used.
// Valid: the seven length checks pass and the stored section starts are
// the layout's.
int32_t IsDevmodeValid(const DEVMODEW* devmode);
// Current: tag, size 1016, version, model code and driver type are the
// model's, and the stored section starts are the layout's.
int32_t IsDevmodeCurrent(const DEVMODEW* devmode, DriverContext* unused = nullptr);
// Of the model: tag, model code and driver type (any size and version).
int32_t IsDevmodeOfModel(const DEVMODEW* devmode, DriverContext* unused = nullptr);
// Of the model and size: tag, size 1016, model code and driver type.
int32_t IsDevmodeOfModelSize(const DEVMODEW* devmode, DriverContext* unused = nullptr);

// What to do with the private part of a DEVMODE handed in.
inline constexpr int32_t kPrivatePartKeep = 0;
inline constexpr int32_t kPrivatePartConvert = 1;
inline constexpr int32_t kPrivatePartReplace = 2;
// Not valid -> replace; current -> keep; of the model with the model's
// private size -> the version comparison of the stored with the model's
// version decides; else (also another private size) replace.
int32_t ClassifyIncomingDevmode(const DEVMODEW* devmode);
