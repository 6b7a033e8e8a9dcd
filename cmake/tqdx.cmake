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
