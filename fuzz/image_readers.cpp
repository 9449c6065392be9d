#include "archive/archive_input.h"
#include "archive/container_image.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <memory>
#include <string>
#include <vector>

namespace tsl {

namespace {

// Lists the whole image and reads a few of its files, whole and in ranges.
void readImage(const ContainerReader& reader) {
  std::vector<ContainerReader::Item> items;
  // Far above what a megabyte of image can hold, so only a walk that loops ever reaches it,
  // and then through the time limit per input.
  CancelSource enough;
  reader.walkAll(
      [&](const ContainerReader::Item& item) {
        items.push_back(item);
        if (items.size() >= 1000000) enough.cancel();
      },
      enough.token());
  if (reader.listsByDirectory()) reader.listDir(wxString(), [](const ContainerReader::Item&) {});
  int files = 0;
  for (const ContainerReader::Item& item : items) {
    if (item.isDirectory) {
      reader.listDir(item.path, [](const ContainerReader::Item&) {});
      continue;
    }
    if (++files > 8) break;
    std::uint64_t size = 0;
    std::size_t received = 0;
    reader.readMember(
        item.path,
        [&](const char*, std::size_t count) {
          received += count;
          return received < (1u << 20);
        },
        &size);
    (void)reader.fileSize(item.path);
    if (reader.canReadRanges()) {
      std::uint8_t buffer[512];
      (void)reader.readAt(item.path, 0, buffer, sizeof buffer);
      (void)reader.readAt(item.path, item.size > 1 ? item.size - 1 : 0, buffer, sizeof buffer);
    }
  }
}

}  // namespace

int fuzzUdfImage(const std::uint8_t* data, std::size_t size) {
  // The nested path: the image read from bytes in memory, as a member of another archive.
  auto input = MemoryInput::open(
      std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size));
  if (input)
    if (auto reader = openNestedContainerReader(input)) readImage(*reader);
  // The file path.
  const wxString path = writeFuzzFile("image.iso", data, size);
  if (!path.empty())
    if (auto reader = openContainerReader(path)) readImage(*reader);
  return 0;
}

int fuzzWimImage(const std::uint8_t* data, std::size_t size) {
  if (!hasWimSignature(data, size)) return 0;
  const wxString path = writeFuzzFile("image.wim", data, size);
  if (!path.empty())
    if (auto reader = openContainerReader(path)) readImage(*reader);
  auto input = MemoryInput::open(
      std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size));
  if (input)
    if (auto reader = openNestedContainerReader(input)) readImage(*reader);
  return 0;
}

}  // namespace tsl
