#include "archive/image_libraries.h"

#include "core/format.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <unistd.h>

#include <array>
#include <climits>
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
    return wxFileName(fromFileName(std::string(buffer.data(), static_cast<size_t>(length)))).GetPath();
}

UdfreadApi* loadUdfread() {
    static wxDynamicLibrary library;
    static UdfreadApi api;
    if (!loadRuntimeLibrary(library, kUdfreadFile, "TSLN_UDFREAD_PATH")) {
        logDebug("libudfread: no {} found — .iso images will show their ISO 9660 side only", kUdfreadFile);
        return nullptr;
    }
    const bool complete = bindEntryPoint(library, api.udfread_init, "udfread_init") &&
                          bindEntryPoint(library, api.udfread_open, "udfread_open") &&
                          bindEntryPoint(library, api.udfread_close, "udfread_close") &&
                          bindEntryPoint(library, api.udfread_get_volume_id, "udfread_get_volume_id") &&
                          bindEntryPoint(library, api.udfread_opendir, "udfread_opendir") &&
                          bindEntryPoint(library, api.udfread_readdir, "udfread_readdir") &&
                          bindEntryPoint(library, api.udfread_closedir, "udfread_closedir") &&
                          bindEntryPoint(library, api.udfread_file_open, "udfread_file_open") &&
                          bindEntryPoint(library, api.udfread_file_openat, "udfread_file_openat") &&
                          bindEntryPoint(library, api.udfread_file_size, "udfread_file_size") &&
                          bindEntryPoint(library, api.udfread_file_close, "udfread_file_close") &&
                          bindEntryPoint(library, api.udfread_file_read, "udfread_file_read");
    if (!complete) {
        logDebug("libudfread: loaded, but it is missing entry points we need — UDF support off");
        api = UdfreadApi{};
        library.Unload();
        return nullptr;
    }
    bindEntryPoint(library, api.udfread_open_input, "udfread_open_input");
    bindEntryPoint(library, api.udfread_file_seek, "udfread_file_seek");
    return &api;
}

WimlibApi* loadWimlib() {
    static wxDynamicLibrary library;
    static WimlibApi api;
    if (!loadRuntimeLibrary(library, kWimlibFile, "TSLN_WIMLIB_PATH")) {
        logDebug("wimlib: no {} found — .wim and .esd files will not open", kWimlibFile);
        return nullptr;
    }
    const bool complete = bindEntryPoint(library, api.wimlib_global_init, "wimlib_global_init") &&
                          bindEntryPoint(library, api.wimlib_open_wim, "wimlib_open_wim") &&
                          bindEntryPoint(library, api.wimlib_free, "wimlib_free") &&
                          bindEntryPoint(library, api.wimlib_get_wim_info, "wimlib_get_wim_info") &&
                          bindEntryPoint(library, api.wimlib_get_image_name, "wimlib_get_image_name") &&
                          bindEntryPoint(library, api.wimlib_iterate_dir_tree, "wimlib_iterate_dir_tree") &&
                          bindEntryPoint(library, api.wimlib_extract_paths, "wimlib_extract_paths") &&
                          bindEntryPoint(library, api.wimlib_get_error_string, "wimlib_get_error_string");
    if (!complete) {
        logDebug("wimlib: loaded, but it is missing entry points we need — WIM support off");
        api = WimlibApi{};
        library.Unload();
        return nullptr;
    }
    const bool readData = bindEntryPoint(library, api.wimlib_read_path_data, "wimlib_read_path_data");
    const bool readRange = bindEntryPoint(library, api.wimlib_read_path_data_range, "wimlib_read_path_data_range");
    if (!readData || !readRange) {
        api.wimlib_read_path_data = nullptr;
        api.wimlib_read_path_data_range = nullptr;
        logDebug("wimlib: no in-place read entry points — members will be extracted to a temporary file");
    }
    if (!bindEntryPoint(library, api.wimlib_open_wim_from_reader, "wimlib_open_wim_from_reader")) {
        logDebug("wimlib: no reader entry point — a WIM inside another container cannot be opened");
    }
    api.wimlib_global_init(WIMLIB_INIT_FLAG_DONT_ACQUIRE_PRIVILEGES);
    return &api;
}

}  // namespace

bool loadRuntimeLibrary(wxDynamicLibrary& library, const wxString& fileName, const wxString& variable) {
    wxString configured;
    if (wxGetEnv(variable, &configured) && !configured.empty()) {
        if (library.Load(configured, kLoadFlags)) return true;
        logDebug("{} is set to '{}', which could not be loaded — {} support off", variable, configured, fileName);
        return false;
    }
    const wxString here = executableDirectory();
    std::vector<wxString> candidates;
    if (!here.empty()) {
        wxFileName up = wxFileName::DirName(here);
        up.RemoveLastDir();
        const wxString p = up.GetPath();
        candidates = {here + "/" + fileName,
                      p + "/Frameworks/" + fileName,
                      p + "/lib/tsln/" + fileName,
                      p + "/lib/" + fileName,
                      p + "/lib64/tsln/" + fileName,
                      p + "/lib64/" + fileName};
    }
    candidates.push_back(fileName);
    for (const wxString& candidate : candidates) {
        if (candidate != fileName && !wxFileName::FileExists(candidate)) continue;
        if (library.Load(candidate, kLoadFlags)) return true;
    }
    return false;
}

const UdfreadApi* udfreadApi() {
    static const UdfreadApi* const api = loadUdfread();
    return api;
}

const WimlibApi* wimlibApi() {
    static const WimlibApi* const api = loadWimlib();
    return api;
}

}  // namespace tsl
