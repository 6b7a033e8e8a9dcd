// The wrapper every export and hook of the driver DLLs is entered through,
// so that no exception leaves a DLL: memory running out inside (a
// container's allocation) fails the call with ERROR_NOT_ENOUGH_MEMORY, any
// other exception with ERROR_INVALID_PARAMETER. The failure answer is null
// for pointers, else `kFailure` (0, FALSE, or the entry point's own error
// value).
#pragma once

#include <new>
#include <stdexcept>
#include <type_traits>

#include "platform/win32.h"

template <auto Function, auto kFailure = 0>
struct Guarded;

template <typename Result, typename... Args, Result (*Function)(Args...), auto kFailure>
struct Guarded<Function, kFailure> {
  static Result Call(Args... args) noexcept {
    try {
      return Function(args...);
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (const std::length_error&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
      SetLastError(ERROR_INVALID_PARAMETER);
    }
    if constexpr (std::is_pointer_v<Result>) {
      return nullptr;
    } else if constexpr (!std::is_void_v<Result>) {
      return static_cast<Result>(kFailure);
    }
  }
};
