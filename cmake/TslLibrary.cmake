# tsl_library(name [BASE] [WORKER] DEPS ... [PCH]): a subsystem library made of every .cpp in its
# folder; BASE for the libraries below the windows, which link only the toolkit's base library;
# WORKER for those whose code runs on worker threads, which read no process-wide preference and
# make no window (tests/support/check-toolkit-boundary and check-job-preferences read both
# words from the call, so a new library is held to them the day it is declared). A folder
# nested in a subsystem's folder is a library of its own, named after its path: src/formats/media
# is tsl_formats_media (tests/support/check-include-layers relies on the name).
# Globbing keeps parallel work on one subsystem from colliding in its CMakeLists.
# Unless TSL_CHECK_INCLUDES is on (below), every library uses the one precompiled header of
# tsl_pch, or of tsl_pch_base for the BASE libraries (the PCH keyword is still accepted):
# nearly every source reaches wx through the core headers, and parsing them once instead of once
# per source shortens a cold build on few cores. All libraries compile with the same flags, so
# one header serves them all; one per library cost over 200 MB of disk each in a sanitizer build.
# C sources are left out.
#
# With TSL_CHECK_INCLUDES each library's sources are compiled one by one, without the
# precompiled header, so that each is seen to compile on its own (cmake/CheckIncludes.cmake);
# the precompiled headers are then not made.
include(${CMAKE_CURRENT_LIST_DIR}/CheckIncludes.cmake)

# TSL_SHARED_LIBS builds the subsystem libraries as shared objects, for the test build: over a
# hundred test programs then share one copy of each library instead of carrying their own.
option(TSL_SHARED_LIBS "Build the subsystem libraries as shared libraries" OFF)
if(TSL_SHARED_LIBS)
  set(_tsl_library_type SHARED)
else()
  set(_tsl_library_type STATIC)
endif()
# Position-independent code in every build: the web module takes static copies of whatever
# libraries its pages need, and a loadable module can hold only such code (a thread-local
# variable compiled for the program alone cannot be linked into it). One precompiled header
# then also serves every target, which it does only when all compile with the same code model.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(NOT TSL_CHECK_INCLUDES)
add_library(tsl_pch STATIC ${PROJECT_SOURCE_DIR}/src/pch/pch_anchor.cpp)
target_link_libraries(tsl_pch PRIVATE tsl_wx fmt::fmt)
target_include_directories(tsl_pch PRIVATE ${PROJECT_SOURCE_DIR}/src)
# The headers are named as the include path finds them, not by their full paths, so that the
# headers made from them are the same in every clone and come from the compiler cache.
target_precompile_headers(tsl_pch PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:\"pch/wx_pch.h\">")
# The libraries below the windows (BASE) link only the toolkit's base library, so they get a
# header of their own: the windows headers' inline code, once compiled into an object, needs
# the windows library to link.
add_library(tsl_pch_base STATIC ${PROJECT_SOURCE_DIR}/src/pch/pch_anchor.cpp)
target_link_libraries(tsl_pch_base PRIVATE tsl_wx_base fmt::fmt)
target_include_directories(tsl_pch_base PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_precompile_headers(tsl_pch_base PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:\"pch/base_pch.h\">")
endif()

# The shared build without the include check (TSL_CHECK_INCLUDES) compiles each library's
# sources in batches, one translation unit each: loading the precompiled header costs a source
# about as much as its own code, and a batch pays it once. The sources of a library therefore
# share one namespace scope: a helper or constant defined in two of them needs one name each,
# or one shared definition in a header.
option(TSL_LIBRARY_UNITY "Compile each library's sources in batches" ${TSL_SHARED_LIBS})

function(tsl_library name)
  cmake_parse_arguments(ARG "PCH;BASE;WORKER" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(_sources)
    add_library(${name} ${_tsl_library_type} ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(TSL_CHECK_INCLUDES)
      # One by one and without the precompiled header: the check of cmake/CheckIncludes.cmake.
    else()
      if(TSL_LIBRARY_UNITY)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
      endif()
      if(ARG_BASE)
        target_precompile_headers(${name} REUSE_FROM tsl_pch_base)
      else()
        target_precompile_headers(${name} REUSE_FROM tsl_pch)
      endif()
    endif()
    # A shared library must find every symbol it uses in what it links: a library below the
    # windows that reached for a windows symbol would otherwise link and fail only at run time.
    if(_tsl_library_type STREQUAL "SHARED")
      target_link_options(${name} PRIVATE LINKER:--no-undefined)
    endif()
    tsl_check_includes(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
