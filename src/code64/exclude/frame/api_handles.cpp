#include "code64/exclude/frame/api_handles.h"

#include <limits>
#include <map>
#include <mutex>
#include <new>

namespace {

std::mutex g_lock;
std::map<DriverApiHandle, DriverContext*> g_handles;
DriverApiHandle g_last_handle = 0;

}  // namespace

DriverApiHandle RegisterApiHandle(DriverContext* context) {
  if (context == nullptr) return 0;
  std::lock_guard guard(g_lock);
  if (g_handles.size() >= std::numeric_limits<DriverApiHandle>::max()) return 0;
  DriverApiHandle candidate = g_last_handle;
  do {
    candidate = candidate == std::numeric_limits<DriverApiHandle>::max() ? 1 : candidate + 1;
  } while (g_handles.contains(candidate));
  try {
    g_handles.emplace(candidate, context);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  g_last_handle = candidate;
  return candidate;
}

DriverContext* FindApiHandleContext(DriverApiHandle handle) {
  if (handle == 0) return nullptr;
  std::lock_guard guard(g_lock);
  const auto found = g_handles.find(handle);
  return found != g_handles.end() ? found->second : nullptr;
}

DriverApiHandle FindApiHandleOfContext(const DriverContext* context) {
  if (context == nullptr) return 0;
  std::lock_guard guard(g_lock);
  for (const auto& [handle, owner] : g_handles) {
    if (owner == context) return handle;
  }
  return 0;
}

DriverContext* UnregisterApiHandle(DriverApiHandle handle) {
  if (handle == 0) return nullptr;
  std::lock_guard guard(g_lock);
  const auto found = g_handles.find(handle);
  if (found == g_handles.end()) return nullptr;
  DriverContext* context = found->second;
  g_handles.erase(found);
  return context;
}

size_t CountApiHandles() {
  std::lock_guard guard(g_lock);
  return g_handles.size();
}
