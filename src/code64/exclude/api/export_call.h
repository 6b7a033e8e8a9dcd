// How the constraint DLL's API exports call into the driver: no exception
// leaves the DLL, an unexpected one answers the export's failure value.
// Unlike the hooks' wrapper (export_guard.h) it leaves the last error alone:
// these APIs report their errors through their own answers.
#pragma once

namespace exc_api {

template <typename Result, typename Call>
Result Guarded(Result failure, Call call) noexcept {
  try {
    return call();
  } catch (...) {
    return failure;
  }
}

}  // namespace exc_api
