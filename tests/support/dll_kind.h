// Runs a test as one of the three driver DLLs: the settings library's shared
// code branches on the kind, and the kind is process-wide, so every test that
// changes it puts the earlier kind back.
#pragma once

#include "code64/common/core/module_state.h"

namespace tqdx::test {

class ScopedDllKind {
 public:
  explicit ScopedDllKind(DriverDllKind kind) : saved_(GetDriverDllKind()) { SetDriverDllKind(kind); }
  ~ScopedDllKind() { SetDriverDllKind(saved_); }
  ScopedDllKind(const ScopedDllKind&) = delete;
  ScopedDllKind& operator=(const ScopedDllKind&) = delete;

 private:
  DriverDllKind saved_;
};

}  // namespace tqdx::test
