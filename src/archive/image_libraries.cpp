#include "archive/image_libraries.h"

#include "core/format.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace tsl {

namespace {

constexpr int kLoadFlags = wxDL_NOW | wxDL_VERBATIM | wxDL_QUIET;
constexpr char kUdfreadFile[] = "libudfread.so.0";
constexpr char kWimlibFile[] = "libwim.so.15";

// The folder holding the running program, "" when it cannot be told.
wxString executableDirectory() {
  std::array<char, PATH_MAX> buffer{};
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  return wxFileName(fromFileName(std::string(buffer.data(), static_cast<size_t>(length))))
      .GetPath();
}

// One entry point of a library's table: where it goes in the table and the name it is
// exported under.
template <typename Api>
struct EntryPoint {
  const char* name;
  bool (*bind)(const wxDynamicLibrary& library, Api& api, const char* name);
};

template <auto Slot, typename Api>
bool bindSlot(const wxDynamicLibrary& library, Api& api, const char* name) {
  return bindEntryPoint(library, api.*Slot, name);
}

template <typename>
struct SlotOwner;
template <typename Fn, typename Api>
struct SlotOwner<Fn Api::*> {
  using type = Api;
};

template <auto Slot>
constexpr EntryPoint<typename SlotOwner<decltype(Slot)>::type> entry(const char* name) {
  return {name, &bindSlot<Slot, typename SlotOwner<decltype(Slot)>::type>};
}

// How one image library is found and bound. Without every required entry point the library
// is of no use and is let go; optional ones are bound when present, and finish settles what
// depends on them (and initialises the library).
template <typename Api>
struct LibraryBinding {
  const char* label;
  const char* fileName;
  const char* variable;
  const char* withoutLibrary;  // what the user loses when the file is not found
  const char* kind;            // the kind of image switched off by an incomplete library
  std::span<const EntryPoint<Api>> required;
  std::span<const EntryPoint<Api>> optional;
  void (*finish)(Api& api);
};

template <typename Api>
Api* bindLibrary(wxDynamicLibrary& library, Api& api, const LibraryBinding<Api>& binding) {
  if (!loadRuntimeLibrary(library, binding.fileName, binding.variable)) {
    logDebug("{}: no {} found — {}", binding.label, binding.fileName, binding.withoutLibrary);
    return nullptr;
  }
  const bool complete = std::all_of(
      binding.required.begin(), binding.required.end(),
      [&](const EntryPoint<Api>& point) { return point.bind(library, api, point.name); });
  if (!complete) {
    logDebug("{}: loaded, but it is missing entry points we need — {} support off", binding.label,
             binding.kind);
    api = Api{};
    library.Unload();
    return nullptr;
  }
  for (const EntryPoint<Api>& point : binding.optional) point.bind(library, api, point.name);
  if (binding.finish != nullptr) binding.finish(api);
  return &api;
}

constexpr EntryPoint<UdfreadApi> kUdfreadRequired[] = {
    entry<&UdfreadApi::udfread_init>("udfread_init"),
    entry<&UdfreadApi::udfread_open>("udfread_open"),
    entry<&UdfreadApi::udfread_close>("udfread_close"),
    entry<&UdfreadApi::udfread_get_volume_id>("udfread_get_volume_id"),
    entry<&UdfreadApi::udfread_opendir>("udfread_opendir"),
    entry<&UdfreadApi::udfread_readdir>("udfread_readdir"),
    entry<&UdfreadApi::udfread_closedir>("udfread_closedir"),
    entry<&UdfreadApi::udfread_file_open>("udfread_file_open"),
    entry<&UdfreadApi::udfread_file_openat>("udfread_file_openat"),
    entry<&UdfreadApi::udfread_file_size>("udfread_file_size"),
    entry<&UdfreadApi::udfread_file_close>("udfread_file_close"),
    entry<&UdfreadApi::udfread_file_read>("udfread_file_read"),
};
constexpr EntryPoint<UdfreadApi> kUdfreadOptional[] = {
    entry<&UdfreadApi::udfread_open_input>("udfread_open_input"),
    entry<&UdfreadApi::udfread_file_seek>("udfread_file_seek"),
};

constexpr EntryPoint<WimlibApi> kWimlibRequired[] = {
    entry<&WimlibApi::wimlib_global_init>("wimlib_global_init"),
    entry<&WimlibApi::wimlib_open_wim>("wimlib_open_wim"),
    entry<&WimlibApi::wimlib_free>("wimlib_free"),
    entry<&WimlibApi::wimlib_get_wim_info>("wimlib_get_wim_info"),
    entry<&WimlibApi::wimlib_get_image_name>("wimlib_get_image_name"),
    entry<&WimlibApi::wimlib_iterate_dir_tree>("wimlib_iterate_dir_tree"),
    entry<&WimlibApi::wimlib_extract_paths>("wimlib_extract_paths"),
    entry<&WimlibApi::wimlib_get_error_string>("wimlib_get_error_string"),
};
constexpr EntryPoint<WimlibApi> kWimlibOptional[] = {
    entry<&WimlibApi::wimlib_read_path_data>("wimlib_read_path_data"),
    entry<&WimlibApi::wimlib_read_path_data_range>("wimlib_read_path_data_range"),
    entry<&WimlibApi::wimlib_open_wim_from_reader>("wimlib_open_wim_from_reader"),
    entry<&WimlibApi::wimlib_set_memory_allocator>("wimlib_set_memory_allocator"),
};

// A WIM header may claim any size for its XML data and tables, and wimlib allocates what the
// header claims before it reads: an allocation of this bound or more fails the open (as out of
// memory) instead of reserving a gigabyte or more for a file of a few hundred bytes. The
// largest real allocation, an image's metadata, stays far below it.
constexpr size_t kWimlibAllocationLimit = size_t{1} << 30;

void* boundedMalloc(size_t size) {
  return size >= kWimlibAllocationLimit ? nullptr : std::malloc(size);
}

void* boundedRealloc(void* block, size_t size) {
  return size >= kWimlibAllocationLimit ? nullptr : std::realloc(block, size);
}

// The two in-place read entry points are used only as a pair.
void finishWimlib(WimlibApi& api) {
  if (api.wimlib_read_path_data == nullptr || api.wimlib_read_path_data_range == nullptr) {
    api.wimlib_read_path_data = nullptr;
    api.wimlib_read_path_data_range = nullptr;
    logDebug(
        "wimlib: no in-place read entry points — members will be extracted to a temporary file");
  }
  if (api.wimlib_open_wim_from_reader == nullptr)
    logDebug("wimlib: no reader entry point — a WIM inside another container cannot be opened");
  if (api.wimlib_set_memory_allocator != nullptr)
    api.wimlib_set_memory_allocator(boundedMalloc, std::free, boundedRealloc);
  api.wimlib_global_init(WIMLIB_INIT_FLAG_DONT_ACQUIRE_PRIVILEGES);
}

constexpr LibraryBinding<UdfreadApi> kUdfreadBinding{
    "libudfread",
    kUdfreadFile,
    "TSLN_UDFREAD_PATH",
    ".iso images will show their ISO 9660 side only",
    "UDF",
    kUdfreadRequired,
    kUdfreadOptional,
    nullptr};
constexpr LibraryBinding<WimlibApi> kWimlibBinding{
    "wimlib", kWimlibFile,     "TSLN_WIMLIB_PATH", ".wim and .esd files will not open",
    "WIM",    kWimlibRequired, kWimlibOptional,    &finishWimlib};

}  // namespace

bool loadRuntimeLibrary(wxDynamicLibrary& library, const wxString& fileName,
                        const wxString& variable) {
  wxString configured;
  if (wxGetEnv(variable, &configured) && !configured.empty()) {
    if (library.Load(configured, kLoadFlags)) return true;
    logDebug("{} is set to '{}', which could not be loaded — {} support off", variable, configured,
             fileName);
    return false;
  }
  const wxString here = executableDirectory();
  std::vector<wxString> candidates;
  if (!here.empty()) {
    wxFileName up = wxFileName::DirName(here);
    up.RemoveLastDir();
    const wxString p = up.GetPath();
    candidates = {here + "/" + fileName,         p + "/Frameworks/" + fileName,
                  p + "/lib/tsln/" + fileName,   p + "/lib/" + fileName,
                  p + "/lib64/tsln/" + fileName, p + "/lib64/" + fileName};
  }
  candidates.push_back(fileName);
  for (const wxString& candidate : candidates) {
    if (candidate != fileName && !wxFileName::FileExists(candidate)) continue;
    if (library.Load(candidate, kLoadFlags)) return true;
  }
  return false;
}

const UdfreadApi* udfreadApi() {
  static wxDynamicLibrary library;
  static UdfreadApi table;
  static const UdfreadApi* const api = bindLibrary(library, table, kUdfreadBinding);
  return api;
}

const WimlibApi* wimlibApi() {
  static wxDynamicLibrary library;
  static WimlibApi table;
  static const WimlibApi* const api = bindLibrary(library, table, kWimlibBinding);
  return api;
}

}  // namespace tsl
