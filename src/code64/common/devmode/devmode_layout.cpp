// The private DEVMODE layout: sizes, section pointers, the private header,
// the environment bytes, the direct field accessors and the validity tests.
#include "code64/common/devmode/devmode_layout.h"

#include <cstring>

#include "code64/common/devmode/devmode_convert.h"

namespace {

// The Windows 9x platform has its own sizes (public part 148, private part
// 1024). The 64-bit driver never runs there, so its platform test is always
// false and only the sizes below are used.

uint8_t* Bytes(DEVMODEW* devmode) { return reinterpret_cast<uint8_t*>(devmode); }
// Gives a byte view of a DEVMODE, so that the offsets in devmode_at count bytes and not whole
// DEVMODEW structures.
const uint8_t* Bytes(const DEVMODEW* devmode) { return reinterpret_cast<const uint8_t*>(devmode); }

// Null for a null context and for a context that holds no buffer yet, so a single test of the
// result covers both cases in the functions that use it.
uint8_t* ContextBuffer(DriverContext* context) { return context != nullptr ? context->devmode : nullptr; }

// The read helpers do no bounds check: the DEVMODE must reach past the offset asked for. A null
// DEVMODE reads as 0, which a caller can't tell from a stored 0, so the tests further down check
// for null themselves.
uint8_t Read8(const DEVMODEW* devmode, uint32_t at) { return devmode != nullptr ? Bytes(devmode)[at] : 0; }
uint16_t Read16(const DEVMODEW* devmode, uint32_t at) {
  return devmode != nullptr ? le::Read16(Bytes(devmode) + at) : 0;
}
uint32_t Read32(const DEVMODEW* devmode, uint32_t at) {
  return devmode != nullptr ? le::Read32(Bytes(devmode) + at) : 0;
}
// The write helpers drop a write to a null DEVMODE without reporting it, which lets the setters
// built on them go without a test of their own.
void Write8(DEVMODEW* devmode, uint32_t at, uint8_t value) {
  if (devmode != nullptr) Bytes(devmode)[at] = value;
}
void Write16(DEVMODEW* devmode, uint32_t at, uint16_t value) {
  if (devmode != nullptr) le::Write16(Bytes(devmode) + at, value);
}
void Write32(DEVMODEW* devmode, uint32_t at, uint32_t value) {
  if (devmode != nullptr) le::Write32(Bytes(devmode) + at, value);
}

// The environment bytes: item 728 + n at byte 1218 + n.
enum EnvironmentByte : uint32_t {
  // Each value is the byte's distance from devmode_at::kEnvironment and so part of the stored
  // format. kBiDirect is 5, which is byte 1223 and item 733. A name inserted in the middle would
  // shift every later one and misread the DEVMODEs already stored.
  kPLInstalled = 0,
  kCallSrc,
  kOSKind,
  kBatchInst,
  kPrintLog,
  kBiDirect,
  kNoPermission,
  kPresentUIMode,
  kBidiSupport,
  kServerClientMode,
  kUserCodeFIX,
  kUserCodeGet,
  kVXInstalled,
  kPropertyType,
  kUserCodeDLL,
  kTSE,
  kAdmin,
  kBidiFunc,
};
// kBidiFunc is 17, so the count must be 18. The assertion catches a name added or removed before
// kBidiFunc, but not two names swapped, nor one appended after it unless the assertion is moved to
// the new last name.
static_assert(kBidiFunc + 1 == kEnvironmentByteCount);

// The context forms address the context's own buffer, the DEVMODEW forms further down whatever
// DEVMODE they are handed. The type of the first argument picks the overload, and both use the
// same offset, so they agree on a byte's place.
void SetEnvironmentByte(DriverContext* context, EnvironmentByte which, uint8_t value) {
  if (uint8_t* buffer = ContextBuffer(context)) buffer[devmode_at::kEnvironment + which] = value;
}
// Returns 0 when there is no buffer, the same answer as for a byte that is switched off.
uint8_t GetEnvironmentByte(DriverContext* context, EnvironmentByte which) {
  const uint8_t* buffer = ContextBuffer(context);
  return buffer != nullptr ? buffer[devmode_at::kEnvironment + which] : 0;
}
uint8_t GetEnvironmentByte(const DEVMODEW* devmode, EnvironmentByte which) {
  return Read8(devmode, devmode_at::kEnvironment + which);
}
void SetEnvironmentByte(DEVMODEW* devmode, EnvironmentByte which, uint8_t value) {
  Write8(devmode, devmode_at::kEnvironment + which, value);
}

// The length of the text at a field as the length checks measure it: up to
// the first zero, within a scratch of 32 bytes (31 usable) or, for the long
// fields, 64 bytes (63 usable). A field without a terminator is measured
// together with the bytes that follow it.
constexpr size_t kShortScratch = 32;
// A scratch has to measure further than the limit it is used with, or a text that is too long
// would be cut to a length that passes. The short one measures up to 31 against limits of 16 and
// 21, this one up to 63.
constexpr size_t kLongScratch = 64;

// Returns 1 when the text at the offset has at most `limit` bytes before its first zero. With a
// scratch of 32 and a limit of 16, a zero at offset 16 gives length 16 and passes, and one at
// offset 17 fails. With no zero in the first 31 bytes the length counts as 31 and fails too. Up to
// scratch - 1 bytes are read from the field on, so the DEVMODE must extend that far.
int32_t IsTextLengthValid(const DEVMODEW* devmode, uint32_t at, size_t scratch, size_t limit) {
  if (devmode == nullptr) return 0;
  const uint8_t* text = Bytes(devmode) + at;
  const void* zero = std::memchr(text, 0, scratch - 1);
  size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - text) : scratch - 1;
  return length <= limit ? 1 : 0;
}

// The identity test that the three model checks below share: tag, machine id and driver type.
// Private size and version are left out on purpose of the callers' use, since each caller adds
// those it needs; a DEVMODE of the same model with another version still passes here.
bool IsOfModel(const DEVMODEW* devmode) {
  return GetDevmodePrivateTag(devmode) == GetModelPrivateTag() &&
         GetDevmodeMachineID(devmode) == GetModelMachineId() &&
         IsDriverTypeAccepted(GetModelDriverType(), GetDevmodeDriverType(devmode)) != 0;
}

}  // namespace

// ---------------------------------------------------------------- model values

uint32_t GetModelPrivateTag() { return kModelPrivateTag; }
uint32_t GetModelPrivateVersion() { return kModelPrivateVersion; }
uint8_t GetModelMachineId() { return kModelMachineId; }
uint8_t GetModelDriverType() { return kModelDriverType; }

// ---------------------------------------------------------------- sizes

uint32_t GetPublicDevmodeSize() { return kPublicDevmodeSize; }
uint32_t GetPrivateDevmodeSize() { return kPrivateDevmodeExtra; }
uint32_t GetDevmodeSize() { return kOutwardDevmodeSize; }
uint32_t GetExtendedSectionSize() { return kExtendedSectionSize; }
uint32_t GetWorkSectionSize() { return kWorkSectionSize; }
// The size a context's buffer needs. The extended and work sections come on top of the outward
// size, so a block of only GetDevmodeSize() bytes has no room for them.
uint32_t GetDevmodeBufferSize() { return GetDevmodeSize() + kExtendedSectionSize + kWorkSectionSize; }

// ---------------------------------------------------------------- sections

// The context's buffer always has the layout's public size and section
// starts; the words stored in it are not consulted, since a DEVMODE copied
// in from outside may have planted any value there.

uint8_t* GetContextDevmode(DriverContext* context) { return ContextBuffer(context); }

// The private part starts right after the public part, at the layout's public size and not at the
// dmSize stored in the buffer. Null when the context has no buffer.
uint8_t* GetPrivateDevmode(DriverContext* context) {
  uint8_t* buffer = ContextBuffer(context);
  return buffer != nullptr ? buffer + GetPublicDevmodeSize() : nullptr;
}

// A second name for GetPrivateDevmode; both return the same pointer.
uint8_t* GetPrivatePart(DriverContext* context) { return GetPrivateDevmode(context); }

// Section 2 of the layout. Section starts count from the beginning of the whole buffer, public
// part included, and not from the private part.
uint8_t* GetExtendedSection(DriverContext* context) {
  uint8_t* buffer = ContextBuffer(context);
  return buffer != nullptr ? buffer + LayoutSectionStart(2) : nullptr;
}

// Section 3, found in the same way as section 2. The pointer lies in the context's buffer, so it
// is of no use once that buffer is freed or replaced.
uint8_t* GetWorkSection(DriverContext* context) {
  uint8_t* buffer = ContextBuffer(context);
  return buffer != nullptr ? buffer + LayoutSectionStart(3) : nullptr;
}

// dmSize is not consulted, so the result is right only for a DEVMODE whose public part has the
// layout's size. With a shorter public part the pointer would land beyond the start of the private
// data.
uint8_t* GetDevmodePrivatePart(DEVMODEW* devmode) {
  return devmode != nullptr ? Bytes(devmode) + kPublicDevmodeSize : nullptr;
}

const uint8_t* GetDevmodePrivatePart(const DEVMODEW* devmode) {
  return devmode != nullptr ? Bytes(devmode) + kPublicDevmodeSize : nullptr;
}

// ---------------------------------------------------------------- header

uint32_t GetDevmodePrivateTag(const DEVMODEW* devmode) { return Read32(devmode, devmode_at::kPrivateTag); }
// The size that the private header states about itself, a different field from the public
// dmDriverExtra. The checks at the end compare it with GetPrivateDevmodeSize().
uint32_t GetDevmodePrivateSize(const DEVMODEW* devmode) { return Read32(devmode, devmode_at::kPrivateSize); }
uint32_t GetDevmodePrivateVersion(const DEVMODEW* devmode) { return Read32(devmode, devmode_at::kPrivateVersion); }
uint8_t GetDevmodeMachineID(const DEVMODEW* devmode) { return Read8(devmode, devmode_at::kMachineId); }
uint8_t GetDevmodeDriverType(const DEVMODEW* devmode) { return Read8(devmode, devmode_at::kDriverType); }

// Stamps the build's identity on a DEVMODE: signature, tag, private size, version and section
// starts. The machine id and driver type are not written here although IsOfModel tests them, so
// those two bytes have to be filled separately before the DEVMODE counts as the model's.
void WritePrivateHeader(DEVMODEW* devmode, DriverContext* /*context: the model values are those of the build*/) {
  if (devmode == nullptr) return;
  // The signature goes in with its terminating zero, which lands on the
  // first byte of tdmJobclasp and is then covered by the word itself.
  static constexpr char kSignatureText[] = "TQDX";
  std::memcpy(Bytes(devmode) + devmode_at::kSignature, kSignatureText, sizeof(kSignatureText));
  // Clears all four bytes of the word; the signature's terminating zero reached only the first of
  // them.
  Write32(devmode, devmode_at::kJobclasp, 0);
  Write32(devmode, devmode_at::kPrivateTag, GetModelPrivateTag());
  // Size and version have to match the build exactly for IsDevmodeCurrent to accept the DEVMODE,
  // so both come from the same getters that it compares against.
  Write32(devmode, devmode_at::kPrivateSize, GetPrivateDevmodeSize());
  Write32(devmode, devmode_at::kPrivateVersion, GetModelPrivateVersion());
  // Without the section starts the DEVMODE would fail HasLayoutSectionStarts, and with it both
  // IsDevmodeValid and IsDevmodeCurrent.
  WriteSectionOffsets(devmode);
}

// Records where sections 1 to 3 begin. The words serve as a format mark for the checks; the
// section getters above compute their addresses from the layout instead.
void WriteSectionOffsets(DEVMODEW* devmode) {
  for (uint32_t section = 1; section <= 3; ++section) {
    // Sections are numbered from 1 and the position table from 0, hence the - 1. Each start is
    // kept in 16 bits, so a layout with a section beyond byte 65535 could not be stored in this
    // form.
    Write16(devmode, kSectionStartPositions[section - 1], static_cast<uint16_t>(LayoutSectionStart(section)));
  }
}

// ---------------------------------------------------------------- environment bytes

void SetPLInstalled(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kPLInstalled, value); }
// The byte setters store the value as given, without a range check. The named forms further down
// supply the values with a fixed meaning, here 0 for the application and 1 for the user default.
void SetCallSrc(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kCallSrc, value); }
void SetOSKind(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kOSKind, value); }
void SetBatchInst(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kBatchInst, value); }
void SetPrintLog(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kPrintLog, value); }
void SetBiDirect(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kBiDirect, value); }
void SetNoPermission(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kNoPermission, value); }
void SetPresentUIMode(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kPresentUIMode, value); }
void SetBidiSupport(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kBidiSupport, value); }
void SetServerClientMode(DriverContext* context, uint8_t value) {
  SetEnvironmentByte(context, kServerClientMode, value);
}
void SetUserCodeFIX(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kUserCodeFIX, value); }
void SetUserCodeGet(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kUserCodeGet, value); }
void SetVXInstalled(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kVXInstalled, value); }
void SetPropertyType(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kPropertyType, value); }
void SetUserCodeDLL(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kUserCodeDLL, value); }
// The TSE, Admin and BidiFunc bytes have no named on and off forms below, so their callers choose
// the value themselves.
void SetTSE(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kTSE, value); }
void SetAdmin(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kAdmin, value); }
void SetBidiFunc(DriverContext* context, uint8_t value) { SetEnvironmentByte(context, kBidiFunc, value); }

uint8_t GetCallSrc(DriverContext* context) { return GetEnvironmentByte(context, kCallSrc); }
// A context without a buffer gives 0, which is also the value that SetOSKindWin95 stores.
uint8_t GetOSKind(DriverContext* context) { return GetEnvironmentByte(context, kOSKind); }
uint8_t GetPrintLog(DriverContext* context) { return GetEnvironmentByte(context, kPrintLog); }
uint8_t GetBiDirect(DriverContext* context) { return GetEnvironmentByte(context, kBiDirect); }
uint8_t GetNoPermission(DriverContext* context) { return GetEnvironmentByte(context, kNoPermission); }
uint8_t GetPresentUIMode(DriverContext* context) { return GetEnvironmentByte(context, kPresentUIMode); }
uint8_t GetServerClientMode(DriverContext* context) { return GetEnvironmentByte(context, kServerClientMode); }
uint8_t GetUserCodeGet(DriverContext* context) { return GetEnvironmentByte(context, kUserCodeGet); }
uint8_t GetTSE(DriverContext* context) { return GetEnvironmentByte(context, kTSE); }
uint8_t GetAdmin(DriverContext* context) { return GetEnvironmentByte(context, kAdmin); }
uint8_t GetBidiFunc(DriverContext* context) { return GetEnvironmentByte(context, kBidiFunc); }

// From here on the same bytes are read and written in a DEVMODE passed directly, with no context
// needed. A null DEVMODE reads as 0 and ignores writes.
uint8_t GetDevmodeCallSrc(const DEVMODEW* devmode) { return GetEnvironmentByte(devmode, kCallSrc); }
void SetDevmodeCallSrc(DEVMODEW* devmode, uint8_t value) { SetEnvironmentByte(devmode, kCallSrc, value); }
uint8_t GetDevmodeOSKind(const DEVMODEW* devmode) { return GetEnvironmentByte(devmode, kOSKind); }
void SetDevmodeOSKind(DEVMODEW* devmode, uint8_t value) { SetEnvironmentByte(devmode, kOSKind, value); }
uint8_t GetDevmodeBatchInst(const DEVMODEW* devmode) { return GetEnvironmentByte(devmode, kBatchInst); }
void SetDevmodeBatchInst(DEVMODEW* devmode, uint8_t value) { SetEnvironmentByte(devmode, kBatchInst, value); }
uint8_t GetDevmodePrintLog(const DEVMODEW* devmode) { return GetEnvironmentByte(devmode, kPrintLog); }
void SetDevmodePrintLog(DEVMODEW* devmode, uint8_t value) { SetEnvironmentByte(devmode, kPrintLog, value); }
uint8_t GetDevmodeBiDirect(const DEVMODEW* devmode) { return GetEnvironmentByte(devmode, kBiDirect); }
void SetDevmodeBiDirect(DEVMODEW* devmode, uint8_t value) { SetEnvironmentByte(devmode, kBiDirect, value); }
uint8_t GetDevmodeNoPermission(const DEVMODEW* devmode) { return GetEnvironmentByte(devmode, kNoPermission); }
void SetDevmodeNoPermission(DEVMODEW* devmode, uint8_t value) { SetEnvironmentByte(devmode, kNoPermission, value); }
uint8_t GetDevmodeServerClientMode(const DEVMODEW* devmode) {
  return GetEnvironmentByte(devmode, kServerClientMode);
}
void SetDevmodeServerClientMode(DEVMODEW* devmode, uint8_t value) {
  SetEnvironmentByte(devmode, kServerClientMode, value);
}
uint8_t GetDevmodePropertyType(const DEVMODEW* devmode) { return GetEnvironmentByte(devmode, kPropertyType); }
void SetDevmodePropertyType(DEVMODEW* devmode, uint8_t value) { SetEnvironmentByte(devmode, kPropertyType, value); }
uint8_t GetDevmodeTSE(const DEVMODEW* devmode) { return GetEnvironmentByte(devmode, kTSE); }
void SetDevmodeTSE(DEVMODEW* devmode, uint8_t value) { SetEnvironmentByte(devmode, kTSE, value); }
uint8_t GetDevmodeAdmin(const DEVMODEW* devmode) { return GetEnvironmentByte(devmode, kAdmin); }
void SetDevmodeAdmin(DEVMODEW* devmode, uint8_t value) { SetEnvironmentByte(devmode, kAdmin, value); }
uint8_t GetDevmodeBidiFunc(const DEVMODEW* devmode) { return GetEnvironmentByte(devmode, kBidiFunc); }
void SetDevmodeBidiFunc(DEVMODEW* devmode, uint8_t value) { SetEnvironmentByte(devmode, kBidiFunc, value); }

void SetCallSrcApplication(DriverContext* context) { SetCallSrc(context, 0); }
void SetCallSrcUserDefault(DriverContext* context) { SetCallSrc(context, 1); }
void SetOSKindWin95(DriverContext* context) { SetOSKind(context, 0); }
// The kinds are not in order of age: 0 is Windows 95, 1 before 2000, 2 is 2000 or later and 3 is
// Windows 98. Compare them for equality; a test such as "at least 2" would take Windows 98 for a
// later system.
void SetOSKindWin98(DriverContext* context) { SetOSKind(context, 3); }
void SetOSKindBefore2000(DriverContext* context) { SetOSKind(context, 1); }
void SetOSKind2000OrLater(DriverContext* context) { SetOSKind(context, 2); }
void SetBatchInstOff(DriverContext* context) { SetBatchInst(context, 0); }
void SetBatchInstOn(DriverContext* context) { SetBatchInst(context, 1); }
void SetPrintLogOff(DriverContext* context) { SetPrintLog(context, 0); }
void SetPrintLogOn(DriverContext* context) { SetPrintLog(context, 1); }
void SetBiDirectOff(DriverContext* context) { SetBiDirect(context, 0); }
void SetBiDirectOn(DriverContext* context) { SetBiDirect(context, 1); }
void SetNoPermissionOff(DriverContext* context) { SetNoPermission(context, 0); }
void SetNoPermissionOn(DriverContext* context) { SetNoPermission(context, 1); }
void SetPresentUIModeOff(DriverContext* context) { SetPresentUIMode(context, 0); }
void SetPresentUIModeOn(DriverContext* context) { SetPresentUIMode(context, 1); }
void SetBidiSupportOff(DriverContext* context) { SetBidiSupport(context, 0); }
void SetBidiSupportOn(DriverContext* context) { SetBidiSupport(context, 1); }
void SetServerClientModeOff(DriverContext* context) { SetServerClientMode(context, 0); }
void SetServerClientModeOn(DriverContext* context) { SetServerClientMode(context, 1); }
void SetUserCodeFIXOff(DriverContext* context) { SetUserCodeFIX(context, 0); }
void SetUserCodeFIXOn(DriverContext* context) { SetUserCodeFIX(context, 1); }
void SetUserCodeGetOff(DriverContext* context) { SetUserCodeGet(context, 0); }
void SetUserCodeGetOn(DriverContext* context) { SetUserCodeGet(context, 1); }
void SetVXInstalledOff(DriverContext* context) { SetVXInstalled(context, 0); }
void SetVXInstalledOn(DriverContext* context) { SetVXInstalled(context, 1); }
// Unlike the on and off pairs, this byte selects between two kinds: 0 for document properties and
// 1 for printer properties.
void SetPropertyTypeDocument(DriverContext* context) { SetPropertyType(context, 0); }
void SetPropertyTypePrinter(DriverContext* context) { SetPropertyType(context, 1); }
void SetUserCodeDLLOff(DriverContext* context) { SetUserCodeDLL(context, 0); }
void SetUserCodeDLLOn(DriverContext* context) { SetUserCodeDLL(context, 1); }
void SetPLInstalledOff(DriverContext* context) { SetPLInstalled(context, 0); }
void SetPLInstalledOn(DriverContext* context) { SetPLInstalled(context, 1); }

// ---------------------------------------------------------------- other fields

uint32_t GetDevmodeFrontFunc(const DEVMODEW* devmode) { return Read32(devmode, devmode_at::kFrontFunc); }
void SetDevmodeFrontFunc(DEVMODEW* devmode, uint32_t value) { Write32(devmode, devmode_at::kFrontFunc, value); }
uint16_t GetDevmodeQualityFunc(const DEVMODEW* devmode) { return Read16(devmode, devmode_at::kQualityFunc); }
void SetDevmodeQualityFunc(DEVMODEW* devmode, uint16_t value) { Write16(devmode, devmode_at::kQualityFunc, value); }
uint32_t GetDevmodeHidden2Func(const DEVMODEW* devmode) { return Read32(devmode, devmode_at::kHidden2Func); }
void SetDevmodeHidden2Func(DEVMODEW* devmode, uint16_t value) { Write32(devmode, devmode_at::kHidden2Func, value); }
// The word packs several flags and has no setter for the whole of it; the two functions below each
// change a single bit.
uint32_t GetDevmodeSupportFunc2(const DEVMODEW* devmode) { return Read32(devmode, devmode_at::kSupportFunc2); }

// Replaces bit 0 with bit 0 of `flags` and keeps the other 31 bits. A stored 6 with flags 3
// becomes 7, since bit 1 of `flags` is ignored; a stored 7 with flags 2 becomes 6.
void SetDevmodeSelectJobComplete(DEVMODEW* devmode, uint32_t flags) {
  uint32_t word = GetDevmodeSupportFunc2(devmode);
  Write32(devmode, devmode_at::kSupportFunc2, (word & ~1u) | (flags & 1u));
}

// The same for bit 1. The new state must sit in bit 1 of `flags` as well: a stored 5 with flags 2
// becomes 7, whereas passing 1 to mean "on" would clear the bit, turning 7 into 5.
void SetDevmodeSelectJobErr(DEVMODEW* devmode, uint32_t flags) {
  uint32_t word = GetDevmodeSupportFunc2(devmode);
  Write32(devmode, devmode_at::kSupportFunc2, (word & ~2u) | (flags & 2u));
}

uint8_t GetDevmodeLockPrnMethod(const DEVMODEW* devmode) { return Read8(devmode, devmode_at::kLockPrnMethod); }
void SetDevmodeLockPrnMethod(DEVMODEW* devmode, uint8_t value) { Write8(devmode, devmode_at::kLockPrnMethod, value); }
uint8_t GetDevmodeMachineType(const DEVMODEW* devmode) { return Read8(devmode, devmode_at::kMachineType); }
uint8_t GetDevmodeNupPostKind(const DEVMODEW* devmode) { return Read8(devmode, devmode_at::kNupPostKind); }
// The 16 stored bits are taken as a signed number, so 0xFFFF reads as -1 and not as 65535.
int16_t GetDevmodeColor(const DEVMODEW* devmode) {
  return static_cast<int16_t>(Read16(devmode, devmode_at::kColor));
}
uint8_t GetDevmodeHFFuncSelect(const DEVMODEW* devmode) { return Read8(devmode, devmode_at::kHFFuncSelect); }
void SetDevmodeHFFuncSelect(DEVMODEW* devmode, uint8_t value) { Write8(devmode, devmode_at::kHFFuncSelect, value); }
uint8_t GetDevmodeHFDatePosi(const DEVMODEW* devmode) { return Read8(devmode, devmode_at::kHFDatePosi); }
void SetDevmodeHFDatePosi(DEVMODEW* devmode, uint8_t value) { Write8(devmode, devmode_at::kHFDatePosi, value); }
uint8_t GetDevmodeHFDateForm(const DEVMODEW* devmode) { return Read8(devmode, devmode_at::kHFDateForm); }
void SetDevmodeHFDateForm(DEVMODEW* devmode, uint8_t value) { Write8(devmode, devmode_at::kHFDateForm, value); }
uint8_t GetDevmodeHFPageForm(const DEVMODEW* devmode) { return Read8(devmode, devmode_at::kHFPageForm); }
void SetDevmodeHFPageForm(DEVMODEW* devmode, uint8_t value) { Write8(devmode, devmode_at::kHFPageForm, value); }
uint8_t GetDevmodeHFStrPosi(const DEVMODEW* devmode) { return Read8(devmode, devmode_at::kHFStrPosi); }
void SetDevmodeHFStrPosi(DEVMODEW* devmode, uint8_t value) { Write8(devmode, devmode_at::kHFStrPosi, value); }
uint8_t GetDevmodeHFStrForm(const DEVMODEW* devmode) { return Read8(devmode, devmode_at::kHFStrForm); }
void SetDevmodeHFStrForm(DEVMODEW* devmode, uint8_t value) { Write8(devmode, devmode_at::kHFStrForm, value); }

// Copies the whole field, whatever the text's length, so `buffer` must hold kHFStringBytes bytes.
// No terminator is added: a text that fills the field arrives without one, and the caller has to
// bound its reading by kHFStringBytes.
void GetDevmodeHFString(const DEVMODEW* devmode, char* buffer) {
  if (buffer == nullptr) return;
  if (devmode == nullptr) {
    // Zeros the buffer so that the caller finds an empty text and not its old contents.
    std::memset(buffer, 0, kHFStringBytes);
    return;
  }
  std::memcpy(buffer, Bytes(devmode) + devmode_at::kHFString, kHFStringBytes);
}

// Stores at most kHFStringBytes bytes of the text and cuts off the rest without notice. A null or
// empty text clears the field. A text of exactly that size takes up every byte and leaves no
// terminator, which is the case GetDevmodeHFString passes on.
void SetDevmodeHFString(DEVMODEW* devmode, const char* text) {
  if (devmode == nullptr) return;
  uint8_t* field = Bytes(devmode) + devmode_at::kHFString;
  size_t length = 0;
  while (text != nullptr && length < kHFStringBytes && text[length] != '\0') ++length;
  // The length is 0 for a null text, and memcpy must not be given a null pointer even for zero
  // bytes.
  if (length > 0) std::memcpy(field, text, length);
  // Clears what an earlier, longer text left behind: "AB" written over "HELLO" would otherwise
  // read back as "ABLLO". When the text fills the field the count is 0 and nothing is written.
  std::memset(field + length, 0, kHFStringBytes - length);
}

// ---------------------------------------------------------------- checks

int32_t IsIniFileNameLengthValid(const DEVMODEW* devmode) {
  return IsTextLengthValid(devmode, devmode_at::kIniFileName, kShortScratch, 16);
}
// The limit counts the bytes before the zero, so 16 bytes of text pass and 17 do not.
int32_t IsCdcVerStrLengthValid(const DEVMODEW* devmode) {
  return IsTextLengthValid(devmode, devmode_at::kCdcVerStr, kShortScratch, 16);
}
int32_t IsQPJLVerStrLengthValid(const DEVMODEW* devmode) {
  return IsTextLengthValid(devmode, devmode_at::kQPJLVerStr, kShortScratch, 16);
}
// The one short field with a wider limit: 21 bytes pass and 22 fail, still well inside the 31 that
// the short scratch can measure.
int32_t IsTrackIDLengthValid(const DEVMODEW* devmode) {
  return IsTextLengthValid(devmode, devmode_at::kTrackID, kShortScratch, 21);
}
// Needs the long scratch, because a limit of 32 lies above the 31 bytes the short one measures and
// every text would pass.
int32_t IsCopyProtectFontNameLengthValid(const DEVMODEW* devmode) {
  return IsTextLengthValid(devmode, devmode_at::kCopyProtectFontName, kLongScratch, 32);
}
int32_t IsHFFontNameLengthValid(const DEVMODEW* devmode) {
  return IsTextLengthValid(devmode, devmode_at::kHFFontName, kLongScratch, 32);
}
// The limit is the size of the field itself, so a text that uses all its bytes is still within it
// when a zero follows directly.
int32_t IsHFStringLengthValid(const DEVMODEW* devmode) {
  return IsTextLengthValid(devmode, devmode_at::kHFString, kLongScratch, kHFStringBytes);
}

// Returns 1 only when all three stored starts equal the layout's, the values that
// WriteSectionOffsets puts there; the first difference ends the test with 0.
int32_t HasLayoutSectionStarts(const DEVMODEW* devmode) {
  if (devmode == nullptr) return 0;
  for (uint32_t section = 1; section <= 3; ++section) {
    if (StoredSectionStart(Bytes(devmode), section) != LayoutSectionStart(section)) return 0;
  }
  return 1;
}

// A model of type 0 or 1 takes only DEVMODEs of its own type, while a model of any other type
// takes them all. The order of the arguments matters: model 1 with DEVMODE 2 gives 0, model 2 with
// DEVMODE 1 gives 1.
int32_t IsDriverTypeAccepted(uint8_t model_driver_type, uint8_t devmode_driver_type) {
  if (model_driver_type == 0 || model_driver_type == 1) return devmode_driver_type == model_driver_type ? 1 : 0;
  return 1;
}

// A test of form only: text lengths and section starts. Tag, machine id, size and version play no
// part, so a well-formed DEVMODE of another model passes. The fields are read at fixed offsets, so
// the DEVMODE must already be known to span the layout.
int32_t IsDevmodeValid(const DEVMODEW* devmode) {
  if (devmode == nullptr) return 0;
  const bool lengths = IsIniFileNameLengthValid(devmode) && IsCdcVerStrLengthValid(devmode) &&
                       IsQPJLVerStrLengthValid(devmode) && IsTrackIDLengthValid(devmode) &&
                       IsCopyProtectFontNameLengthValid(devmode) && IsHFFontNameLengthValid(devmode) &&
                       IsHFStringLengthValid(devmode);
  // The stored section starts are part of the format; a DEVMODE that holds
  // other values there is not taken, although fields are never addressed
  // through them.
  return lengths && HasLayoutSectionStarts(devmode) ? 1 : 0;
}

// The strictest of the model checks: identity, private size, exact version and section starts. A
// newer version fails just as an older one does. Text lengths are not looked at, which is why
// ClassifyIncomingDevmode runs IsDevmodeValid first.
int32_t IsDevmodeCurrent(const DEVMODEW* devmode, DriverContext* /*unused*/) {
  if (devmode == nullptr) return 0;
  return IsOfModel(devmode) && GetDevmodePrivateSize(devmode) == GetPrivateDevmodeSize() &&
                 GetDevmodePrivateVersion(devmode) == GetModelPrivateVersion() && HasLayoutSectionStarts(devmode)
             ? 1
             : 0;
}

// The loosest of the three: identity alone, whatever private size or version the header states.
int32_t IsDevmodeOfModel(const DEVMODEW* devmode, DriverContext* /*unused*/) {
  if (devmode == nullptr) return 0;
  return IsOfModel(devmode) ? 1 : 0;
}

// Between the other two: identity and private size must match, but the version may differ. That
// singles out the DEVMODEs of this model that another driver version wrote.
int32_t IsDevmodeOfModelSize(const DEVMODEW* devmode, DriverContext* /*unused*/) {
  if (devmode == nullptr) return 0;
  return IsOfModel(devmode) && GetDevmodePrivateSize(devmode) == GetPrivateDevmodeSize() ? 1 : 0;
}

// Decides what becomes of an incoming private part. A malformed or null DEVMODE is replaced, a
// current one kept, one of the model with another version judged by its version, and everything
// else replaced.
int32_t ClassifyIncomingDevmode(const DEVMODEW* devmode) {
  if (!IsDevmodeValid(devmode)) return kPrivatePartReplace;
  if (IsDevmodeCurrent(devmode)) return kPrivatePartKeep;
  // Every version of the model's private part has the one size: a private
  // header that states another is not the model's part, however its tag and
  // version read, and kept it would leave the driver handing out a DEVMODE
  // that its own checks refuse as not current.
  if (IsDevmodeOfModelSize(devmode)) {
    // Only a differing version leads here, since the section starts passed in IsDevmodeValid and
    // identity and size have just matched. The result is handed on as the classification, so
    // CompareDriverVersions has to answer in the kPrivatePart values.
    return CompareDriverVersions(GetDevmodePrivateVersion(devmode), GetModelPrivateVersion());
  }
  // Reached by a well-formed DEVMODE with another tag or machine id, a driver type the model does
  // not accept, or a different stated private size.
  return kPrivatePartReplace;
}
