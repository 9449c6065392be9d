# The memory allocator of the Release program and the benchmarks: jemalloc, configured by
# src/app/entry/jemalloc_config.cpp. Sanitizer builds keep the C library's allocator, which
# the sanitizers replace with their own.
#
# Link tsl_allocator into executables only: the configuration is a symbol the allocator looks
# for in the program, so it must be compiled into the executable itself.
option(TSL_JEMALLOC "Link the program and the benchmarks with jemalloc" ON)
add_library(tsl_allocator INTERFACE)
if(TSL_JEMALLOC AND NOT TSL_SANITIZE)
  pkg_check_modules(JEMALLOC IMPORTED_TARGET jemalloc)
  if(JEMALLOC_FOUND)
    target_sources(tsl_allocator INTERFACE ${PROJECT_SOURCE_DIR}/src/app/entry/jemalloc_config.cpp)
    target_link_libraries(tsl_allocator INTERFACE PkgConfig::JEMALLOC)
  else()
    message(STATUS "jemalloc not found: the C library's allocator is used")
  endif()
endif()
