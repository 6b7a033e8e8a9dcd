// A device answering the bidirectional manager's item calls from a script
// kept in the process, for tests and fuzz targets of the code that turns
// the device's answers into settings. The table it fills calls plain
// functions that answer from the one scripted device alive at the time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "code64/common/store/bidi_api.h"
#include "platform/win32.h"

namespace tqdx::testkit {

// One item's answer. A size request (no buffer) fills in `needed`; a get
// with a buffer copies at most the buffer's size of `data` and answers
// `result`, or, when `result` is kCountCopied, the number of 32-bit entries
// copied (1 for fewer than four bytes, 0 for none), and leaves the last
// error `get_error` when that is not 0. Class items: a size request answers
// `size_result` and then sets the last error `size_error` when that is not
// 0.
struct FakeBidiAnswer {
  static constexpr int32_t kCountCopied = INT32_MIN;
  uint32_t needed = 0;
  std::vector<uint8_t> data;
  int32_t result = kCountCopied;
  int32_t size_result = 0;
  DWORD size_error = ERROR_ACCESS_DENIED;
  DWORD get_error = 0;
};

class FakeBidiDevice {
 public:
  FakeBidiDevice() {
    current_ = this;
    table_.open_class_query = &OpenClassQuery;
    table_.get_item = &GetItem;
    table_.get_class_item = &GetClassItem;
  }
  ~FakeBidiDevice() {
    if (current_ == this) current_ = nullptr;
  }
  FakeBidiDevice(const FakeBidiDevice&) = delete;
  FakeBidiDevice& operator=(const FakeBidiDevice&) = delete;

  // A list of 32-bit entries, named and delivered whole.
  FakeBidiDevice& List(uint32_t code, const std::vector<uint32_t>& entries) {
    items_[code] = ListAnswer(entries);
    return *this;
  }
  FakeBidiDevice& ClassList(uint32_t code, const std::vector<uint32_t>& entries) {
    class_items_[code] = ListAnswer(entries);
    return *this;
  }
  // Bytes, named and delivered whole; the get answers 1.
  FakeBidiDevice& Bytes(uint32_t code, const std::vector<uint8_t>& bytes) {
    items_[code] = FakeBidiAnswer{static_cast<uint32_t>(bytes.size()), bytes, 1};
    return *this;
  }
  FakeBidiDevice& ClassBytes(uint32_t code, const std::vector<uint8_t>& bytes) {
    class_items_[code] = FakeBidiAnswer{static_cast<uint32_t>(bytes.size()), bytes, 1};
    return *this;
  }
  FakeBidiDevice& Item(uint32_t code, FakeBidiAnswer answer) {
    items_[code] = std::move(answer);
    return *this;
  }
  FakeBidiDevice& ClassItem(uint32_t code, FakeBidiAnswer answer) {
    class_items_[code] = std::move(answer);
    return *this;
  }
  // The class query answers 0 with this last error (with ERROR_SEM_IS_SET
  // it still hands out the query).
  void FailClassQuery(DWORD error) {
    class_query_opens_ = false;
    class_query_error_ = error;
  }

  const BidiApiTable* table() const { return &table_; }
  // The handles the driver is expected to pass back.
  HANDLE connection() const { return const_cast<FakeBidiDevice*>(this); }
  HANDLE query() const { return reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(this) + 1); }

  // Item codes asked, in order: the item gets, and the class-item gets.
  const std::vector<uint32_t>& asked() const { return asked_; }
  const std::vector<uint32_t>& asked_class() const { return asked_class_; }
  bool WasAsked(uint32_t code) const { return std::count(asked_.begin(), asked_.end(), code) != 0; }
  bool WasClassAsked(uint32_t code) const { return std::count(asked_class_.begin(), asked_class_.end(), code) != 0; }
  // Calls that came with a handle this device never gave out.
  int wrong_handles() const { return wrong_handles_; }

 private:
  static FakeBidiAnswer ListAnswer(const std::vector<uint32_t>& entries) {
    FakeBidiAnswer answer;
    answer.needed = static_cast<uint32_t>(entries.size() * 4);
    answer.data.resize(entries.size() * 4);
    for (size_t i = 0; i < entries.size(); ++i) {
      for (int b = 0; b < 4; ++b) answer.data[4 * i + b] = static_cast<uint8_t>(entries[i] >> (8 * b));
    }
    return answer;
  }

  static int32_t Answer(const std::map<uint32_t, FakeBidiAnswer>& items, uint32_t code, void* buffer, uint32_t size,
                        uint32_t* needed, bool class_item) {
    const auto found = items.find(code);
    if (found == items.end()) {
      if (needed != nullptr) *needed = 0;
      return 0;
    }
    const FakeBidiAnswer& answer = found->second;
    if (needed != nullptr) *needed = answer.needed;
    if (buffer == nullptr || size == 0) {
      if (!class_item) return 0;
      if (answer.size_error != 0) SetLastError(answer.size_error);
      return answer.size_result;
    }
    const size_t copied = std::min<size_t>(size, answer.data.size());
    if (copied != 0) std::memcpy(buffer, answer.data.data(), copied);
    if (answer.get_error != 0) SetLastError(answer.get_error);
    if (answer.result != FakeBidiAnswer::kCountCopied) return answer.result;
    if (copied >= 4) return static_cast<int32_t>(copied / 4);
    return copied != 0 ? 1 : 0;
  }

  static int32_t OpenClassQuery(HANDLE connection, HANDLE* class_query, uint16_t class_id, uint32_t /*one*/) {
    FakeBidiDevice* device = current_;
    if (device == nullptr) return 0;
    if (connection != device->connection() || class_id != kBidiItemClass) ++device->wrong_handles_;
    // A query that is already open (ERROR_SEM_IS_SET) is handed out too.
    if (device->class_query_opens_ || device->class_query_error_ == ERROR_SEM_IS_SET) {
      *class_query = device->ClassQuery();
    }
    if (!device->class_query_opens_) {
      SetLastError(device->class_query_error_);
      return 0;
    }
    return 1;
  }
  static int32_t GetItem(HANDLE query, uint32_t code, void* buffer, uint32_t size, uint32_t* needed) {
    FakeBidiDevice* device = current_;
    if (device == nullptr) return 0;
    if (query != device->query()) ++device->wrong_handles_;
    device->asked_.push_back(code);
    return Answer(device->items_, code, buffer, size, needed, false);
  }
  static int32_t GetClassItem(HANDLE class_query, uint16_t class_id, uint32_t code, void* buffer, uint32_t size,
                              uint32_t* needed) {
    FakeBidiDevice* device = current_;
    if (device == nullptr) return 0;
    if (class_query != device->ClassQuery() || class_id != kBidiItemClass) ++device->wrong_handles_;
    device->asked_class_.push_back(code);
    return Answer(device->class_items_, code, buffer, size, needed, true);
  }
  HANDLE ClassQuery() const { return reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(this) + 2); }

  static inline FakeBidiDevice* current_ = nullptr;

  BidiApiTable table_{};
  std::map<uint32_t, FakeBidiAnswer> items_;
  std::map<uint32_t, FakeBidiAnswer> class_items_;
  bool class_query_opens_ = true;
  DWORD class_query_error_ = 0;
  std::vector<uint32_t> asked_;
  std::vector<uint32_t> asked_class_;
  int wrong_handles_ = 0;
};

}  // namespace tqdx::testkit
