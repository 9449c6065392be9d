#include "archive/archive_entry.h"

#include "core/text.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <vector>

namespace tsl {

namespace {

constexpr la_int64_t kSkipLimit = 33554432;  // 32 MiB: the library skips what is shorter
constexpr int kReadsPerCheck = 64;

}  // namespace

wxString decodeMemberName(const char* bytes) {
    if (bytes == nullptr) return {};
    wxString text = fromUtf8Chars(bytes);
    if (!text.empty() || *bytes == '\0') return text;
    const size_t length = std::strlen(bytes);
    text.reserve(length);
    for (size_t i = 0; i < length; ++i)
        text.append(1, static_cast<wchar_t>(static_cast<unsigned char>(bytes[i])));
    return text;
}

wxString archiveEntryPath(archive_entry* entry) {
    const char* name = archive_entry_pathname_utf8(entry);
    if (name == nullptr) name = archive_entry_pathname(entry);
    wxString path = decodeMemberName(name);
    if (path.StartsWith("./")) path.erase(0, 2);
    return path;
}

wxString normalizeMemberPath(const wxString& path) {
    wxString result;
    size_t start = 0;
    const size_t length = path.length();
    while (start <= length) {
        size_t end = path.find('/', start);
        if (end == wxString::npos) end = length;
        const wxString component = path.substr(start, end - start);
        if (component == "..") return {};
        if (!component.empty() && component != ".") {
            if (!result.empty()) result += '/';
            result += component;
        }
        start = end + 1;
    }
    return result;
}

bool skipMemberData(archive* handle, archive_entry* entry, const std::function<bool()>& keepGoing) {
    if (archive_entry_size_is_set(entry) != 0 &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) <= static_cast<std::uint64_t>(kSkipLimit)) {
        archive_read_data_skip(handle);
        return true;
    }
    std::vector<char> buffer(kArchiveChunkSize, 0);
    int reads = 0;
    while (archive_read_data(handle, buffer.data(), buffer.size()) > 0) {
        if (keepGoing && ++reads % kReadsPerCheck == 0 && !keepGoing()) return false;
    }
    return true;
}

}  // namespace tsl
