#include "archive/container_image.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace tsl {

namespace {

constexpr std::uint64_t kDescriptorStart = 32768;  // sector 16 of 2048-byte sectors
constexpr size_t kDescriptorSector = 2048;
constexpr size_t kDescriptorArea = 65536;

// The image libraries are loaded at run time; this build has none to load yet, so every
// image kind answers as it does when its library is missing.
constexpr bool kWimLibraryAvailable = false;

bool startsWithWimSignature(ArchiveInput& input) {
    std::array<char, 8> head{};
    return input.readAtOffset(0, head.data(), head.size()) == head.size() &&
           hasWimSignature(head.data(), head.size());
}

}  // namespace

std::unique_ptr<ContainerReader> openContainerReader(const wxString& path) {
    // Without the image libraries no image opens: a UDF image is then read as an ordinary
    // archive (its ISO 9660 side) and a WIM is refused, both by answering null.
    (void)path;
    return nullptr;
}

std::unique_ptr<ContainerReader> openNestedContainerReader(std::unique_ptr<ArchiveInput>& input) {
    // Without the image libraries no image opens; the caller keeps its input.
    (void)input;
    return nullptr;
}

bool isUdfImage(ArchiveInput& input) {
    std::vector<char> area(kDescriptorArea, 0);
    const std::uint64_t read = input.readAtOffset(kDescriptorStart, area.data(), area.size());
    for (size_t k = 0; k < area.size(); k += kDescriptorSector) {
        if (read < k + 6) return false;
        const std::string_view id(area.data() + k + 1, 5);
        if (id == "NSR02" || id == "NSR03") return true;
        if (id != "BEA01" && id != "CD001" && id != "CDW02" && id != "BOOT2") return false;
    }
    return false;
}

bool hasWimSignature(const void* data, size_t size) {
    if (data == nullptr || size < 8) return false;
    return std::memcmp(data, "MSWIM\0\0\0", 8) == 0 || std::memcmp(data, "WLPWM\0\0\0", 8) == 0;
}

bool isWimFile(const wxString& path) {
    if (path.empty() || !kWimLibraryAvailable) return false;
    std::unique_ptr<ArchiveInput> input = FileInput::open(path);
    return input && startsWithWimSignature(*input);
}

bool isWimImage(ArchiveInput& input) {
    return kWimLibraryAvailable && startsWithWimSignature(input);
}

bool isContainerImage(ArchiveInput& input) {
    return isUdfImage(input) || startsWithWimSignature(input);
}

bool isContainerImageFile(const wxString& path) {
    std::unique_ptr<ArchiveInput> input = FileInput::open(path);
    return input && isContainerImage(*input);
}

}  // namespace tsl
