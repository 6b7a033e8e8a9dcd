/*
 * Keeps the API's installed and active version and both id bitmaps in one record behind one mutex,
 * and gates the per-context last error by the active version. Readers copy values out under the
 * lock, so no caller holds a reference into the record. The mutex is not recursive, so code here
 * that already holds it must not call the public getters. The last error itself lies in the
 * context's session block, outside this lock.
 */
#include "code64/exclude/frame/api_state.h"

#include <algorithm>
#include <mutex>

#include "code64/common/core/api_session.h"

namespace {

constexpr int32_t kLastVersionWithoutErrors = 8;
constexpr int32_t kStartInstalledVersion = 21;
constexpr int32_t kStartActiveVersion = 3;
// A printer configured for this version or less also fixes the active one.
constexpr int32_t kLowestNegotiatedVersion = 3;

std::mutex g_lock;
ApiProcessState g_state{kStartInstalledVersion, kStartActiveVersion, {}, {}};

}  // namespace

ApiProcessState GetApiProcessState() {
  std::lock_guard guard(g_lock);
  return g_state;
}

int32_t GetInstalledApiVersion() {
  std::lock_guard guard(g_lock);
  return g_state.installed_version;
}

int32_t GetActiveApiVersion() {
  std::lock_guard guard(g_lock);
  return g_state.active_version;
}

void SetInstalledApiVersion(int32_t version) {
  std::lock_guard guard(g_lock);
  g_state.installed_version = version;
}

void SetActiveApiVersion(int32_t version) {
  std::lock_guard guard(g_lock);
  g_state.active_version = version;
}

void AdoptInstalledApiVersion(int32_t version) {
  std::lock_guard guard(g_lock);
  g_state.installed_version = version;
  if (version <= kLowestNegotiatedVersion) g_state.active_version = version;
}

int32_t NegotiateActiveApiVersion(int32_t requested) {
  std::lock_guard guard(g_lock);
  // With 21 installed, a request of 30 gives 21, 8 gives 8 and -5 gives 0.
  g_state.active_version = std::min(g_state.installed_version, std::max(requested, 0));
  return g_state.active_version;
}

void SetApiSupportBitmaps(const IdBitmap& caps, const IdBitmap& status) {
  std::lock_guard guard(g_lock);
  g_state.caps_supported = caps;
  g_state.status_supported = status;
}

bool IsIdInSupportedBitmap(ApiIdKind kind, int32_t id) {
  // Checked before the lock, since the answer does not depend on the state.
  if (id < 1 || id > kLastBitmapId) return false;
  std::lock_guard guard(g_lock);
  const IdBitmap& bitmap = kind == ApiIdKind::kCapability ? g_state.caps_supported : g_state.status_supported;
  return TestIdBit(bitmap.data(), bitmap.size(), id);
}

void ResetApiProcessState() {
  std::lock_guard guard(g_lock);
  g_state = ApiProcessState{kStartInstalledVersion, kStartActiveVersion, {}, {}};
}

int32_t SetContextApiLastError(DriverContext* context, int32_t code) {
  ApiSessionBlock* session = GetApiSession(context);
  // Errors are kept from version 9 on, so at the start-up version 3 nothing is stored until a
  // higher version becomes active.
  if (session == nullptr || GetActiveApiVersion() <= kLastVersionWithoutErrors) return 0;
  session->last_error = code;
  return 1;
}

int32_t GetContextApiLastError(DriverContext* context) {
  const ApiSessionBlock* session = GetApiSession(context);
  if (session == nullptr || GetActiveApiVersion() <= kLastVersionWithoutErrors) return -1;
  return session->last_error;
}
