/*
 * Parses the table at the head of an icon or cursor file, then peeks at the first 26 bytes of each
 * image for the size and depth that image itself claims. The resulting IconDirectory is what the
 * later steps work from: iconDirectoryAllowed weighs it against the picture bounds, and
 * preferredIconEntry picks the main entry. decodeIconSheet reads the directory from memory, puts
 * the same bytes into one sealed memory file and sends the picture decoder one request per image
 * offset. It decodes in order of importance, then hands the pictures back in directory order.
 */
#include "imageio/icon_directory.h"

#include "core/byte_order.h"
#include "imageio/image_handlers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <map>
#include <numeric>
#include <set>

namespace tsl {

namespace {

constexpr std::uint8_t kIconPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// A stream may deliver less than it was asked for, so this keeps asking until count bytes are
// there. A read that brings nothing means the end or an error; the buffer may then be partly
// filled.
bool readIconBytes(wxInputStream& stream, std::uint8_t* buffer, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const std::size_t last = stream.Read(buffer + got, count - got).LastRead();
    if (last == 0) return false;
    got += last;
  }
  return true;
}

// Samples per pixel for a PNG colour type, which turn the depth per sample into bits per pixel:
// type 6 at depth 8 gives 4 * 8 = 32. A palette index is a single sample.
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
  // Cleared before the first check, so a failure leaves no entries of an earlier directory behind.
  out = IconDirectory{};
  // A stream read to its end is no longer OK but can still be sought back, so the end alone is no
  // reason to refuse.
  if (!stream.IsOk() && !stream.Eof()) return false;
  if (!stream.IsSeekable() || stream.SeekI(base) != base) return false;
  std::uint8_t head[6];
  if (!readIconBytes(stream, head, sizeof head)) return false;
  const std::uint32_t type = readLe16(head + 2);
  const std::uint32_t count = readLe16(head + 4);
  // The cap of 256 entries also bounds the seeks and reads of the second pass.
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
    // A cursor keeps its hotspot in these two words; an icon uses them for something else, so its
    // hotspot stays -1.
    if (out.isCursor) {
      entry.hotspotX = static_cast<std::int32_t>(readLe16(raw + 4));
      entry.hotspotY = static_cast<std::int32_t>(readLe16(raw + 6));
    }
    entry.offset = readLe32(raw + 12);
    out.entries.push_back(entry);
    offsets.push_back(entry.offset);
  }
  const wxFileOffset length = stream.GetLength();

  // A second pass, because seeking to an image would lose the place in the table.
  for (std::size_t i = 0; i < out.entries.size(); ++i) {
    IconDirectory::Entry& entry = out.entries[i];
    std::uint8_t image[26];
    const wxFileOffset at = base + static_cast<wxFileOffset>(offsets[i]);
    // An offset beyond the end gives 0 bytes, not a negative count that would read as an unknown
    // length.
    if (length != wxInvalidOffset) entry.bytesAvailable = std::max<wxFileOffset>(0, length - at);
    // A short read for the entry before leaves the stream in an error or end state, which would
    // spoil this seek. An entry whose header can't be read keeps its zeros and the loop goes on.
    stream.Reset();
    if (stream.SeekI(at) != at || !readIconBytes(stream, image, sizeof image)) continue;
    if (std::memcmp(image, kIconPngSignature, sizeof kIconPngSignature) == 0) {
      entry.isPng = true;
      // In a PNG whose header chunk comes first, byte 24 is the depth and byte 25 the colour type;
      // the sides are big-endian, unlike the rest of the icon file.
      entry.bitsPerPixel = image[24] * iconPngSamples(image[25]);
      entry.imageWidth = readBe32(image + 16);
      entry.imageHeight = readBe32(image + 20);
    } else {
      entry.bitsPerPixel = static_cast<std::int32_t>(readLe16(image + 14));
      // A bitmap's height covers its colour rows and the mask rows below them.
      entry.imageWidth = std::llabs(static_cast<std::int32_t>(readLe32(image + 4)));
      // A stored height of 64 means 32 picture rows. A negative height marks rows stored from the
      // top down; llabs works in 64 bits, so even the lowest 32-bit value has a positive
      // counterpart.
      entry.imageHeight = std::llabs(static_cast<std::int32_t>(readLe32(image + 8))) / 2;
      const std::uint32_t header = readLe32(image);
      const std::uint32_t compression = readLe32(image + 16);
      // Plain rows (or bit fields) of a sound header; a run-length bitmap may be any shorter.
      if (header >= 40 && (compression == 0 || compression == 3) && entry.bitsPerPixel > 0 &&
          entry.bitsPerPixel <= 32 && entry.imageWidth <= kMaxImageSide &&
          entry.imageHeight <= kMaxImageSide) {
        // Rows are padded to four bytes: 33 pixels of 24 bits are 792 bits, (792 + 31) / 32 = 25
        // words, so 100 bytes. The bounds on the sides above keep these products small.
        const std::int64_t stride = (entry.imageWidth * entry.bitsPerPixel + 31) / 32 * 4;
        // Palette and mask are not counted, so this is a lower bound and a complete bitmap is not
        // refused for them.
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
    // Applies to the whole directory, even when index names a single entry.
    if (!imageSizeAllowed(entry.imageWidth, entry.imageHeight)) return false;
    // A bytesAvailable of -1 means the stream gave no length, and the comparison is skipped.
    if ((index < 0 || static_cast<std::size_t>(index) == i) && entry.bytesAvailable >= 0 &&
        entry.pixelBytes > entry.bytesAvailable)
      return false;
    // The offset identifies the image. This comes after the byte check, so an entry that shares an
    // image still has its own claim checked.
    if (!counted.insert(entry.offset).second) continue;
    pixels += entry.imageWidth * entry.imageHeight;
    if (pixels > kMaxImagePixels) return false;
  }
  return true;
}

namespace {

// How much a failure tells the user: one that names the limits or a damaged file says more
// than a plain "cannot load".
int failureWeight(PictureFailure failure) {
  // Just the order of the weights matters. None weighs nothing, so it can't displace a recorded
  // failure.
  switch (failure) {
    case PictureFailure::OverLimits:
      return 3;
    case PictureFailure::DecoderLost:
      return 2;
    case PictureFailure::None:
      return 0;
    default:
      return 1;
  }
}

// The bytes as one sealed memory file that every entry's decode reads; -1 when none could be
// made.
int memoryFileOf(const std::string& bytes) {
  // Sealing has to be allowed at creation, or the seals added below would be refused.
  const int fd = ::memfd_create("tessaline-icon", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take just part of the bytes, hence the loop; one interrupted by a signal is
    // tried again.
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      ::close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(wrote);
  }
  ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  // The caller owns the descriptor and must close it.
  return fd;
}

}  // namespace

// An entry takes over when it is no worse in both width and colours, so the order counts: after
// one 32 wide with 255 colours, one 48 wide with 16 colours doesn't replace it. An empty list
// gives 0, which is then no valid index.
std::size_t preferredIconEntry(const std::vector<IconDirectory::Entry>& entries) {
  std::size_t chosen = 0;
  int bestWidth = 0;
  int bestColours = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A count of 0 stands for more colours than the byte can say, so it ranks at the top.
    const int colours = entries[i].colourCount == 0 ? 255 : entries[i].colourCount;
    if (entries[i].width >= bestWidth && colours >= bestColours) {
      chosen = i;
      bestWidth = entries[i].width;
      bestColours = colours;
    }
  }
  return chosen;
}

// True doesn't promise a picture: when pictures is empty, failure says why.
bool decodeIconSheet(const std::string& bytes, const CancelToken& cancel, IconSheetPictures& out) {
  out = IconSheetPictures{};
  {
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    if (!readIconDirectory(stream, out.directory) || out.directory.entries.empty()) return false;
  }
  const std::vector<IconDirectory::Entry>& entries = out.directory.entries;
  // The main image first, then by the area the image holds.
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Falls back on the directory's size when the image's own header could not be read.
  auto held = [&](std::size_t i) {
    const IconDirectory::Entry& e = entries[i];
    return e.imageWidth > 0 ? e.imageWidth * e.imageHeight
                            : std::int64_t{e.width} * std::int64_t{e.height};
  };
  const std::size_t main = preferredIconEntry(entries);
  // Stable, so images of equal area stay in directory order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if ((a == main) != (b == main)) return a == main;
    return held(a) < held(b);
  });

  struct Decoded {
    bool ok = false;
    wxImage image;
  };
  const int fd = memoryFileOf(bytes);
  if (fd < 0) {
    out.failure = PictureFailure::Unreadable;
    return true;
  }
  // Closes the memory file on every way out below, a cancelled run included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Failures are stored as well, so an image that several entries share is not tried again.
  std::map<std::uint32_t, Decoded> byOffset;
  std::vector<wxImage> images(entries.size());
  std::int64_t spent = 0;
  std::size_t tiles = 0;
  PictureFailure failure = PictureFailure::None;
  for (const std::size_t i : order) {
    if (cancel.cancelled()) return false;
    if (tiles == kIconSheetTiles) break;
    const IconDirectory::Entry& entry = entries[i];
    auto found = byOffset.find(entry.offset);
    if (found == byOffset.end()) {
      Decoded decoded;
      // With the budget used up nothing more is decoded, and that is not recorded as a failure.
      if (spent < kIconSheetPixels) {
        PictureRequest request;
        request.source = PictureSource::descriptor(fd);
        request.type = out.directory.isCursor ? wxBITMAP_TYPE_CUR : wxBITMAP_TYPE_ICO;
        request.index = static_cast<int>(i);
        request.want = PictureWant::Fitted;
        request.box = wxSize(kIconSheetSide, kIconSheetSide);
        PictureResult result = PictureDecoder::instance().decode(request, cancel);
        if (result.ok() && result.image.IsOk()) {
          decoded.ok = true;
          decoded.image = result.image;
        } else if (failureWeight(result.failure) > failureWeight(failure)) {
          failure = result.failure;
        }
      }
      found = byOffset.emplace(entry.offset, decoded).first;
    }
    // Every entry is a tile of the sheet, also one that shares its image with another: the
    // budget counts what the sheet shows.
    if (!found->second.ok) continue;
    const wxImage& image = found->second.image;
    const std::int64_t pixels = std::int64_t{image.GetWidth()} * image.GetHeight();
    // Goes on instead of stopping: the order follows the area before reduction, so a later image
    // can be smaller once fitted. 512 by 512 becomes 256 by 256, while the larger 1024 by 256
    // becomes 256 by 64.
    if (spent + pixels > kIconSheetPixels) continue;
    spent += pixels;
    ++tiles;
    images[i] = image;
  }
  // The images were decoded by importance; walking the entries by index restores directory order.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (images[i].IsOk()) out.pictures.push_back({i, images[i]});
  if (out.pictures.empty())
    out.failure = failure == PictureFailure::None ? PictureFailure::Undecodable : failure;
  return true;
}

}  // namespace tsl
