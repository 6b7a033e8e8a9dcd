#include "code64/exclude/caps/all_caps_record.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "code64/exclude/caps/caps_lists.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/frame/api_state.h"
#include "code64/exclude/frame/api_tables.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/virtual_memory.h"

static_assert(tqdxdrv::kCapAll == kCapsCollectAll && tqdxdrv::kCapFreeAll == kCapsFreeAll);

namespace {

using tqdxdrv::AllCapsField;
using tqdxdrv::AllCapsRecord;
using tqdxdrv::CapsFieldKind;

constexpr uint32_t kEmulationsCap = 45;
// The stamp lists of an enabled watermark always hold their leading entry,
// so once capability 31 let them be asked an empty answer aborts.
constexpr uint32_t kWatermarkCap = 31;
// The last byte a record may occupy: its address must fit in 32 bits.
constexpr uintptr_t kRecordAddressLimit = 0xFFFFFFFFu;

// The records handed out and not yet freed.
struct LiveRecords {
  std::mutex mutex;
  std::unordered_set<const void*> records;
};

// The set goes with the DLL: a program that unloads it while holding a
// record can no longer free it through the DLL anyway.
LiveRecords& Live() {
  static LiveRecords live;
  return live;
}

AllCapsRecord* AllocateRecord() {
  MEM_ADDRESS_REQUIREMENTS window{nullptr, reinterpret_cast<PVOID>(kRecordAddressLimit), 0};
  MEM_EXTENDED_PARAMETER parameter{MemExtendedParameterAddressRequirements, &window};
  void* region = VirtualAlloc2(nullptr, nullptr, sizeof(AllCapsRecord), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE,
                               &parameter, 1);
  return static_cast<AllCapsRecord*>(region);  // zero-filled pages
}

void* PointerAt(AllCapsRecord* record, size_t offset) {
  void* pointer = nullptr;
  std::memcpy(&pointer, reinterpret_cast<const uint8_t*>(record) + offset, sizeof(pointer));
  return pointer;
}

void StoreI32(AllCapsRecord* record, size_t offset, int32_t value) {
  std::memcpy(reinterpret_cast<uint8_t*>(record) + offset, &value, sizeof(value));
}

void StorePointer(AllCapsRecord* record, size_t offset, void* pointer) {
  std::memcpy(reinterpret_cast<uint8_t*>(record) + offset, &pointer, sizeof(pointer));
}

// Frees the record's blocks (the bitmap and every list block) and the
// record itself; the caller has taken it out of the live set or never put
// it there.
void ReleaseRecord(AllCapsRecord* record) {
  GlobalFree(record->status_bitmap);
  for (const AllCapsField& field : tqdxdrv::kAllCapsFields) {
    if (field.kind == CapsFieldKind::kList) GlobalFree(PointerAt(record, field.block_offset));
  }
  VirtualFree(record, 0, MEM_RELEASE);
}

// One collection: what was asked so far and where the answers go.
class Collector {
 public:
  Collector(DriverApiHandle handle, CapsAsker ask, AllCapsRecord* record)
      : handle_(handle), ask_(ask), record_(record) {}

  // Reads the status-id bitmap into the record; false aborts.
  bool ReadBitmap() {
    const int32_t length = ask_(handle_, 0, nullptr);
    if (length <= 0) return false;
    auto* block = static_cast<uint8_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(length)));
    if (block == nullptr) return false;
    if (ask_(handle_, 0, block) < 1) {
      GlobalFree(block);
      return false;
    }
    record_->status_bitmap = block;
    bitmap_length_ = length;
    return true;
  }

  // Collects one field when its status and version allow it; false aborts.
  bool Collect(const AllCapsField& field, int32_t version) {
    if (version < field.version ||
        !TestIdBit(record_->status_bitmap, static_cast<size_t>(bitmap_length_), field.status)) {
      return true;
    }
    // A dependent field stays 0 while the capability it depends on
    // answered 0 (the record is zero-filled, so nothing is written).
    if (field.depends_on != 0 && AnswerOf(field.depends_on) == 0) return true;
    switch (field.kind) {
      case CapsFieldKind::kAnswer:
      case CapsFieldKind::kMagnitude: {
        // A magnitude asked without a buffer answers only its magnitude.
        const int32_t answer = ask_(handle_, field.capability, nullptr);
        Remember(field.capability, answer);
        StoreI32(record_, field.offset, answer);
        return true;
      }
      case CapsFieldKind::kShortPair:
      case CapsFieldKind::kLongPair: {
        uint8_t pair[8] = {};
        ask_(handle_, field.capability, pair);
        const size_t bytes = field.kind == CapsFieldKind::kShortPair ? 4 : 8;
        std::memcpy(reinterpret_cast<uint8_t*>(record_) + field.offset, pair, bytes);
        return true;
      }
      case CapsFieldKind::kList:
        return CollectList(field);
    }
    return false;
  }

 private:
  bool CollectList(const AllCapsField& field) {
    const int32_t count = ask_(handle_, field.capability, nullptr);
    if (count < 0) {
      // This model withholds its emulations (the capability answers -1
      // with its own error code): the fields stay 0 and collection goes on.
      return field.capability == kEmulationsCap && IsEmulationListWithheld();
    }
    if (count == 0) return field.depends_on != kWatermarkCap;
    const size_t bytes = static_cast<size_t>(count) * field.entry_width;
    void* block = GlobalAlloc(GPTR, bytes);
    if (block == nullptr) return false;
    const int32_t filled = ask_(handle_, field.capability, block);
    if (filled < 1) {
      GlobalFree(block);
      return false;
    }
    // The block holds `count` entries: a fill that claims more (a list that
    // grew between the two questions) is kept at the entries the block has.
    StoreI32(record_, field.offset, std::min(filled, count));
    StorePointer(record_, field.block_offset, block);
    return true;
  }

  bool IsEmulationListWithheld() {
    DriverContext* context = FindApiHandleContext(handle_);
    return context != nullptr && GetModelVariant(context) == 1;
  }

  // The scalar answers so far, for the fields that depend on one.
  void Remember(uint32_t capability, int32_t answer) {
    if (capability < std::size(answers_)) answers_[capability] = answer;
  }
  int32_t AnswerOf(uint32_t capability) const {
    return capability < std::size(answers_) ? answers_[capability] : 0;
  }

  DriverApiHandle handle_;
  CapsAsker ask_;
  AllCapsRecord* record_;
  int32_t bitmap_length_ = 0;
  int32_t answers_[283] = {};  // by capability id (1-282)
};

}  // namespace

AllCapsRecord* CollectAllCaps(DriverApiHandle handle, CapsAsker ask) {
  AllCapsRecord* record = AllocateRecord();
  if (record == nullptr) return nullptr;
  Collector collector(handle, ask, record);
  const int32_t version = GetActiveApiVersion();
  const size_t fields = version < 6 ? tqdxdrv::kAllCapsFieldsBelowVersion6 : std::size(tqdxdrv::kAllCapsFields);
  bool complete = collector.ReadBitmap();
  for (size_t i = 0; complete && i < fields; ++i) complete = collector.Collect(tqdxdrv::kAllCapsFields[i], version);
  if (!complete) {
    ReleaseRecord(record);
    SetApiLastError(handle, kApiErrorGeneralFailure);
    return nullptr;
  }
  LiveRecords& live = Live();
  std::lock_guard lock(live.mutex);
  live.records.insert(record);
  return record;
}

int32_t AllCapsRecordAnswer(const AllCapsRecord* record) {
  const auto address = reinterpret_cast<uintptr_t>(record);
  // The record was placed below 4 GB; the check keeps a wrong placement
  // from handing out a cut address.
  if (address > kRecordAddressLimit) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(address));
}

int32_t FreeAllCaps(void* record) {
  if (record == nullptr) return 1;
  {
    LiveRecords& live = Live();
    std::lock_guard lock(live.mutex);
    if (live.records.erase(record) == 0) return 0;
  }
  ReleaseRecord(static_cast<AllCapsRecord*>(record));
  return 1;
}

size_t CountLiveCapsRecords() {
  LiveRecords& live = Live();
  std::lock_guard lock(live.mutex);
  return live.records.size();
}
