#include "platform/kernel/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/base/value_file.h"
#include "platform/kernel/kernel.h"
#include "platform/security/security_internal.h"

namespace standin {
namespace {

using Clock = std::chrono::steady_clock;

using security::DescriptorParts;

// Returned by Windows when a mutex is acquired recursively too often.
constexpr DWORD kErrorTooManyPosts = 298;
constexpr DWORD kRegBinary = 3;
// The value of a named mutex's security file that holds its descriptor.
constexpr char16_t kDescriptorValue[] = u"Descriptor";

// Longest lock-file stem; longer encoded names are shortened with a hash so
// the file name stays within the host's 255-byte limit.
constexpr size_t kMaxStem = 160;

// The lock file's first byte: set while an owner holds the mutex. An owner
// that finds it set when it takes the lock knows the previous owner ended
// without releasing.
constexpr char kOwnedMarker = '1';
constexpr char kFreeMarker = '0';

int OpenStateFile(const std::string& path) { return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666); }

bool FlockRetry(int fd, int operation) {
  while (flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::string LockFileStem(std::u16string_view name) {
  std::string stem = EncodeName(name);
  if (stem.size() <= kMaxStem) return stem;
  uint64_t hash = 1469598103934665603ull;  // FNV-1a over the UTF-16 units
  for (char16_t c : name) {
    hash = (hash ^ static_cast<uint64_t>(c)) * 1099511628211ull;
  }
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(hash));
  stem.resize(kMaxStem);
  // Never end in the middle of a percent escape.
  size_t percent = stem.rfind('%');
  if (percent != std::string::npos && percent + 3 > stem.size()) stem.resize(percent);
  return stem + suffix;
}

class MutexState;

// The mutexes the current thread owns, so that a thread that ends while
// owning one abandons it as Windows does.
struct OwnedMutexes {
  std::vector<std::weak_ptr<MutexState>> states;
  ~OwnedMutexes();
};
thread_local OwnedMutexes t_owned;

// One mutex of the process: every handle to it (all handles of one name in
// this process) shares this state. For a named mutex, the process holds the
// name's lock file exclusively while one of its threads owns the mutex and
// a shared lock on the name's presence file while the state lives, which
// lets other processes see that the name is open.
class MutexState : public std::enable_shared_from_this<MutexState> {
 public:
  MutexState(std::string key, int lock_fd, int presence_fd, DescriptorParts descriptor)
      : key_(std::move(key)), lock_fd_(lock_fd), presence_fd_(presence_fd), descriptor_(std::move(descriptor)) {}
  ~MutexState();
  MutexState(const MutexState&) = delete;
  MutexState& operator=(const MutexState&) = delete;

  DWORD Acquire(DWORD milliseconds);
  bool Release();
  // Ends the current owner's hold without a release (owner thread ended).
  void AbandonIfOwnedBy(std::thread::id thread);
  const DescriptorParts& descriptor() const { return descriptor_; }

 private:
  enum class FileLockResult { kHeld, kTimeout, kFailed };
  FileLockResult LockFile(bool infinite, Clock::time_point deadline);
  void WriteMarker(char marker);
  bool ReadMarkerOwned();
  void DropOwnershipLocked(bool abandoned);

  const std::string key_;  // lock-file path; empty for an unnamed mutex
  const int lock_fd_;
  const int presence_fd_;
  const DescriptorParts descriptor_;  // given at creation, never changed
  std::mutex m_;
  std::condition_variable cv_;
  bool owned_ = false;
  bool acquiring_ = false;  // a thread is taking the lock file
  bool abandoned_ = false;  // unnamed mutex: the last owner ended holding it
  std::thread::id owner_;
  uint32_t recursion_ = 0;
};

// Named mutexes of the process by lock-file path (which includes the machine
// root, so two roots never share an object).
struct NamedTable {
  std::mutex m;
  std::unordered_map<std::string, std::weak_ptr<MutexState>> states;
};

NamedTable& Named() {
  static auto* table = new NamedTable();
  return *table;
}

OwnedMutexes::~OwnedMutexes() {
  const auto me = std::this_thread::get_id();
  auto states = std::move(this->states);
  for (auto& weak : states) {
    if (auto state = weak.lock()) state->AbandonIfOwnedBy(me);
  }
}

void Track(const std::shared_ptr<MutexState>& state) { t_owned.states.push_back(state); }

void Untrack(const MutexState* state) {
  auto& states = t_owned.states;
  states.erase(std::remove_if(states.begin(), states.end(),
                              [state](const std::weak_ptr<MutexState>& weak) {
                                auto locked = weak.lock();
                                return !locked || locked.get() == state;
                              }),
               states.end());
}

MutexState::~MutexState() {
  // The last handle of the process is gone. A thread that still owns the
  // mutex loses it as an abandonment: the marker stays set and the lock file
  // is released for the next owner.
  // The table lock keeps a concurrent open of the name from probing the
  // presence file while this state still holds it.
  std::unique_lock<std::mutex> lock;
  if (!key_.empty()) lock = std::unique_lock(Named().m);
  if (lock_fd_ >= 0) close(lock_fd_);
  if (presence_fd_ >= 0) close(presence_fd_);
  if (!key_.empty()) {
    auto& states = Named().states;
    auto it = states.find(key_);
    if (it != states.end() && it->second.expired()) states.erase(it);
  }
}

void MutexState::WriteMarker(char marker) {
  while (pwrite(lock_fd_, &marker, 1, 0) < 0 && errno == EINTR) {
  }
}

bool MutexState::ReadMarkerOwned() {
  char marker = 0;
  ssize_t n;
  while ((n = pread(lock_fd_, &marker, 1, 0)) < 0 && errno == EINTR) {
  }
  return n == 1 && marker == kOwnedMarker;
}

MutexState::FileLockResult MutexState::LockFile(bool infinite, Clock::time_point deadline) {
  if (infinite) return FlockRetry(lock_fd_, LOCK_EX) ? FileLockResult::kHeld : FileLockResult::kFailed;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) return FileLockResult::kHeld;
    if (errno != EWOULDBLOCK && errno != EINTR) return FileLockResult::kFailed;
    const auto now = Clock::now();
    if (now >= deadline) return FileLockResult::kTimeout;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
}

DWORD MutexState::Acquire(DWORD milliseconds) {
  const auto me = std::this_thread::get_id();
  const bool infinite = milliseconds == INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : milliseconds);

  std::unique_lock lock(m_);
  if (owned_ && owner_ == me) {
    if (recursion_ >= 0x7FFFFFFF) {
      SetLastError(kErrorTooManyPosts);
      return WAIT_FAILED;
    }
    ++recursion_;
    return WAIT_OBJECT_0;
  }
  auto free = [this] { return !owned_ && !acquiring_; };
  if (infinite) {
    cv_.wait(lock, free);
  } else if (!cv_.wait_until(lock, deadline, free)) {
    return WAIT_TIMEOUT;
  }

  bool abandoned = false;
  if (lock_fd_ >= 0) {
    // Other processes compete for the lock file; threads of this process
    // wait on the condition variable meanwhile.
    acquiring_ = true;
    lock.unlock();
    FileLockResult result = LockFile(infinite, deadline);
    if (result == FileLockResult::kHeld) {
      abandoned = ReadMarkerOwned();
      WriteMarker(kOwnedMarker);
    }
    lock.lock();
    acquiring_ = false;
    if (result != FileLockResult::kHeld) {
      cv_.notify_all();
      if (result == FileLockResult::kTimeout) return WAIT_TIMEOUT;
      SetLastError(ERROR_ACCESS_DENIED);
      return WAIT_FAILED;
    }
  } else {
    abandoned = abandoned_;
    abandoned_ = false;
  }
  owned_ = true;
  owner_ = me;
  recursion_ = 1;
  Track(shared_from_this());
  return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

void MutexState::DropOwnershipLocked(bool abandoned) {
  if (lock_fd_ >= 0) {
    if (!abandoned) WriteMarker(kFreeMarker);
    FlockRetry(lock_fd_, LOCK_UN);
  } else {
    abandoned_ = abandoned;
  }
  owned_ = false;
  owner_ = {};
  recursion_ = 0;
  cv_.notify_all();
}

bool MutexState::Release() {
  {
    std::lock_guard lock(m_);
    if (!owned_ || owner_ != std::this_thread::get_id()) return false;
    if (--recursion_ > 0) return true;
    DropOwnershipLocked(false);
  }
  Untrack(this);
  return true;
}

void MutexState::AbandonIfOwnedBy(std::thread::id thread) {
  std::lock_guard lock(m_);
  if (owned_ && owner_ == thread) DropOwnershipLocked(true);
}

class MutexObject : public WaitableObject, public security::SecuredObject {
 public:
  explicit MutexObject(std::shared_ptr<MutexState> state) : state_(std::move(state)) {}
  DWORD Wait(DWORD milliseconds) override {
    std::shared_ptr<MutexState> state = state_;
    return state->Acquire(milliseconds);
  }
  bool Release() { return state_->Release(); }
  DescriptorParts Security() const override { return state_->descriptor(); }

 private:
  std::shared_ptr<MutexState> state_;
};

HANDLE MakeHandle(std::shared_ptr<MutexState> state) {
  auto object = std::unique_ptr<MutexObject>(new (std::nothrow) MutexObject(std::move(state)));
  if (!object) return nullptr;
  return RegisterHandle(std::move(object));
}

enum class OpenMode { kCreate, kOpenExisting };

// The descriptor of a named mutex lives beside its lock file, written by the
// process that creates the object and read by every other that opens it.
void SaveDescriptor(const std::string& path, const DescriptorParts& descriptor) {
  constexpr SECURITY_INFORMATION kAllParts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  const security::Bytes bytes = security::WriteSelfRelative(descriptor, kAllParts);
  ValueMap values;
  values.Set(kDescriptorValue, kRegBinary, bytes.data(), bytes.size());
  SaveValueFile(path, values);
}

// A missing or damaged record gives a descriptor without parts.
DescriptorParts LoadDescriptor(const std::string& path) {
  const ValueMap values = LoadValueFile(path);
  const StoredValue* value = values.Find(kDescriptorValue);
  DescriptorParts parts;
  if (value == nullptr || value->type != kRegBinary ||
      !security::ReadStoredDescriptor(value->data.data(), value->data.size(), parts)) {
    return DescriptorParts{};
  }
  return parts;
}

// Finds or creates the process state of a named mutex. *existed tells
// whether the object was already open in this or another process; a new
// object keeps `descriptor`.
std::shared_ptr<MutexState> NamedState(std::u16string_view name, OpenMode mode, const DescriptorParts& descriptor,
                                       bool* existed, DWORD* error) {
  const std::string folder = StateFolder("objects/mutex");
  const std::string stem = folder + "/" + LockFileStem(name);
  const std::string key = stem + ".lock";
  const std::string presence_path = stem + ".open";
  const std::string security_path = stem + ".security";

  auto& table = Named();
  std::lock_guard lock(table.m);
  if (auto it = table.states.find(key); it != table.states.end()) {
    if (auto state = it->second.lock()) {
      *existed = true;
      return state;
    }
  }

  // Another process has the name open while it holds a shared lock on the
  // presence file, so an exclusive probe that succeeds means nobody has.
  int presence_fd = -1;
  if (mode == OpenMode::kCreate) {
    presence_fd = OpenStateFile(presence_path);
  } else {
    presence_fd = open(presence_path.c_str(), O_RDWR | O_CLOEXEC);
    if (presence_fd < 0) {
      *error = ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
  }
  if (presence_fd < 0) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  bool fresh = flock(presence_fd, LOCK_EX | LOCK_NB) == 0;
  if (fresh && mode == OpenMode::kOpenExisting) {
    close(presence_fd);
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  int lock_fd = OpenStateFile(key);
  if (lock_fd < 0) {
    close(presence_fd);
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  if (fresh) {
    // A new object: a marker left by an earlier generation of the name
    // belongs to an object that no longer exists, and so does its
    // descriptor. The new one is written before the presence lock is
    // shared, so whoever opens the object next reads it.
    char marker = kFreeMarker;
    while (pwrite(lock_fd, &marker, 1, 0) < 0 && errno == EINTR) {
    }
    SaveDescriptor(security_path, descriptor);
  }
  // Converts the probe into the shared presence lock, or joins the holders.
  if (!FlockRetry(presence_fd, LOCK_SH)) {
    close(presence_fd);
    close(lock_fd);
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  std::shared_ptr<MutexState> state(new (std::nothrow) MutexState(
      key, lock_fd, presence_fd, fresh ? descriptor : LoadDescriptor(security_path)));
  if (!state) {
    close(presence_fd);
    close(lock_fd);
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  table.states[key] = state;
  *existed = !fresh;
  return state;
}

bool ValidName(std::u16string_view name, DWORD* error) {
  if (name.size() > MAX_PATH) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  return true;
}

// Critical sections.
struct CriticalSectionImpl {
  std::recursive_mutex m;
  std::atomic<std::thread::id> owner{};
  uint32_t depth = 0;  // touched only by the owner
};

constexpr ULONG_PTR kSectionCheck = 0x5EC7C0DE5EC7C0DEull;

CriticalSectionImpl* SectionOf(LPCRITICAL_SECTION section) {
  if (section == nullptr || section->internal == nullptr) return nullptr;
  if (section->check != (reinterpret_cast<ULONG_PTR>(section->internal) ^ kSectionCheck)) return nullptr;
  return static_cast<CriticalSectionImpl*>(section->internal);
}

}  // namespace
}  // namespace standin

using standin::MutexObject;
using standin::MutexState;

extern "C" {

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name) {
  const std::u16string_view name_view = standin::WideView(name);
  DWORD error = ERROR_SUCCESS;
  if (!standin::ValidName(name_view, &error)) {
    SetLastError(error);
    return nullptr;
  }
  // The descriptor a new mutex keeps: the caller's, else an object's default.
  standin::security::DescriptorParts descriptor;
  if (attributes != nullptr && attributes->lpSecurityDescriptor != nullptr) {
    if (!standin::security::ReadDescriptor(attributes->lpSecurityDescriptor, descriptor, nullptr)) {
      SetLastError(ERROR_INVALID_SECURITY_DESCR);
      return nullptr;
    }
  } else {
    descriptor = standin::security::DefaultObjectDescriptor(standin::security::CallerIdentity(), MUTEX_ALL_ACCESS);
  }
  std::shared_ptr<MutexState> state;
  bool existed = false;
  if (name_view.empty()) {
    state.reset(new (std::nothrow) MutexState(std::string(), -1, -1, std::move(descriptor)));
    if (!state) error = ERROR_NOT_ENOUGH_MEMORY;
  } else {
    state = standin::NamedState(name_view, standin::OpenMode::kCreate, descriptor, &existed, &error);
  }
  if (!state) {
    SetLastError(error);
    return nullptr;
  }
  if (initial_owner && !existed) state->Acquire(INFINITE);
  HANDLE handle = standin::MakeHandle(state);
  if (handle == nullptr) {
    if (initial_owner && !existed) state->Release();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenMutexW(DWORD /*access*/, BOOL /*inherit*/, LPCWSTR name) {
  const std::u16string_view name_view = standin::WideView(name);
  DWORD error = ERROR_SUCCESS;
  if (name_view.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!standin::ValidName(name_view, &error)) {
    SetLastError(error);
    return nullptr;
  }
  bool existed = false;
  auto state = standin::NamedState(name_view, standin::OpenMode::kOpenExisting, {}, &existed, &error);
  if (!state) {
    SetLastError(error);
    return nullptr;
  }
  HANDLE handle = standin::MakeHandle(std::move(state));
  if (handle == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto* object = standin::LookupHandle<MutexObject>(mutex);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!object->Release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto* object = standin::LookupHandle<standin::WaitableObject>(handle);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->Wait(milliseconds);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD /*spin_count*/) {
  if (section == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* impl = new (std::nothrow) standin::CriticalSectionImpl();
  *section = CRITICAL_SECTION{};
  if (impl == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  section->internal = impl;
  section->check = reinterpret_cast<ULONG_PTR>(impl) ^ standin::kSectionCheck;
  return TRUE;
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) { InitializeCriticalSectionAndSpinCount(section, 0); }

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  auto* impl = standin::SectionOf(section);
  if (impl == nullptr) return;
  impl->m.lock();
  impl->owner.store(std::this_thread::get_id());
  ++impl->depth;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  auto* impl = standin::SectionOf(section);
  if (impl == nullptr || !impl->m.try_lock()) return FALSE;
  impl->owner.store(std::this_thread::get_id());
  ++impl->depth;
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  auto* impl = standin::SectionOf(section);
  if (impl == nullptr || impl->owner.load() != std::this_thread::get_id()) return;
  if (--impl->depth == 0) impl->owner.store(std::thread::id{});
  impl->m.unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  auto* impl = standin::SectionOf(section);
  if (impl == nullptr) return;
  delete impl;
  *section = CRITICAL_SECTION{};
}

}  // extern "C"
