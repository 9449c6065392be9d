# TSL_CHECK_INCLUDES: every C++ source of the libraries compiles on its own, without the
# precompiled header and outside any batch, so that a source that compiles only through what
# the precompiled header or an earlier source of its batch would bring in fails the build. The
# libraries are then built that way (cmake/TslLibrary.cmake): compiling each source alone costs
# less than a second pass over every source that only checks it, on top of the batches.
# scripts/test turns it on. The test programs are left out: their files read the test
# frameworks' headers, which made the check three times as long, and a test file that fails
# alone breaks no build of the program.
option(TSL_CHECK_INCLUDES "Check that every source compiles on its own, without the precompiled header" OFF)
if(TSL_CHECK_INCLUDES)
  add_custom_target(tsl_check_includes)
endif()

# Makes target part of the check: building tsl_check_includes compiles its sources.
function(tsl_check_includes target)
  if(TSL_CHECK_INCLUDES)
    add_dependencies(tsl_check_includes ${target})
  endif()
endfunction()
