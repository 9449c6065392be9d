# Every third-party library the program uses, found once and exposed as imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)

set(wxWidgets_CONFIG_OPTIONS --toolkit=gtk3)
# The web view is left out of the toolkit's libraries every window links: it brings WebKit and
# some ninety more libraries, whose loading and relocation every start would pay. Only the file
# view's library (src/preview) links tsl_wx_webview or WebKit; the include_layers test fails
# when another does.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS stc html core base)
# Every target compiles with the GUI build's flags (mixing the base-only flags, which set
# wxUSE_GUI=0, with GUI headers in one program breaks); libraries below the windows link
# only the base library.
add_library(tsl_wx_base INTERFACE)
add_library(tsl_wx INTERFACE)
execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --toolkit=gtk3 --libs base
                OUTPUT_VARIABLE _wx_base_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(_wx_base_libs UNIX_COMMAND "${_wx_base_libs}")
foreach(_t tsl_wx_base tsl_wx)
  target_include_directories(${_t} SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${_t} INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(${_t} INTERFACE ${wxWidgets_CXX_FLAGS})
endforeach()
target_link_libraries(tsl_wx_base INTERFACE ${_wx_base_libs})
target_link_libraries(tsl_wx INTERFACE ${wxWidgets_LIBRARIES})
execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --toolkit=gtk3 --libs webview
                OUTPUT_VARIABLE _wx_webview_libs OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _wx_webview_result)
if(NOT _wx_webview_result EQUAL 0 OR NOT _wx_webview_libs MATCHES "webview")
  message(FATAL_ERROR "the toolkit's web view library is missing (scripts/install-deps installs it)")
endif()
separate_arguments(_wx_webview_libs UNIX_COMMAND "${_wx_webview_libs}")
add_library(tsl_wx_webview INTERFACE)
target_link_libraries(tsl_wx_webview INTERFACE tsl_wx ${_wx_webview_libs})

pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
# DNS service discovery of the network's computers (libsmbclient, being GPL, is loaded at run
# time instead: src/platform/smb_client.cpp).
pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.0)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
# TIFF read row by row into the box it is shown in (the toolkit's reader takes it whole).
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(MD4C REQUIRED IMPORTED_TARGET md4c md4c-html)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)

# The test and benchmark frameworks come with the test tools (scripts/install-deps --tests):
# building only the program needs neither.
if(TSL_TESTS)
  find_package(GTest REQUIRED)
endif()
find_package(benchmark QUIET)
