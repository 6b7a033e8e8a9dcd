# Helpers shared by the driver's targets.

# A driver DLL: a shared library with hidden symbols whose only exports are
# the names it marks with TQDX_EXPORT.
function(tqdx_add_driver_dll name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    PREFIX "")
  target_link_libraries(${name} PRIVATE tqdxcommon tqdxplatform)
  # Template instances of the standard library keep default visibility; those
  # coming from the static libraries must not become exports of the DLL.
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  if(NOT TQDX_SANITIZE)
    # Sanitizer runtimes resolve at load time; otherwise every symbol must bind.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# A stand-in outside DLL (plug-ins, output library, resource DLLs).
function(tqdx_add_standin_module name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    PREFIX "")
  target_link_libraries(${name} PRIVATE tqdxplatform)
  set_property(GLOBAL APPEND PROPERTY TQDX_STANDIN_MODULES ${name})
endfunction()

# Precompiled headers for the targets with many sources: parsing the standard
# library (and GoogleTest in the test programs) was most of each compile, and
# the test command builds every source three times on a cold cache.
option(TQDX_PRECOMPILE_HEADERS "Precompile the standard headers of the larger targets" ON)
set(TQDX_PRECOMPILED_STD_HEADERS
  <algorithm> <array> <cstddef> <cstdint> <cstdio> <cstring> <functional> <map> <memory> <mutex>
  <optional> <set> <span> <string> <string_view> <unordered_map> <utility> <vector>)

# Precompiles the standard headers (and any further system headers given)
# for the target's C++ sources.
function(tqdx_precompile_headers target)
  if(TQDX_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${TQDX_PRECOMPILED_STD_HEADERS} ${ARGN})
  endif()
endfunction()
