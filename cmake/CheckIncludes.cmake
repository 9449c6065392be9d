# TSL_CHECK_INCLUDES: every C++ source of the libraries is also compiled on its own, without
# the precompiled header and outside any batch, so that a source that compiles only through what
# the precompiled header or an earlier source of its batch brought in fails the build. The
# compiler only checks the source (-fsyntax-only): no code is made, and each check is redone
# only when the source or a header it reads changes. scripts/test turns it on. The test
# programs are left out: their files read the test frameworks' headers, which made the check
# three times as long, and a test file that fails alone breaks no build of the program.
option(TSL_CHECK_INCLUDES "Check that every source compiles on its own, without the precompiled header" OFF)
if(TSL_CHECK_INCLUDES)
  add_custom_target(tsl_check_includes)
endif()

# Checks the C++ sources of target, with the flags, include folders and definitions target
# compiles them with (those its link dependencies add included).
function(tsl_check_includes target)
  if(NOT TSL_CHECK_INCLUDES)
    return()
  endif()
  get_target_property(_sources ${target} SOURCES)
  list(FILTER _sources INCLUDE REGEX "\\.cpp$")
  if(NOT _sources)
    return()
  endif()
  set(_check ${target}_alone)
  add_library(${_check} OBJECT ${_sources})
  target_include_directories(${_check} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${_check} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  target_compile_options(${_check} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>
                         -fsyntax-only)
  set(_launcher ${PROJECT_SOURCE_DIR}/cmake/syntax-only ${CMAKE_CXX_COMPILER_LAUNCHER})
  set_target_properties(${_check} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON UNITY_BUILD OFF
                                             CXX_COMPILER_LAUNCHER "${_launcher}")
  add_dependencies(tsl_check_includes ${_check})
endfunction()
