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

# Unity builds for the targets with many sources: the target's sources are
# compiled in batches, each batch one translation unit that includes its
# sources in turn, so the precompiled header, the driver's own headers and
# the inline and template code they share are compiled once per batch
# instead of once per source. Names local to one source (anonymous
# namespaces, static functions) must then differ between the sources of a
# target; a source that cannot share a batch is marked
# SKIP_UNITY_BUILD_INCLUSION. Sources with options or definitions of their
# own are compiled alone anyway.
option(TQDX_UNITY_BUILD "Compile the larger targets' sources in batches" ON)
set(TQDX_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per translation unit of the unity builds")

# tqdx_unity_build(target [SKIP source...]): the SKIP sources (relative to the
# calling folder) are compiled alone.
function(tqdx_unity_build target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SKIP")
  if(TQDX_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TQDX_UNITY_BATCH_SIZE})
    list(TRANSFORM arg_SKIP PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    foreach(source IN LISTS arg_SKIP)
      if(NOT EXISTS ${source})
        message(FATAL_ERROR "tqdx_unity_build(${target}): no source ${source}")
      endif()
    endforeach()
    if(arg_SKIP)
      set_source_files_properties(${arg_SKIP} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
endfunction()
