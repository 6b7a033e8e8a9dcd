// Status records from the caller: the input chooses the API version a
// handle negotiates, then a run of sets and reads, each with its status id,
// mode, record version and record bytes (or no record). A refused set must
// leave the handle's DEVMODE, work section and chapter table as they were
// and the changed-status bitmap all zero; a refused read must leave the
// caller's record untouched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/chapters.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/frame/api_handles.h"
#include "code64/exclude/frame/api_tables.h"
#include "code64/exclude/records/status_tables.h"
#include "model_printer.h"
#include "platform/win32.h"

namespace {

constexpr char kPrinter[] = "Fuzz Printer";
constexpr size_t kMostSteps = 8;

// Reads the input front to back; past its end every read answers 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  void Bytes(uint8_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) out[i] = Byte();
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

bool Prepare() {
  SetDriverDllKind(DriverDllKind::kConstraint);
  HANDLE printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("status_record", u"Fuzz Printer");
  if (printer == nullptr) return false;
  WCHAR root[MAX_PATH] = {};
  if (GetDataRootFolderByHandle(root, MAX_PATH, printer) == 0) return false;
  CreateDirectoryW(root, nullptr);
  // The package's driver ini gives the installed API version.
  return tqdx::testkit::InstallModelDescription(u"tqdxcfg2.ini", tqdx::testkit::ModelDataPath("ini/tqdxcfg2.ini"));
}

// What a refused set must leave exactly as it was.
std::vector<uint8_t> CaptureSetState(DriverContext* context) {
  std::vector<uint8_t> state;
  const uint8_t* devmode = GetContextDevmode(context);
  if (devmode != nullptr) state.insert(state.end(), devmode, devmode + GetDevmodeSize());
  const uint8_t* work = GetWorkSection(context);
  if (work != nullptr) state.insert(state.end(), work, work + GetWorkSectionSize());
  const auto* chapters = reinterpret_cast<const uint8_t*>(GetChapterTable(context));
  if (chapters != nullptr) state.insert(state.end(), chapters, chapters + kChapterTableRecords * sizeof(ChapterRecord));
  return state;
}

// A status id: mostly one of the table's, sometimes any id up to 511.
int32_t ChooseId(uint16_t word) {
  if ((word & 0x8000) != 0) return static_cast<int32_t>(word & 0x1FF);
  return tqdxdrv::StatusIdTable[word % tqdxdrv::StatusIdTable.size()].id;
}

// The bytes a caller allocates for a record of `version`: that version's
// size. Version 0 stands for version 1 in a set and for the newest in a
// read; a version newer than the status's newest is at least as large as
// the newest; a read of a version the tables give no size (status 56's
// version 1) is served as the next one. A status without a record, or a
// version without a size, gets the version field alone.
size_t CallerRecordSize(int32_t id, uint32_t version, bool read) {
  const uint32_t newest = tqdxdrv::NewestRecordVersion(id);
  if (newest == 0) return sizeof(uint32_t);
  uint32_t claimed = version;
  if (claimed == 0) claimed = read ? newest : 1;
  if (claimed > newest) claimed = newest;
  uint32_t size = tqdxdrv::StatusRecordSize(id, claimed);
  if (size == 0 && read && claimed < newest) size = tqdxdrv::StatusRecordSize(id, claimed + 1);
  return std::max<size_t>(size, sizeof(uint32_t));
}

void RunStep(DriverApiHandle handle, Input& input) {
  const uint8_t op = input.Byte();
  const int32_t id = ChooseId(input.Word());
  const auto mode = static_cast<int8_t>(input.Byte());
  const uint8_t version_byte = input.Byte();
  const uint32_t version = version_byte == 0xFF ? 0xFFFFFFFFu : version_byte % 8;
  const bool read = (op & 0x1) != 0;
  // The caller's record is exactly as large as the record version it
  // claims, so that a read or write past that version's size is found.
  const size_t size = CallerRecordSize(id, version, read);
  std::vector<uint8_t> record(size);
  input.Bytes(record.data(), size);
  std::memcpy(record.data(), &version, sizeof version);
  void* record_arg = (op & 0x2) != 0 ? nullptr : record.data();
  DriverContext* context = FindApiHandleContext(handle);
  if (context == nullptr) std::abort();

  if (!read) {
    const std::vector<uint8_t> before = CaptureSetState(context);
    std::vector<uint8_t> changed(kWideBitmapBytes);
    const int32_t answer = ApiSetStatus(handle, id, record_arg, changed.data(), mode);
    if (answer == -1) {
      // The rollback holds.
      if (CaptureSetState(context) != before) std::abort();
      for (uint8_t byte : changed) {
        if (byte != 0) std::abort();
      }
    }
  } else {
    const std::vector<uint8_t> before = record;
    const int32_t answer = ApiGetStatus(handle, id, record_arg, version);
    if (answer == -1 && record != before) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  if (!ready) return 0;
  Input input(data, size);
  // Versions from -2 to 23: below, at and above the installed 21.
  const int32_t api_version = static_cast<int32_t>(input.Byte() % 26) - 2;
  const DriverApiHandle handle = ApiEnable(kPrinter);
  if (handle == 0) return 0;
  const struct {
    uint32_t size;
    int32_t version;
  } version_record{8, api_version};
  ApiInit(handle, &version_record);
  for (size_t step = 0; step < kMostSteps && !input.empty(); ++step) RunStep(handle, input);
  ApiDisable(handle);
  return 0;
}
