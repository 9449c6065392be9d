// The disc and system image libraries (libudfread, wimlib) are loaded at run time rather than
// linked: a machine without them still runs, with that kind of image switched off. The
// accessors bind each library once per process and hand out its table of entry points.
#pragma once

#include <udfread/blockinput.h>
#include <udfread/udfread.h>
#include <wimlib.h>

#include <wx/dynlib.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>

namespace tsl {

struct UdfreadApi {
  decltype(&::udfread_init) udfread_init = nullptr;
  decltype(&::udfread_open) udfread_open = nullptr;
  decltype(&::udfread_close) udfread_close = nullptr;
  decltype(&::udfread_get_volume_id) udfread_get_volume_id = nullptr;
  decltype(&::udfread_opendir) udfread_opendir = nullptr;
  decltype(&::udfread_readdir) udfread_readdir = nullptr;
  decltype(&::udfread_closedir) udfread_closedir = nullptr;
  decltype(&::udfread_file_open) udfread_file_open = nullptr;
  decltype(&::udfread_file_openat) udfread_file_openat = nullptr;
  decltype(&::udfread_file_size) udfread_file_size = nullptr;
  decltype(&::udfread_file_close) udfread_file_close = nullptr;
  decltype(&::udfread_file_read) udfread_file_read = nullptr;
  // Optional: images nested in other archives, and reading a range in place.
  decltype(&::udfread_open_input) udfread_open_input = nullptr;
  decltype(&::udfread_file_seek) udfread_file_seek = nullptr;
};

// The reader callbacks a wimlib that can read from a caller's stream takes.
struct WimReaderFunctions {
  size_t (*read)(void* context, void* buffer, size_t count, std::uint64_t offset);
  std::uint64_t (*size)(void* context);
};

using WimReadPathDataCallback = int (*)(const void* data, size_t size, void* context);
using WimReadPathDataFn = int (*)(WIMStruct* wim, int image, const wimlib_tchar* path,
                                  WimReadPathDataCallback callback, void* context,
                                  std::uint64_t* size);
using WimReadPathDataRangeFn = int (*)(WIMStruct* wim, int image, const wimlib_tchar* path,
                                       std::uint64_t offset, std::uint64_t count, void* buffer,
                                       std::uint64_t* bytesRead);
using WimOpenFromReaderFn = int (*)(const WimReaderFunctions* functions, void* context,
                                    int openFlags, WIMStruct** wim);

struct WimlibApi {
  decltype(&::wimlib_global_init) wimlib_global_init = nullptr;
  decltype(&::wimlib_open_wim) wimlib_open_wim = nullptr;
  decltype(&::wimlib_free) wimlib_free = nullptr;
  decltype(&::wimlib_get_wim_info) wimlib_get_wim_info = nullptr;
  decltype(&::wimlib_get_image_name) wimlib_get_image_name = nullptr;
  decltype(&::wimlib_iterate_dir_tree) wimlib_iterate_dir_tree = nullptr;
  decltype(&::wimlib_extract_paths) wimlib_extract_paths = nullptr;
  decltype(&::wimlib_get_error_string) wimlib_get_error_string = nullptr;
  // Optional, the first two only as a pair: in-place reads, and WIMs inside other archives.
  WimReadPathDataFn wimlib_read_path_data = nullptr;
  WimReadPathDataRangeFn wimlib_read_path_data_range = nullptr;
  WimOpenFromReaderFn wimlib_open_wim_from_reader = nullptr;
  // Optional: lets the reader bound the library's allocations.
  decltype(&::wimlib_set_memory_allocator) wimlib_set_memory_allocator = nullptr;
};

// The bound tables, or null when that kind of image is off for this process. The first call
// binds; every later call gives the same answer.
const UdfreadApi* udfreadApi();
const WimlibApi* wimlibApi();

// Loads fileName into library: exactly the file the environment variable names when it is
// set and not empty, else the first that loads of the places beside the program and then the
// system's own search.
bool loadRuntimeLibrary(wxDynamicLibrary& library, const wxString& fileName,
                        const wxString& variable);

// Looks the entry point up into slot (null when missing); true when found.
template <typename Fn>
bool bindEntryPoint(const wxDynamicLibrary& library, Fn& slot, const char* name) {
  slot = reinterpret_cast<Fn>(wxDynamicLibrary::RawGetSymbol(library.GetLibHandle(), name));
  return slot != nullptr;
}

}  // namespace tsl
