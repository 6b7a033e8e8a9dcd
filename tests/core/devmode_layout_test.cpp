// The private DEVMODE layout: sizes and sections, the fresh private header
// byte for byte, the environment bytes and direct accessors against the
// item dictionary, the length checks and the validity tests with the
// outcome chosen for a DEVMODE handed in.
#include "code64/common/devmode/devmode_layout.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"

namespace {

// Tests work on two separate stores. Functions that take a DEVMODEW* run on buffer_, through Dm
// and At, while functions that take a DriverContext run on the buffer owned by context_. A write
// to one is not seen in the other, so a test that covers both kinds of accessor has to check each
// store by itself.
class DevmodeLayoutTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    buffer_.assign(kPrivateDevmodeSize, 0);
  }
  // The context is destroyed before the base fixture is torn down, so its release still runs with
  // the machine root in place. A test that did not call Context() has nothing to release.
  void TearDown() override {
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    MachineRootTest::TearDown();
  }

  // A names-only context given a zero-filled working DEVMODE.
  DriverContext* Context() {
    // The context is made on the first call and reused by later calls in the same test. Failures
    // use EXPECT because gtest's ASSERT macros need a function that returns void; callers
    // therefore check the returned pointer themselves.
    if (context_ == nullptr) {
      context_ = CreateDriverContext(nullptr, nullptr, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
      EXPECT_NE(context_, nullptr);
      if (context_ == nullptr) return nullptr;
      // The allocation has the full 11200 bytes rather than just the public and private parts, so
      // the extended section at 1236 and the work section at 6500 also lie inside it.
      context_->devmode =
          static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, GetDevmodeBufferSize()));
      EXPECT_NE(context_->devmode, nullptr);
    }
    return context_;
  }

  // This is a view of buffer_, not a copy: what a setter writes through it can be read back at
  // once with At or by indexing buffer_.
  DEVMODEW* Dm() { return AsDevmode(buffer_.data()); }
  // Positions count from the start of the whole DEVMODE, so a field of the private part already
  // includes the 220 public bytes.
  uint8_t* At(uint32_t position) { return buffer_.data() + position; }
  // Copies the characters without a terminating zero. The text ends only because the bytes after
  // it are already zero, so the target area has to be cleared first.
  void Put(uint32_t position, const std::string& text) { std::memcpy(At(position), text.data(), text.size()); }

  // A DEVMODE as this build writes it: the private header, the model code,
  // the driver type and the header texts.
  void MakeCurrent() {
    // The clearing has to come first. WritePrivateHeader leaves the texts and the machine code
    // alone, and Put adds no terminator, so leftovers of an earlier case would otherwise join the
    // new texts and upset the length checks.
    std::fill(buffer_.begin(), buffer_.end(), 0);
    WritePrivateHeader(Dm(), nullptr);
    *At(devmode_at::kMachineId) = 123;
    *At(devmode_at::kDriverType) = 1;
    Put(devmode_at::kIniFileName, "tqdxcfg.ini");
    Put(devmode_at::kCdcVerStr, "01.00");
    Put(devmode_at::kQPJLVerStr, "01.00");
  }

  std::vector<uint8_t> buffer_;
  DriverContext* context_ = nullptr;
};

// Splits a value into its bytes, lowest first: Le(0x04D4, 2) gives D4 04. The width may be at most
// 4, since a larger one would shift a 32-bit value by its full width.
std::vector<uint8_t> Le(uint32_t value, int width) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return bytes;
}

// ---------------------------------------------------------------- sizes and sections

TEST_F(DevmodeLayoutTest, SizesAndSectionStarts) {
  // The sizes are written as plain numbers because the other tests use plain positions derived
  // from them: 220 + 1016 = 1236 is where the extended section starts, and 1236 + 5264 = 6500 is
  // where the work section starts.
  EXPECT_EQ(GetPublicDevmodeSize(), 220u);
  EXPECT_EQ(GetPrivateDevmodeSize(), 1016u);
  EXPECT_EQ(GetDevmodeSize(), 1236u);
  EXPECT_EQ(GetExtendedSectionSize(), 5264u);
  EXPECT_EQ(GetWorkSectionSize(), 4700u);
  EXPECT_EQ(GetDevmodeBufferSize(), 11200u);
  EXPECT_EQ(GetDevmodeBufferSize(), GetDevmodeSize() + GetExtendedSectionSize() + GetWorkSectionSize());
  // Ties the layout to the platform structure: if DEVMODEW had another size, the private part
  // would no longer begin right behind it.
  EXPECT_EQ(GetPublicDevmodeSize(), sizeof(DEVMODEW));

  DriverContext* context = Context();
  ASSERT_NE(context, nullptr);
  uint8_t* buffer = context->devmode;
  // Stored starts that point elsewhere do not move the sections.
  le::Write16(buffer + 361, 0xFFFF);
  // 0xFFFF is 65535, far beyond the 11200-byte buffer, so an accessor that followed the stored
  // value would return an address outside the allocation.
  le::Write16(buffer + 363, 0xFFFF);
  le::Write16(buffer + 365, 7);
  // In a Windows DEVMODE the private data normally follows dmSize bytes. A false dmSize shows that
  // the private part is found at the fixed position 220 instead.
  le::Write16(buffer + 68, 0xFFFF);  // dmSize
  EXPECT_EQ(GetContextDevmode(context), buffer);
  EXPECT_EQ(GetPrivateDevmode(context), buffer + 220);
  EXPECT_EQ(GetPrivatePart(context), buffer + 220);
  EXPECT_EQ(GetExtendedSection(context), buffer + 1236);
  EXPECT_EQ(GetWorkSection(context), buffer + 6500);
  EXPECT_EQ(GetDevmodePrivatePart(AsDevmode(buffer)), buffer + 220);

  // A null context or DEVMODE gives a null pointer, not null plus the section's offset, so callers
  // can test the result.
  EXPECT_EQ(GetContextDevmode(nullptr), nullptr);
  EXPECT_EQ(GetPrivatePart(nullptr), nullptr);
  EXPECT_EQ(GetExtendedSection(nullptr), nullptr);
  EXPECT_EQ(GetDevmodePrivatePart(static_cast<DEVMODEW*>(nullptr)), nullptr);
}

// ---------------------------------------------------------------- private header

TEST_F(DevmodeLayoutTest, FreshPrivateHeaderIsByteExact) {
  // A background that shows every byte the header writes.
  std::fill(buffer_.begin(), buffer_.end(), 0xAA);
  // No byte that the header should hold is 0xAA, so a byte that was skipped and a byte that was
  // written by mistake both show up against this fill.
  WritePrivateHeader(Dm(), nullptr);

  struct Expected {
    uint32_t position;
    std::vector<uint8_t> bytes;
  };
  // Numbers are stored lowest byte first: 1016 is 0x03F8 and appears as F8 03 00 00. The three
  // section starts take two bytes each, at 361, 363 and 365.
  const Expected expected[] = {
      {220, {'T', 'Q', 'D', 'X'}},
      {224, {0, 0, 0, 0}},  // tdmJobclasp, over the signature's terminating zero
      {349, {'p', 'r', 'i', 'v'}},
      {353, {0xF8, 0x03, 0, 0}},  // 1016
      {357, {0x4E, 0x01, 0, 0}},  // 334
      {361, {0, 0}},
      {363, {0xD4, 0x04}},  // 1236
      {365, {0x64, 0x19}},  // 6500
  };
  // Marks the 26 bytes the table accounts for. A new header field has to be added to the table, or
  // the loop below reports it as a stray write.
  std::vector<bool> written(buffer_.size(), false);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.position);
    EXPECT_EQ(std::vector<uint8_t>(At(e.position), At(e.position) + e.bytes.size()), e.bytes);
    for (size_t i = 0; i < e.bytes.size(); ++i) written[e.position + i] = true;
  }
  // Nothing else: not the texts at 228-348, the reserved byte 367 or
  // tdmMachineID.
  for (size_t i = 0; i < buffer_.size(); ++i) {
    // ASSERT ends the test at the first stray byte, which keeps one wrong write from printing a
    // failure for a whole run of bytes.
    if (!written[i]) {
      ASSERT_EQ(buffer_[i], 0xAA) << "byte " << i;
    }
  }

  // Reads the same bytes back through the getters, so that writer and readers are held to one set
  // of positions.
  EXPECT_EQ(GetDevmodePrivateTag(Dm()), kModelPrivateTag);
  EXPECT_EQ(GetDevmodePrivateSize(Dm()), 1016u);
  EXPECT_EQ(GetDevmodePrivateVersion(Dm()), 334u);
  EXPECT_EQ(HasLayoutSectionStarts(Dm()), 1);

  // The section starts alone.
  std::fill(buffer_.begin(), buffer_.end(), 0xAA);
  WriteSectionOffsets(Dm());
  for (size_t i = 0; i < buffer_.size(); ++i) {
    // The six bytes 361 to 366 hold the three 16-bit starts. Only the bytes around them are
    // checked here; the values are read back below.
    if (i >= 361 && i < 367) continue;
    ASSERT_EQ(buffer_[i], 0xAA) << "byte " << i;
  }
  // Sections are numbered from 1, so section 2 is the word at 363 and section 3 the word at 365.
  EXPECT_EQ(StoredSectionStart(buffer_.data(), 2), 1236);
  EXPECT_EQ(StoredSectionStart(buffer_.data(), 3), 6500);
}

// The layout constants and the item dictionary describe the same fields independently. A field
// that is moved or resized in just one of them fails here, before direct accessors and item access
// can read different bytes.
TEST_F(DevmodeLayoutTest, HeaderPositionsAgreeWithTheItemDictionary) {
  DriverContext* context = Context();
  ASSERT_NE(context, nullptr);
  const struct {
    ItemNumber item;
    uint32_t position;
    uint32_t width;
  } fields[] = {
      {items::tdmJobclasp, devmode_at::kJobclasp, 4},
      {items::tdmIniFileName, devmode_at::kIniFileName, 16},
      {items::tdmiCDCVerStr, devmode_at::kCdcVerStr, 16},
      {items::tdmiQPJLVerStr, devmode_at::kQPJLVerStr, 16},
      {items::tdmQcomMark, devmode_at::kQcomMark, 8},
      {items::tdmQcomVersion, devmode_at::kQcomVersion, 1},
      {items::tdmQcomMember, devmode_at::kQcomMember, 32},
      {items::tdmQcomCaps, devmode_at::kQcomCaps, 32},
      {items::tdmMachineID, devmode_at::kMachineId, 1},
      {items::tdmDriverType, devmode_at::kDriverType, 1},
      {items::tdmNUPPOSTKind, devmode_at::kNupPostKind, 1},
      {items::tdmHFDatePosi, devmode_at::kHFDatePosi, 1},
      {items::tdmHFPagePosi, devmode_at::kHFPagePosi, 1},
      {items::tdmHFString, devmode_at::kHFString, 33},
      {items::tdmHFFontName, devmode_at::kHFFontName, 32},
      {items::tdmFrontFunc, devmode_at::kFrontFunc, 4},
      {items::tdmCopyProtectFontName, devmode_at::kCopyProtectFontName, 32},
      {items::tdmSupportFunc2SelectJobComplete, devmode_at::kSupportFunc2, 4},
      {items::tdmTrackID, devmode_at::kTrackID, 21},
      {items::tdmLockPrnMethod, devmode_at::kLockPrnMethod, 1},
      {items::tdmPLInstalled, devmode_at::kEnvironment, 1},
      {items::tdmBidiFunc, devmode_at::kEnvironment + 17, 1},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.item);
    ItemDescriptor* descriptor = FindItem(context, f.item);
    ASSERT_NE(descriptor, nullptr);
    // Comparing addresses instead of values catches a wrong position even while the buffer is all
    // zero.
    EXPECT_EQ(GetItemFieldAddress(context, descriptor), context->devmode + f.position);
    EXPECT_EQ(FieldSizeOf(descriptor->size_type), f.width);
  }
}

// ---------------------------------------------------------------- environment bytes

using ContextSetter = void (*)(DriverContext*, uint8_t);
using ContextGetter = uint8_t (*)(DriverContext*);
using DevmodeSetter = void (*)(DEVMODEW*, uint8_t);
using DevmodeGetter = uint8_t (*)(const DEVMODEW*);

// One environment byte with its accessors. A null pointer means that the row has no such accessor
// to test. The context setter is called without a check, so it must be present, and a row with
// set_devmode also needs get_devmode.
struct EnvironmentCase {
  ItemNumber item;
  ContextSetter set;
  ContextGetter get;
  DevmodeSetter set_devmode;
  DevmodeGetter get_devmode;
};

// The order of the rows is part of the test: row n stands for byte 1218 + n and for item number
// tdmPLInstalled + n. For example, tdmTSE is row 15 and so byte 1233, and the last row, 17, is
// byte 1235.
const EnvironmentCase kEnvironmentCases[] = {
    {items::tdmPLInstalled, SetPLInstalled, nullptr, nullptr, nullptr},
    {items::tdmCallSrc, SetCallSrc, GetCallSrc, SetDevmodeCallSrc, GetDevmodeCallSrc},
    {items::tdmOSKind, SetOSKind, GetOSKind, SetDevmodeOSKind, GetDevmodeOSKind},
    {items::tdmBatchInst, SetBatchInst, nullptr, SetDevmodeBatchInst, GetDevmodeBatchInst},
    {items::tdmPrintLog, SetPrintLog, GetPrintLog, SetDevmodePrintLog, GetDevmodePrintLog},
    {items::tdmBiDirect, SetBiDirect, GetBiDirect, SetDevmodeBiDirect, GetDevmodeBiDirect},
    {items::tdmNoPermission, SetNoPermission, GetNoPermission, SetDevmodeNoPermission, GetDevmodeNoPermission},
    {items::tdmPresentUIMode, SetPresentUIMode, GetPresentUIMode, nullptr, nullptr},
    {items::tdmBidiSupport, SetBidiSupport, nullptr, nullptr, nullptr},
    {items::tdmServerClientMode, SetServerClientMode, GetServerClientMode, SetDevmodeServerClientMode,
     GetDevmodeServerClientMode},
    {items::tdmUserCodeFIX, SetUserCodeFIX, nullptr, nullptr, nullptr},
    {items::tdmUserCodeGet, SetUserCodeGet, GetUserCodeGet, nullptr, nullptr},
    {items::tdmVXInstalled, SetVXInstalled, nullptr, nullptr, nullptr},
    {items::tdmPropertyType, SetPropertyType, nullptr, SetDevmodePropertyType, GetDevmodePropertyType},
    {items::tdmUserCodeDLL, SetUserCodeDLL, nullptr, nullptr, nullptr},
    {items::tdmTSE, SetTSE, GetTSE, SetDevmodeTSE, GetDevmodeTSE},
    {items::tdmAdmin, SetAdmin, GetAdmin, SetDevmodeAdmin, GetDevmodeAdmin},
    {items::tdmBidiFunc, SetBidiFunc, GetBidiFunc, SetDevmodeBidiFunc, GetDevmodeBidiFunc},
};

TEST_F(DevmodeLayoutTest, EnvironmentBytesAreTheirItemsFields) {
  DriverContext* context = Context();
  ASSERT_NE(context, nullptr);
  uint8_t* buffer = context->devmode;
  ASSERT_EQ(std::size(kEnvironmentCases), kEnvironmentByteCount);
  for (size_t n = 0; n < std::size(kEnvironmentCases); ++n) {
    const EnvironmentCase& c = kEnvironmentCases[n];
    SCOPED_TRACE(c.item);
    // Catches a row out of order before its setter is checked against the wrong byte.
    ASSERT_EQ(c.item, items::tdmPLInstalled + n);
    // Each row gets a different value, 0x80 to 0x91, so a write to a neighbouring byte cannot pass
    // as the right one. The set top bit would also expose a getter that extends the sign.
    const uint8_t value = static_cast<uint8_t>(0x80 + n);
    // Earlier rows have left their values in the buffer, so the comparison starts from a copy of
    // the present state rather than from zeros.
    std::vector<uint8_t> before(buffer, buffer + kPrivateDevmodeSize);
    c.set(context, value);
    // Exactly byte 1218 + n changed, and the item dictionary reads it.
    before[1218 + n] = value;
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + kPrivateDevmodeSize), before);
    EXPECT_EQ(GetItemValue(context, c.item), value);
    if (c.get != nullptr) {
      EXPECT_EQ(c.get(context), value);
    }
    if (c.get_devmode != nullptr) {
      EXPECT_EQ(c.get_devmode(AsDevmode(buffer)), value);
    }

    // The accessors that take a DEVMODE are tried on the cleared buffer_, without a context.
    if (c.set_devmode != nullptr) {
      std::fill(buffer_.begin(), buffer_.end(), 0);
      c.set_devmode(Dm(), 0x5A);
      EXPECT_EQ(buffer_[1218 + n], 0x5A);
      // With one byte at 0x5A, exactly one byte may be non-zero. The cast matches the signed
      // result of std::count.
      EXPECT_EQ(std::count(buffer_.begin(), buffer_.end(), 0), static_cast<long>(buffer_.size() - 1));
      EXPECT_EQ(c.get_devmode(Dm()), 0x5A);
    }
  }
}

TEST_F(DevmodeLayoutTest, TwoStateWrappersStoreTheirValue) {
  DriverContext* context = Context();
  ASSERT_NE(context, nullptr);
  const struct {
    void (*wrapper)(DriverContext*);
    ItemNumber item;
    uint8_t value;
  } cases[] = {
      {SetCallSrcApplication, items::tdmCallSrc, 0},         {SetCallSrcUserDefault, items::tdmCallSrc, 1},
      {SetOSKindWin95, items::tdmOSKind, 0},                 {SetOSKindWin98, items::tdmOSKind, 3},
      {SetOSKindBefore2000, items::tdmOSKind, 1},            {SetOSKind2000OrLater, items::tdmOSKind, 2},
      {SetBatchInstOff, items::tdmBatchInst, 0},             {SetBatchInstOn, items::tdmBatchInst, 1},
      {SetPrintLogOff, items::tdmPrintLog, 0},               {SetPrintLogOn, items::tdmPrintLog, 1},
      {SetBiDirectOff, items::tdmBiDirect, 0},               {SetBiDirectOn, items::tdmBiDirect, 1},
      {SetNoPermissionOff, items::tdmNoPermission, 0},       {SetNoPermissionOn, items::tdmNoPermission, 1},
      {SetPresentUIModeOff, items::tdmPresentUIMode, 0},     {SetPresentUIModeOn, items::tdmPresentUIMode, 1},
      {SetBidiSupportOff, items::tdmBidiSupport, 0},         {SetBidiSupportOn, items::tdmBidiSupport, 1},
      {SetServerClientModeOff, items::tdmServerClientMode, 0}, {SetServerClientModeOn, items::tdmServerClientMode, 1},
      {SetUserCodeFIXOff, items::tdmUserCodeFIX, 0},         {SetUserCodeFIXOn, items::tdmUserCodeFIX, 1},
      {SetUserCodeGetOff, items::tdmUserCodeGet, 0},         {SetUserCodeGetOn, items::tdmUserCodeGet, 1},
      {SetVXInstalledOff, items::tdmVXInstalled, 0},         {SetVXInstalledOn, items::tdmVXInstalled, 1},
      {SetPropertyTypeDocument, items::tdmPropertyType, 0},  {SetPropertyTypePrinter, items::tdmPropertyType, 1},
      {SetUserCodeDLLOff, items::tdmUserCodeDLL, 0},         {SetUserCodeDLLOn, items::tdmUserCodeDLL, 1},
      {SetPLInstalledOff, items::tdmPLInstalled, 0},         {SetPLInstalledOn, items::tdmPLInstalled, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // The byte follows from the item number: tdmOSKind is two above tdmPLInstalled and so lies at
    // 1220.
    uint8_t& byte = context->devmode[1218 + (c.item - items::tdmPLInstalled)];
    // Many wrappers store 0 and the working DEVMODE starts as zeros. Without this fill, a wrapper
    // that did nothing would pass those cases.
    byte = 0xEE;
    c.wrapper(context);
    EXPECT_EQ(byte, c.value);
  }
}

TEST_F(DevmodeLayoutTest, ContextAccessorsWithoutABufferDoNothing) {
  DriverContext* context = Context();
  ASSERT_NE(context, nullptr);
  uint8_t* buffer = context->devmode;
  // Takes the buffer away while keeping its address, to imitate a context that has no working
  // DEVMODE yet. It must be put back before the context is destroyed.
  context->devmode = nullptr;
  SetTSE(context, 1);
  // Without a buffer a getter answers 0, so a caller cannot tell a missing DEVMODE from a stored
  // 0.
  EXPECT_EQ(GetTSE(context), 0);
  EXPECT_EQ(GetPrivatePart(context), nullptr);
  context->devmode = buffer;
  SetTSE(nullptr, 1);
  EXPECT_EQ(GetAdmin(nullptr), 0);
  EXPECT_EQ(GetDevmodeTSE(nullptr), 0);
  SetDevmodeTSE(nullptr, 1);
  // Byte 1233 is the tdmTSE field. It is still zero, so none of the calls above reached the
  // detached buffer.
  EXPECT_EQ(buffer[1233], 0);
}

// ---------------------------------------------------------------- other fields

TEST_F(DevmodeLayoutTest, DirectFieldAccessorsWriteTheirBytesOnly) {
  // Each setter changes exactly its field's bytes, little-endian, and its
  // getter reads them back.
  const struct {
    const char* name;
    // Lambdas without captures convert to plain function pointers. They give setters and getters
    // with different parameter widths one common signature.
    void (*set)(DEVMODEW*);
    uint32_t (*get)(const DEVMODEW*);
    uint32_t position;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"FrontFunc", [](DEVMODEW* d) { SetDevmodeFrontFunc(d, 0x11223344); },
       [](const DEVMODEW* d) -> uint32_t { return GetDevmodeFrontFunc(d); }, 852, {0x44, 0x33, 0x22, 0x11}},
      {"QualityFunc", [](DEVMODEW* d) { SetDevmodeQualityFunc(d, 0xA55A); },
       [](const DEVMODEW* d) -> uint32_t { return GetDevmodeQualityFunc(d); }, 576, {0x5A, 0xA5}},
      {"Hidden2Func", [](DEVMODEW* d) { SetDevmodeHidden2Func(d, 0x8001); },
       [](const DEVMODEW* d) -> uint32_t { return GetDevmodeHidden2Func(d); }, 896, {0x01, 0x80, 0, 0}},
      {"LockPrnMethod", [](DEVMODEW* d) { SetDevmodeLockPrnMethod(d, 3); },
       [](const DEVMODEW* d) -> uint32_t { return GetDevmodeLockPrnMethod(d); }, 1178, {3}},
      {"HFFuncSelect", [](DEVMODEW* d) { SetDevmodeHFFuncSelect(d, 0x0F); },
       [](const DEVMODEW* d) -> uint32_t { return GetDevmodeHFFuncSelect(d); }, 462, {0x0F}},
      {"HFDatePosi", [](DEVMODEW* d) { SetDevmodeHFDatePosi(d, 2); },
       [](const DEVMODEW* d) -> uint32_t { return GetDevmodeHFDatePosi(d); }, 463, {2}},
      {"HFDateForm", [](DEVMODEW* d) { SetDevmodeHFDateForm(d, 3); },
       [](const DEVMODEW* d) -> uint32_t { return GetDevmodeHFDateForm(d); }, 464, {3}},
      {"HFPageForm", [](DEVMODEW* d) { SetDevmodeHFPageForm(d, 4); },
       [](const DEVMODEW* d) -> uint32_t { return GetDevmodeHFPageForm(d); }, 466, {4}},
      {"HFStrPosi", [](DEVMODEW* d) { SetDevmodeHFStrPosi(d, 5); },
       [](const DEVMODEW* d) -> uint32_t { return GetDevmodeHFStrPosi(d); }, 467, {5}},
      {"HFStrForm", [](DEVMODEW* d) { SetDevmodeHFStrForm(d, 6); },
       [](const DEVMODEW* d) -> uint32_t { return GetDevmodeHFStrForm(d); }, 468, {6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(buffer_.begin(), buffer_.end(), 0);
    c.set(Dm());
    std::vector<uint8_t> expected(buffer_.size(), 0);
    std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + c.position);
    // The whole buffer is compared, so a setter that writes wider than its field fails as well as
    // one that writes to the wrong place.
    EXPECT_EQ(buffer_, expected);
    std::vector<uint8_t> word = c.bytes;
    // Short fields are padded with zeros to four bytes so that one read serves all widths: 5A A5
    // becomes 5A A5 00 00 and reads as 0xA55A.
    word.resize(4, 0);
    EXPECT_EQ(c.get(Dm()), le::Read32(word.data()));
  }
}

TEST_F(DevmodeLayoutTest, BitWordsAndSignedFields) {
  // The 16-bit setter of tdmHidden2Func clears bits 16-31.
  le::Write32(At(896), 0xFFFFFFFF);
  // The field is set to all ones beforehand; a setter that stored only the low half would leave
  // 0xFFFF0080.
  SetDevmodeHidden2Func(Dm(), 0x0080);
  EXPECT_EQ(GetDevmodeHidden2Func(Dm()), 0x80u);

  // Job notification bits: one flag bit each, the rest of the word kept.
  le::Write32(At(1020), 0xF0000003);
  // The argument is masked with the flag's own bit, not taken as true or false. The error flag is
  // bit 1, so the argument 1 has that bit clear and turns 0xF0000003 into 0xF0000001. The
  // completion flag is bit 0, so the argument 2 clears it in the next step.
  SetDevmodeSelectJobErr(Dm(), 1);
  EXPECT_EQ(GetDevmodeSupportFunc2(Dm()), 0xF0000001u);
  SetDevmodeSelectJobComplete(Dm(), 2);
  EXPECT_EQ(GetDevmodeSupportFunc2(Dm()), 0xF0000000u);
  SetDevmodeSelectJobErr(Dm(), 0xFFFFFFFF);
  SetDevmodeSelectJobComplete(Dm(), 0xFFFFFFFF);
  EXPECT_EQ(GetDevmodeSupportFunc2(Dm()), 0xF0000003u);

  // dmColor reads signed; the machine-type and N-up bytes as stored.
  le::Write16(At(92), 0xFFFE);
  // The stored word 0xFFFE is 65534 when unsigned; the expected -2 shows that the sign is carried
  // into the result.
  EXPECT_EQ(GetDevmodeColor(Dm()), -2);
  *At(810) = 0x03;
  *At(446) = 11;
  EXPECT_EQ(GetDevmodeMachineType(Dm()), 0x03);
  EXPECT_EQ(GetDevmodeNupPostKind(Dm()), 11);
}

TEST_F(DevmodeLayoutTest, HeaderFooterStringIsExactly33Bytes) {
  std::fill(buffer_.begin(), buffer_.end(), 0xCC);
  // A long text: 33 bytes kept, no terminator, the font name after it intact.
  const std::string long_text(40, 'x');
  SetDevmodeHFString(Dm(), long_text.c_str());
  // The length is given explicitly because a full field has no terminating zero to stop at.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(At(469)), 33), std::string(33, 'x'));
  EXPECT_EQ(*At(468), 0xCC);
  EXPECT_EQ(*At(502), 0xCC);
  // A short text is zero-padded over the 33 bytes.
  SetDevmodeHFString(Dm(), "Page");
  std::vector<uint8_t> field(At(469), At(469) + 33);
  std::vector<uint8_t> expected = {'P', 'a', 'g', 'e'};
  expected.resize(33, 0);
  EXPECT_EQ(field, expected);
  EXPECT_EQ(*At(502), 0xCC);
  // The getter copies the 33 bytes, no more.
  char out[40];
  std::memset(out, 0x77, sizeof(out));
  // The caller's array must hold at least 33 bytes, and no terminator is added behind them: a full
  // field comes out as an unterminated text.
  GetDevmodeHFString(Dm(), out);
  EXPECT_EQ(std::memcmp(out, expected.data(), 33), 0);
  EXPECT_EQ(out[33], 0x77);
}

// ---------------------------------------------------------------- length checks

TEST_F(DevmodeLayoutTest, LengthChecksMeasureUpToTheFirstZero) {
  const struct {
    const char* name;
    int32_t (*check)(const DEVMODEW*);
    uint32_t position;
    size_t limit;
  } fields[] = {
      {"IniFileName", IsIniFileNameLengthValid, 228, 16},
      {"CdcVerStr", IsCdcVerStrLengthValid, 244, 16},
      {"QPJLVerStr", IsQPJLVerStrLengthValid, 260, 16},
      {"TrackID", IsTrackIDLengthValid, 1040, 21},
      {"CopyProtectFontName", IsCopyProtectFontNameLengthValid, 975, 32},
      {"HFFontName", IsHFFontNameLengthValid, 502, 32},
      {"HFString", IsHFStringLengthValid, 469, 33},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.name);
    // The lengths sit on both sides of the limit. A text that fills its field exactly is still
    // valid, provided that the next byte is zero; for the track ID that is 21 bytes from 1040 and
    // a zero at 1061.
    struct Case {
      size_t length;  // non-zero bytes from the field's start, then a zero
      int32_t valid;
    } cases[] = {{0, 1}, {f.limit - 1, 1}, {f.limit, 1}, {f.limit + 1, 0}, {f.limit + 20, 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.length);
      // The longer cases write past their field into its neighbours, so the DEVMODE is rebuilt for
      // each length.
      MakeCurrent();
      std::memset(At(f.position), 'a', c.length);
      *At(f.position + static_cast<uint32_t>(c.length)) = 0;
      EXPECT_EQ(f.check(Dm()), c.valid);
      // The overall test has to reach the same verdict, which shows that it includes this field's
      // length check.
      EXPECT_EQ(IsDevmodeValid(Dm()), c.valid);
    }
    // A field without a terminator is measured through what follows, up to
    // the scratch limit (31 or 63 bytes).
    MakeCurrent();
    std::memset(At(f.position), 'a', 80);
    EXPECT_EQ(f.check(Dm()), 0);
    EXPECT_EQ(f.check(nullptr), 0);
  }

  // A full header/footer string runs into a non-empty font name after it.
  MakeCurrent();
  // The string fills 469 to 501 and byte 502 is zero, so the measured length is 33. With "Arial"
  // at 502 it becomes 38, although the string itself has not changed: the verdict depends on the
  // field behind it.
  std::memset(At(469), 's', 33);
  EXPECT_EQ(IsHFStringLengthValid(Dm()), 1);
  Put(502, "Arial");
  EXPECT_EQ(IsHFStringLengthValid(Dm()), 0);
}

// ---------------------------------------------------------------- validity and outcome

TEST_F(DevmodeLayoutTest, ValidityTestsAndTheOutcomeForADevmodeHandedIn) {
  // Each row changes a DEVMODE that is otherwise current and lists the result of the four tests
  // and the outcome. The tests are separate: an overlong ini name is invalid yet still current, so
  // one result cannot stand in for another.
  struct Case {
    const char* name;
    void (*change)(uint8_t* dm);
    // In these rows the outcome is 2 whenever the DEVMODE is invalid or not of the model's size.
    // Otherwise the version decides: 334 and the later ones give 0, 333 and 300 give 1, and 234
    // and 0 give 2.
    int32_t valid, current, of_model, of_model_size, outcome;
  };
  const Case cases[] = {
      {"fresh", [](uint8_t*) {}, 1, 1, 1, 1, 0},
      {"version 333", [](uint8_t* d) { le::Write32(d + 357, 333); }, 1, 0, 1, 1, 1},
      {"version 300", [](uint8_t* d) { le::Write32(d + 357, 300); }, 1, 0, 1, 1, 1},
      {"version 335", [](uint8_t* d) { le::Write32(d + 357, 335); }, 1, 0, 1, 1, 0},
      {"version 401", [](uint8_t* d) { le::Write32(d + 357, 401); }, 1, 0, 1, 1, 0},
      {"version 234", [](uint8_t* d) { le::Write32(d + 357, 234); }, 1, 0, 1, 1, 2},
      {"version 0", [](uint8_t* d) { le::Write32(d + 357, 0); }, 1, 0, 1, 1, 2},
      {"machine 124", [](uint8_t* d) { d[368] = 124; }, 1, 0, 0, 0, 2},
      {"machine 124, version 333", [](uint8_t* d) { d[368] = 124; le::Write32(d + 357, 333); }, 1, 0, 0, 0, 2},
      {"driver type 0", [](uint8_t* d) { d[811] = 0; }, 1, 0, 0, 0, 2},
      {"driver type 2", [](uint8_t* d) { d[811] = 2; }, 1, 0, 0, 0, 2},
      {"tag priw", [](uint8_t* d) { d[352] = 'w'; }, 1, 0, 0, 0, 2},
      // A private header stating another size is never taken, whatever its
      // version: kept, it would go out as a DEVMODE that is not current.
      {"size 1024", [](uint8_t* d) { le::Write32(d + 353, 1024); }, 1, 0, 1, 0, 2},
      {"size 1024, version 333", [](uint8_t* d) { le::Write32(d + 353, 1024); le::Write32(d + 357, 333); },
       1, 0, 1, 0, 2},
      // A full ini name is measured on into the version text after it.
      {"ini name of 16 bytes then zero", [](uint8_t* d) { std::memset(d + 228, 'n', 16); std::memset(d + 244, 0, 16); },
       1, 1, 1, 1, 0},
      {"ini name of 16 bytes running into \"01.00\"", [](uint8_t* d) { std::memset(d + 228, 'n', 16); }, 0, 1, 1, 1,
       2},
      {"track id of 22 bytes", [](uint8_t* d) { std::memset(d + 1040, 't', 22); }, 0, 1, 1, 1, 2},
      {"planted section start", [](uint8_t* d) { le::Write16(d + 363, 0xFFFF); }, 0, 0, 1, 1, 2},
      {"signature missing", [](uint8_t* d) { std::memset(d + 220, 0, 4); }, 1, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting afresh keeps each row to its own change; a version or text left by the row before
    // would alter the results.
    MakeCurrent();
    c.change(buffer_.data());
    EXPECT_EQ(IsDevmodeValid(Dm()), c.valid);
    EXPECT_EQ(IsDevmodeCurrent(Dm()), c.current);
    EXPECT_EQ(IsDevmodeOfModel(Dm()), c.of_model);
    EXPECT_EQ(IsDevmodeOfModelSize(Dm()), c.of_model_size);
    EXPECT_EQ(ClassifyIncomingDevmode(Dm()), c.outcome);
  }

  // A null DEVMODE fails all four tests and is classified like one whose private part cannot be
  // kept.
  EXPECT_EQ(IsDevmodeValid(nullptr), 0);
  EXPECT_EQ(IsDevmodeCurrent(nullptr), 0);
  EXPECT_EQ(IsDevmodeOfModel(nullptr), 0);
  EXPECT_EQ(IsDevmodeOfModelSize(nullptr), 0);
  EXPECT_EQ(ClassifyIncomingDevmode(nullptr), kPrivatePartReplace);
  // A DEVMODE of zeros is of no model.
  std::fill(buffer_.begin(), buffer_.end(), 0);
  // The zeroed private header has no tag, machine code 0 and driver type 0, where this model
  // expects "priv", 123 and 1.
  EXPECT_EQ(ClassifyIncomingDevmode(Dm()), kPrivatePartReplace);
}

// The first argument is the model's type and the second the byte found in the DEVMODE. Models of
// type 0 and 1 accept only their own value in these cases, while types 2 and 255 accept bytes that
// differ from them, such as 7 for type 2.
TEST_F(DevmodeLayoutTest, DriverTypeRule) {
  const struct {
    uint8_t model, byte;
    int32_t accepted;
  } cases[] = {{0, 0, 1}, {0, 1, 0}, {1, 1, 1}, {1, 0, 0}, {1, 2, 0}, {2, 0, 1}, {2, 7, 1}, {255, 1, 1}};
  for (const auto& c : cases) {
    // The braces turn the bytes into int, since a stream would print a uint8_t as a character.
    EXPECT_EQ(IsDriverTypeAccepted(c.model, c.byte), c.accepted) << int{c.model} << " " << int{c.byte};
  }
  // Type 1 falls under the strict rule, which is why driver types 0 and 2 are refused in the table
  // of the test before. The other values are the ones that MakeCurrent stores.
  EXPECT_EQ(GetModelDriverType(), 1);
  EXPECT_EQ(GetModelMachineId(), 123);
  EXPECT_EQ(GetModelPrivateVersion(), 334u);
  EXPECT_EQ(Le(GetModelPrivateTag(), 4), (std::vector<uint8_t>{'p', 'r', 'i', 'v'}));
}

}  // namespace
