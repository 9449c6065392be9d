#include "imageio/icon_directory.h"

#include "core/byte_order.h"
#include "imageio/image_handlers.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <set>

namespace tsl {

namespace {

constexpr std::uint8_t kIconPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool readIconBytes(wxInputStream& stream, std::uint8_t* buffer, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const std::size_t last = stream.Read(buffer + got, count - got).LastRead();
    if (last == 0) return false;
    got += last;
  }
  return true;
}

int iconPngSamples(int colourType) {
  switch (colourType) {
    case 2:
      return 3;
    case 3:
      return 1;
    case 4:
      return 2;
    case 5:
      return 1;
    case 6:
      return 4;
    default:
      return 1;
  }
}

}  // namespace

bool readIconDirectory(wxInputStream& stream, IconDirectory& out) {
  return readIconDirectoryAt(stream, 0, out);
}

bool readIconDirectoryAt(wxInputStream& stream, wxFileOffset base, IconDirectory& out) {
  out = IconDirectory{};
  if (!stream.IsOk() && !stream.Eof()) return false;
  if (!stream.IsSeekable() || stream.SeekI(base) != base) return false;
  std::uint8_t head[6];
  if (!readIconBytes(stream, head, sizeof head)) return false;
  const std::uint32_t type = readLe16(head + 2);
  const std::uint32_t count = readLe16(head + 4);
  if (readLe16(head) != 0 || (type != 1 && type != 2) || count < 1 || count > 256) return false;
  out.isCursor = type == 2;

  std::vector<std::uint32_t> offsets;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t raw[16];
    if (!readIconBytes(stream, raw, sizeof raw)) {
      out.entries.clear();
      return false;
    }
    IconDirectory::Entry entry;
    entry.width = raw[0] == 0 ? 256 : raw[0];
    entry.height = raw[1] == 0 ? 256 : raw[1];
    entry.colourCount = raw[2];
    if (out.isCursor) {
      entry.hotspotX = static_cast<std::int32_t>(readLe16(raw + 4));
      entry.hotspotY = static_cast<std::int32_t>(readLe16(raw + 6));
    }
    entry.offset = readLe32(raw + 12);
    out.entries.push_back(entry);
    offsets.push_back(entry.offset);
  }
  const wxFileOffset length = stream.GetLength();

  for (std::size_t i = 0; i < out.entries.size(); ++i) {
    IconDirectory::Entry& entry = out.entries[i];
    std::uint8_t image[26];
    const wxFileOffset at = base + static_cast<wxFileOffset>(offsets[i]);
    if (length != wxInvalidOffset) entry.bytesAvailable = std::max<wxFileOffset>(0, length - at);
    stream.Reset();
    if (stream.SeekI(at) != at || !readIconBytes(stream, image, sizeof image)) continue;
    if (std::memcmp(image, kIconPngSignature, sizeof kIconPngSignature) == 0) {
      entry.isPng = true;
      entry.bitsPerPixel = image[24] * iconPngSamples(image[25]);
      entry.imageWidth = readBe32(image + 16);
      entry.imageHeight = readBe32(image + 20);
    } else {
      entry.bitsPerPixel = static_cast<std::int32_t>(readLe16(image + 14));
      // A bitmap's height covers its colour rows and the mask rows below them.
      entry.imageWidth = std::llabs(static_cast<std::int32_t>(readLe32(image + 4)));
      entry.imageHeight = std::llabs(static_cast<std::int32_t>(readLe32(image + 8))) / 2;
      const std::uint32_t header = readLe32(image);
      const std::uint32_t compression = readLe32(image + 16);
      // Plain rows (or bit fields) of a sound header; a run-length bitmap may be any shorter.
      if (header >= 40 && (compression == 0 || compression == 3) && entry.bitsPerPixel > 0 &&
          entry.bitsPerPixel <= 32 && entry.imageWidth <= kMaxImageSide &&
          entry.imageHeight <= kMaxImageSide) {
        const std::int64_t stride = (entry.imageWidth * entry.bitsPerPixel + 31) / 32 * 4;
        entry.pixelBytes = header + stride * entry.imageHeight;
      }
    }
  }
  stream.Reset();
  return true;
}

bool iconDirectoryAllowed(const IconDirectory& directory, int index) {
  std::set<std::uint32_t> counted;
  std::int64_t pixels = 0;
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    const IconDirectory::Entry& entry = directory.entries[i];
    if (entry.imageWidth == 0) continue;  // no header to go by: the decoder refuses it itself
    if (!imageSizeAllowed(entry.imageWidth, entry.imageHeight)) return false;
    if ((index < 0 || static_cast<std::size_t>(index) == i) && entry.bytesAvailable >= 0 &&
        entry.pixelBytes > entry.bytesAvailable)
      return false;
    if (!counted.insert(entry.offset).second) continue;
    pixels += entry.imageWidth * entry.imageHeight;
    if (pixels > kMaxImagePixels) return false;
  }
  return true;
}

}  // namespace tsl
