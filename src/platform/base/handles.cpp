#include "platform/base/handles.h"

#include <mutex>
#include <unordered_map>

namespace standin {
namespace {

std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}

std::unordered_map<HANDLE, std::unique_ptr<KernelObject>>& Table() {
  static auto* table = new std::unordered_map<HANDLE, std::unique_ptr<KernelObject>>();
  return *table;
}

}  // namespace

KernelObject::~KernelObject() = default;

HANDLE RegisterHandle(std::unique_ptr<KernelObject> object) {
  if (!object) return nullptr;
  HANDLE handle = object.get();
  std::lock_guard lock(TableMutex());
  Table().emplace(handle, std::move(object));
  return handle;
}

KernelObject* LookupObject(HANDLE handle) {
  std::lock_guard lock(TableMutex());
  auto it = Table().find(handle);
  return it == Table().end() ? nullptr : it->second.get();
}

bool CloseObject(HANDLE handle) {
  std::unique_ptr<KernelObject> doomed;
  {
    std::lock_guard lock(TableMutex());
    auto it = Table().find(handle);
    if (it == Table().end()) return false;
    doomed = std::move(it->second);
    Table().erase(it);
  }
  return true;  // the object is destroyed outside the table lock
}

}  // namespace standin
