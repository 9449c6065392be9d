/*
 * Recognises UDF and WIM images by their leading bytes and opens them behind one listing and
 * reading interface. The two factories test the signature first, UDF before WIM, and hand out an
 * adapter only once its underlying reader has opened the image. The UDF adapter passes member
 * paths straight on, while the WIM adapter first resolves a path into an image index and a path
 * inside that image, and puts the image's label back in front of what it reports.
 */
#include "archive/container_image.h"

#include "archive/image_libraries.h"
#include "archive/udf_reader.h"
#include "archive/wim_reader.h"

#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace tsl {

namespace {

constexpr std::uint64_t kDescriptorStart = 32768;  // sector 16 of 2048-byte sectors
constexpr size_t kDescriptorSector = 2048;
// Room for 32 descriptor sectors; a chain that has not reached its NSR entry by then does not
// count as UDF.
constexpr size_t kDescriptorArea = 65536;

bool startsWithWimSignature(ArchiveInput& input) {
  std::array<char, 8> head{};
  // The length has to be checked because head starts zeroed: a five-byte file holding just "MSWIM"
  // would otherwise match, its missing three bytes already being the zeros of the signature.
  return input.readAtOffset(0, head.data(), head.size()) == head.size() &&
         hasWimSignature(head.data(), head.size());
}

// UDF images are walked once as a whole; their members carry no time.
class UdfContainerReader final : public ContainerReader {
 public:
  bool open(const wxString& path) { return reader_.open(path); }
  bool openInput(std::unique_ptr<ArchiveInput>& input) { return reader_.openInput(input); }

  bool listsByDirectory() const override { return false; }
  // Answers false for every directory, so callers must consult listsByDirectory first and use
  // walkAll here.
  bool listDir(const wxString&, const ItemCallback&) const override { return false; }
  bool walkAll(const ItemCallback& onItem, const CancelToken& cancel) const override {
    if (!onItem) return false;
    return reader_.walkAll(
        [&onItem](const UdfReader::Item& item) {
          onItem(Item{item.path, item.isDirectory, item.size, kUnknownTime});
        },
        cancel);
  }
  bool readMember(const wxString& path, const std::function<bool(const char*, size_t)>& sink,
                  std::uint64_t* size) const override {
    return reader_.readMember(path, sink, size);
  }
  std::int64_t fileSize(const wxString& path) const override { return reader_.fileSize(path); }
  bool canReadRanges() const override { return true; }
  size_t readAt(const wxString& path, std::int64_t offset, std::uint8_t* buffer,
                size_t count) const override {
    return reader_.readAt(path, offset, buffer, count);
  }

 private:
  UdfReader reader_;
};

// WIM images are listed one directory at a time; a WIM of several images shows each image as
// a top-level directory named by its label.
class WimContainerReader final : public ContainerReader {
 public:
  bool open(const wxString& path) { return reader_.open(path); }
  bool openInput(std::unique_ptr<ArchiveInput>& input) { return reader_.openInput(input); }

  bool listsByDirectory() const override { return true; }

  bool listDir(const wxString& dir, const ItemCallback& onItem) const override {
    if (!onItem) return false;
    const auto& images = reader_.images();
    // Only the root of a multi-image file is made up from labels. With a single image the empty
    // path goes on to resolve like any other directory.
    if (images.size() >= 2 && dir.empty()) {
      for (const WimReader::Image& image : images) onItem(Item{image.label, true, 0, kUnknownTime});
      return true;
    }
    wxString inner;
    const int index = reader_.resolve(dir, inner);
    if (index < 1) return false;
    return reader_.listDir(index, inner, prefixed(labelOf(index), onItem));
  }

  bool walkAll(const ItemCallback& onItem, const CancelToken& cancel) const override {
    if (!onItem) return false;
    for (const WimReader::Image& image : reader_.images()) {
      // A cancel between images leaves the loop and still returns true, since the interface counts
      // a cancelled walk as a success.
      if (!cancel.keepGoing()) break;
      // The label is reported before the image's members to keep each directory ahead of its
      // contents. An image without a label gets no directory of its own, and its members appear at
      // the root.
      if (!image.label.empty()) onItem(Item{image.label, true, 0, kUnknownTime});
      reader_.walkImage(image.index, prefixed(image.label, onItem), cancel);
    }
    return true;
  }

  bool readMember(const wxString& path, const std::function<bool(const char*, size_t)>& sink,
                  std::uint64_t* size) const override {
    wxString inner;
    const int index = reader_.resolve(path, inner);
    if (index < 1 || inner.empty()) return false;  // an image's root is not a member
    return reader_.readMember(index, inner, sink, size);
  }
  std::int64_t fileSize(const wxString& path) const override {
    wxString inner;
    const int index = reader_.resolve(path, inner);
    return index < 1 ? -1 : reader_.fileSize(index, inner);
  }
  bool canReadRanges() const override { return reader_.canReadRanges(); }
  size_t readAt(const wxString& path, std::int64_t offset, std::uint8_t* buffer,
                size_t count) const override {
    wxString inner;
    const int index = reader_.resolve(path, inner);
    return index < 1 ? 0 : reader_.readAt(index, inner, offset, buffer, count);
  }

 private:
  // Matches the index field, not the position in the list. An unknown index gives an empty label,
  // which prefixed treats as no prefix.
  wxString labelOf(int index) const {
    for (const WimReader::Image& image : reader_.images()) {
      if (image.index == index) return image.label;
    }
    return {};
  }
  // Turns paths inside an image into container paths: label "Pro" and item "docs/a.txt" become
  // "Pro/docs/a.txt". The prefix is copied but onItem is held by reference, so the returned
  // callback must not outlive the call that passed onItem in.
  static WimReader::ItemCallback prefixed(const wxString& prefix, const ItemCallback& onItem) {
    return [prefix, &onItem](const WimReader::Item& item) {
      onItem(Item{prefix.empty() ? item.path : prefix + "/" + item.path, item.isDirectory,
                  item.size, item.mtime});
    };
  }

  WimReader reader_;
};

}  // namespace

std::unique_ptr<ContainerReader> openContainerReader(const wxString& path) {
  if (path.empty()) return nullptr;
  bool udf = false;
  // The input lives only as long as this if statement, so it is closed again before a reader opens
  // the path itself. A file that cannot be opened leaves udf false.
  if (std::unique_ptr<ArchiveInput> input = FileInput::open(path)) udf = isUdfImage(*input);
  if (udf) {
    // A UDF image libudfread cannot open falls through to null here, and the caller reads
    // the file as an ordinary archive (its ISO 9660 side).
    auto reader = std::make_unique<UdfContainerReader>();
    if (reader->open(path)) return reader;
  }
  if (isWimFile(path)) {
    auto reader = std::make_unique<WimContainerReader>();
    if (reader->open(path)) return reader;
  }
  return nullptr;
}

std::unique_ptr<ContainerReader> openNestedContainerReader(std::unique_ptr<ArchiveInput>& input) {
  if (!input || !input->seekable()) return nullptr;
  if (isUdfImage(*input)) {
    auto reader = std::make_unique<UdfContainerReader>();
    // A failed openInput must leave input in place, because the WIM test below dereferences it and
    // the caller keeps it when null is returned.
    if (reader->openInput(input)) return reader;
  }
  if (startsWithWimSignature(*input)) {
    auto reader = std::make_unique<WimContainerReader>();
    if (reader->openInput(input)) return reader;
  }
  return nullptr;
}

bool isUdfImage(ArchiveInput& input) {
  std::vector<char> area(kDescriptorArea, 0);
  const std::uint64_t read = input.readAtOffset(kDescriptorStart, area.data(), area.size());
  for (size_t k = 0; k < area.size(); k += kDescriptorSector) {
    // The identifier takes bytes k+1 to k+5 of its sector, so k+6 bytes must have been read; for
    // the third sector (k = 4096) that is 4102.
    if (read < k + 6) return false;
    const std::string_view id(area.data() + k + 1, 5);
    if (id == "NSR02" || id == "NSR03") return true;
    // Any other identifier ends the chain. Sectors CD001, CDW02, BEA01, NSR02 give true at the
    // fourth, while CD001 followed by a zeroed sector gives false.
    if (id != "BEA01" && id != "CD001" && id != "CDW02" && id != "BOOT2") return false;
  }
  return false;
}

bool hasWimSignature(const void* data, size_t size) {
  if (data == nullptr || size < 8) return false;
  // memcmp is needed for the three zero bytes, which a string comparison would stop at.
  return std::memcmp(data, "MSWIM\0\0\0", 8) == 0 || std::memcmp(data, "WLPWM\0\0\0", 8) == 0;
}

// The signature is looked at first: loading wimlib brings its XML, NTFS and Unicode
// libraries into every process that merely opens an archive of another kind.
bool isWimFile(const wxString& path) {
  if (path.empty()) return false;
  std::unique_ptr<ArchiveInput> input = FileInput::open(path);
  return input && startsWithWimSignature(*input) && wimlibApi() != nullptr;
}

bool isWimImage(ArchiveInput& input) {
  return startsWithWimSignature(input) && wimlibApi() != nullptr;
}

// Does not ask for the libraries, so it can be true for an image that openContainerReader answers
// with null.
bool isContainerImage(ArchiveInput& input) {
  return isUdfImage(input) || startsWithWimSignature(input);
}

bool isContainerImageFile(const wxString& path) {
  std::unique_ptr<ArchiveInput> input = FileInput::open(path);
  return input && isContainerImage(*input);
}

}  // namespace tsl
