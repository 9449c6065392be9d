#include "imageio/toolkit_handlers.h"

#include "core/byte_order.h"
#include "imageio/beyond_bounds.h"
#include "imageio/icon_directory.h"
#include "imageio/image_handlers.h"
#include "imageio/picture_decode.h"
#include "imageio/png_reader.h"
#include "imageio/tiff_reader.h"

#include <wx/image.h>
#include <wx/xpmhand.h>
#include <wx/imagiff.h>
#include <wx/mstream.h>

#include <webp/decode.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tsl {

namespace {

// Every frame of a GIF stays decoded in the toolkit's reader at a byte a pixel.
constexpr std::int64_t kGifFramePixels = std::int64_t{1} << 28;
// A GIF or animated cursor is read whole before its frames are looked at; larger ones are not
// shown.
constexpr std::size_t kWholeFileLimit = 268435456;
// A JPEG's frame header may lie behind large metadata segments; the search gives up here.
constexpr std::size_t kJpegSearchLimit = 16777216;

// Reads up to count bytes and puts the stream back where it was, so that the decoder behind
// the guard reads from the same place: by seeking back where the stream can, else by handing
// the bytes back to the stream to be read again.
std::vector<std::uint8_t> peekStream(wxInputStream& stream, std::size_t count) {
  std::vector<std::uint8_t> bytes(count, 0);
  const wxFileOffset start = stream.IsSeekable() ? stream.TellI() : wxInvalidOffset;
  bytes.resize(readStreamBytes(stream, bytes.data(), count));
  stream.Reset();
  if (start == wxInvalidOffset || stream.SeekI(start) != start) {
    stream.Reset();
    stream.Ungetch(bytes.data(), bytes.size());
  }
  stream.Reset();
  return bytes;
}

bool claimedSizeAllowed(const ClaimedSize& size) {
  if (size.known && !imageSizeAllowed(size.width, size.height)) markBeyondBounds();
  return size.known && imageSizeAllowed(size.width, size.height);
}

// ---- header readers

// The coefficients libjpeg keeps of the frame whose header's length field is at frame, and
// whether the first scan after it holds every component.
void jpegScanFacts(const std::uint8_t* bytes, std::size_t count, std::size_t frame,
                   std::size_t length, ClaimedSize& size, bool* needMore) {
  size.multiScan = true;
  const std::size_t components = frame + 7 < count ? bytes[frame + 7] : 0;
  if (components < 1 || 8 + 3 * components > length || frame + 8 + 3 * components > count) {
    size.coefficientBytes = std::numeric_limits<std::int64_t>::max();
    return;
  }
  int maxH = 1;
  int maxV = 1;
  for (std::size_t c = 0; c < components; ++c) {
    const std::uint8_t factors = bytes[frame + 9 + 3 * c];
    maxH = std::max(maxH, factors >> 4);
    maxV = std::max(maxV, factors & 15);
  }
  std::int64_t blocks = 0;
  for (std::size_t c = 0; c < components; ++c) {
    const std::uint8_t factors = bytes[frame + 9 + 3 * c];
    const std::int64_t h = std::max(1, factors >> 4);
    const std::int64_t v = std::max(1, factors & 15);
    const std::int64_t across = (size.width * h + maxH * 8 - 1) / (maxH * 8);
    const std::int64_t down = (size.height * v + maxV * 8 - 1) / (maxV * 8);
    // Whole groups of the component's sampling, as the buffer is allocated.
    blocks += (across + h - 1) / h * h * ((down + v - 1) / v * v);
  }
  size.coefficientBytes = blocks * 64 * 2;
  if (size.progressive) return;
  // The scan header: the first SOS after the frame.
  for (std::size_t at = frame + length; at < count;) {
    if (bytes[at] != 0xFF) return;
    while (at < count && bytes[at] == 0xFF) ++at;
    if (at >= count) break;
    const std::uint8_t marker = bytes[at++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD8 || marker == 0xD9) return;
    if (at + 3 > count) break;
    if (marker == 0xDA) {
      size.multiScan = bytes[at + 2] < components;
      return;
    }
    const std::size_t segment = readBe16(bytes + at);
    if (segment < 2) return;
    at += segment;
  }
  if (needMore != nullptr) *needMore = true;
}

bool isJpegFrameMarker(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// A guard over one toolkit handler whose header says the size within its first bytes, and
// where PixelBytes is given, the fewest bytes the file needs to hold the pixels: a shorter one
// would be drawn whole from nothing.
template <class Base, ClaimedSize (*Claimed)(const std::uint8_t*, std::size_t),
          std::size_t HeaderBytes,
          std::int64_t (*PixelBytes)(const std::uint8_t*, std::size_t) = nullptr>
class HeaderGuardedHandler : public Base {
 public:
  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int index) override {
    const std::vector<std::uint8_t> head = peekStream(stream, HeaderBytes);
    if (!claimedSizeAllowed(Claimed(head.data(), head.size()))) return false;
    if constexpr (PixelBytes != nullptr) {
      const wxFileOffset length = stream.GetLength();
      const wxFileOffset at = stream.TellI();
      if (length != wxInvalidOffset && at != wxInvalidOffset &&
          PixelBytes(head.data(), head.size()) > length - at)
        return false;
    }
    return Base::LoadFile(image, stream, verbose, index);
  }
};

// A PNG beyond the bounds by a side alone, whose pixels are within them (a panorama), is read in
// rows into the box it is shown in; the toolkit's reader would hold it whole.
class GuardedPngHandler : public wxPNGHandler {
 public:
  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int index) override {
    const std::vector<std::uint8_t> head = peekStream(stream, 32);
    const ClaimedSize size = pngClaimedSize(head.data(), head.size());
    if (!size.known) return false;
    if (imageSizeAllowed(size.width, size.height))
      return wxPNGHandler::LoadFile(image, stream, verbose, index);
    const int fitWidth = image != nullptr ? image->GetOptionInt(kImageOptionFitWidth) : 0;
    const int fitHeight = image != nullptr ? image->GetOptionInt(kImageOptionFitHeight) : 0;
    if (fitWidth < 1 || fitHeight < 1 || !pngReducedAllowed(size.width, size.height)) {
      markBeyondBounds();
      return false;
    }
    return loadPngToFit(stream, fitWidth, fitHeight, *image);
  }
};

// Notes a read asked of it once its source has nothing more: the toolkit's JPEG reader asks
// again only when the bytes end before the picture does (it then makes up the end marker, and
// libjpeg leaves the rows it has no data for grey).
class EndWatchingStream : public wxFilterInputStream {
 public:
  explicit EndWatchingStream(wxInputStream& stream) : wxFilterInputStream(stream) {}
  bool readPastEnd() const { return readPastEnd_; }
  wxFileOffset GetLength() const override { return m_parent_i_stream->GetLength(); }
  bool IsSeekable() const override { return m_parent_i_stream->IsSeekable(); }

 protected:
  size_t OnSysRead(void* buffer, size_t size) override {
    const size_t got = m_parent_i_stream->Read(buffer, size).LastRead();
    m_lasterror = m_parent_i_stream->GetLastError();
    if (got == 0 && size > 0) readPastEnd_ = true;
    return got;
  }
  wxFileOffset OnSysSeek(wxFileOffset offset, wxSeekMode mode) override {
    m_parent_i_stream->Reset();
    return m_parent_i_stream->SeekI(offset, mode);
  }
  wxFileOffset OnSysTell() const override { return m_parent_i_stream->TellI(); }

 private:
  bool readPastEnd_ = false;
};

class GuardedJpegHandler : public wxJPEGHandler {
 public:
  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int index) override {
    if (image == nullptr) return false;
    ClaimedSize size;
    for (std::size_t want = 65536;; want *= 16) {
      bool needMore = false;
      const std::vector<std::uint8_t> head = peekStream(stream, want);
      size = jpegClaimedSize(head.data(), head.size(), &needMore);
      if (!needMore || head.size() < want || want >= kJpegSearchLimit) break;
    }
    if (!size.known) return false;
    // Those coefficients stay whatever the scale: a file that needs more of them than the
    // bounds give a picture is refused before libjpeg allocates them.
    if (size.multiScan && size.coefficientBytes > kMaxHeldBytes) {
      markBeyondBounds();
      return false;
    }
    if (!imageSizeAllowed(size.width, size.height)) {
      const wxFileOffset length = stream.GetLength();
      const wxFileOffset at = stream.TellI();
      if (length == wxInvalidOffset || at == wxInvalidOffset ||
          !oversizedJpegPlausible(size, length - at))
        return false;
    }
    const int scale = jpegScaleDenominator(
        size.width, size.height, image->GetOptionInt(kImageOptionFitWidth),
        image->GetOptionInt(kImageOptionFitHeight), image->GetOptionInt(wxIMAGE_OPTION_MAX_WIDTH),
        image->GetOptionInt(wxIMAGE_OPTION_MAX_HEIGHT), size.multiScan);
    if (scale == 0) {
      markBeyondBounds();
      return false;
    }
    // The toolkit's reader halves until the picture fits its maximum, up to 1/8: a maximum of
    // the size at the chosen scale makes it stop exactly there.
    if (scale > 1) {
      image->SetOption(wxIMAGE_OPTION_MAX_WIDTH, static_cast<int>(size.width / scale));
      image->SetOption(wxIMAGE_OPTION_MAX_HEIGHT, static_cast<int>(size.height / scale));
    }
    EndWatchingStream watched(stream);
    if (!wxJPEGHandler::LoadFile(image, watched, verbose, index)) return false;
    if (watched.readPastEnd()) image->SetOption(kImageOptionCutShort, 1);
    image->SetOption(wxIMAGE_OPTION_ORIGINAL_WIDTH, static_cast<int>(size.width));
    image->SetOption(wxIMAGE_OPTION_ORIGINAL_HEIGHT, static_cast<int>(size.height));
    return true;
  }
};

class GuardedGifHandler : public wxGIFHandler {
 public:
  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int index) override {
    try {
      std::vector<std::uint8_t> bytes;
      if (!allowedWhole(stream, bytes)) return false;
      wxMemoryInputStream held(bytes.data(), bytes.size());
      return wxGIFHandler::LoadFile(image, held, verbose, index);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

 protected:
  // Counting the frames decodes every one of them too, with the same faults on damaged bytes.
  int DoGetImageCount(wxInputStream& stream) override {
    try {
      std::vector<std::uint8_t> bytes;
      if (!allowedWhole(stream, bytes)) return 0;
      wxMemoryInputStream held(bytes.data(), bytes.size());
      return wxGIFHandler::DoGetImageCount(held);
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }

 private:
  // The toolkit decodes every frame whatever the index: all of them are checked, which needs
  // the whole file.
  static bool allowedWhole(wxInputStream& stream, std::vector<std::uint8_t>& bytes) {
    return readStreamToEnd(stream, bytes, 0) && bytes.size() <= kWholeFileLimit &&
           gifFramesAllowed(bytes.data(), bytes.size());
  }
};

// Both TIFF readers mirror a picture as its orientation says but leave the four orientations
// whose rows are stored as columns lying on their side: of those, 5 and 7 still lack a turn
// over the leading diagonal, 6 and 8 over the other. What the reader told about the file goes
// with the picture, its sides swapped.
void turnTiffAcross(wxImage& image, std::uint16_t orientation) {
  if (!image.IsOk() || orientation < 5 || orientation > 8) return;
  wxImage turned = image.Rotate90(orientation == 5 || orientation == 7).Mirror(true);
  if (!turned.IsOk()) return;
  auto across = [](const wxString& name) -> wxString {
    if (name == wxIMAGE_OPTION_RESOLUTIONX) return wxIMAGE_OPTION_RESOLUTIONY;
    if (name == wxIMAGE_OPTION_RESOLUTIONY) return wxIMAGE_OPTION_RESOLUTIONX;
    if (name == wxIMAGE_OPTION_ORIGINAL_WIDTH) return wxIMAGE_OPTION_ORIGINAL_HEIGHT;
    if (name == wxIMAGE_OPTION_ORIGINAL_HEIGHT) return wxIMAGE_OPTION_ORIGINAL_WIDTH;
    return name;
  };
  for (const wxString& name : pictureOptionNames())
    if (image.HasOption(name)) turned.SetOption(across(name), image.GetOption(name));
  image = turned;
}

class GuardedTiffHandler : public wxTIFFHandler {
 public:
  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int index) override {
    const ClaimedSize size = tiffClaimedSize(stream, index);
    if (!claimedSizeAllowed(size)) return false;
    if (image == nullptr) return wxTIFFHandler::LoadFile(image, stream, verbose, index);
    const std::uint16_t orientation = tiffOrientation(stream, index);
    // The toolkit's reader would hold the whole picture twice over, at four bytes a pixel and
    // then three or four: one larger than its box is decoded into the box instead, the box
    // taken the way round the picture will be turned.
    const bool across = orientation >= 5;
    const int fitWidth = image->GetOptionInt(across ? kImageOptionFitHeight : kImageOptionFitWidth);
    const int fitHeight =
        image->GetOptionInt(across ? kImageOptionFitWidth : kImageOptionFitHeight);
    const bool loaded =
        fitWidth > 0 && fitHeight > 0 && (size.width > fitWidth || size.height > fitHeight)
            ? loadTiffToFit(stream, index, fitWidth, fitHeight, *image)
            : wxTIFFHandler::LoadFile(image, stream, verbose, index);
    if (loaded) turnTiffAcross(*image, orientation);
    return loaded;
  }
};

// Icons and cursors: every entry's own header is checked, since the toolkit picks the entry
// itself for index -1.
template <class Base>
class GuardedIconHandler : public Base {
 public:
  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int index) override {
    const wxFileOffset start = stream.IsSeekable() ? stream.TellI() : wxInvalidOffset;
    if (start == wxInvalidOffset) return false;
    IconDirectory directory;
    const bool read = readIconDirectoryAt(stream, start, directory);
    stream.Reset();
    if (stream.SeekI(start) != start || !read || !iconDirectoryAllowed(directory, index))
      return false;
    return Base::LoadFile(image, stream, verbose, index);
  }
};

// The alpha channel of a 32-bit bitmap whose header names an alpha mask (BITMAPV3 and later,
// with bit fields), which the toolkit's reader drops, read from the pixels of the bitmap at
// start into image as the reader left it. Nothing when the bitmap has none, or when every pixel
// is transparent: such a mask over a byte that writers leave 0 says nothing of transparency.
void addBitmapAlpha(wxInputStream& stream, wxFileOffset start, wxImage& image) try {
  if (start == wxInvalidOffset) return;
  stream.Reset();
  if (stream.SeekI(start) != start) return;
  std::vector<std::uint8_t> head(70);
  if (readStreamBytes(stream, head.data(), head.size()) != head.size() ||
      readLe32(head.data() + 14) < 56 || readLe16(head.data() + 28) != 32 ||
      readLe32(head.data() + 30) != 3)
    return;
  const std::uint32_t mask = readLe32(head.data() + 66);
  if (mask == 0) return;
  const std::int64_t width = static_cast<std::int32_t>(readLe32(head.data() + 18));
  const std::int64_t height = static_cast<std::int32_t>(readLe32(head.data() + 22));
  const bool topDown = height < 0;
  const int rows = static_cast<int>(std::llabs(height));
  if (!image.IsOk() || width != image.GetWidth() || rows != image.GetHeight()) return;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const std::uint32_t largest = mask >> shift;
  stream.Reset();
  if (stream.SeekI(start + readLe32(head.data() + 10)) == wxInvalidOffset) return;
  std::vector<std::uint8_t> alpha(static_cast<std::size_t>(width) * rows);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
  bool any = false;
  for (int stored = 0; stored < rows; ++stored) {
    if (readStreamBytes(stream, row.data(), row.size()) != row.size()) return;
    std::uint8_t* out =
        alpha.data() + static_cast<std::size_t>(topDown ? stored : rows - 1 - stored) *
                           static_cast<std::size_t>(width);
    for (std::int64_t x = 0; x < width; ++x) {
      const std::uint32_t value = (readLe32(row.data() + x * 4) & mask) >> shift;
      out[x] = static_cast<std::uint8_t>(largest == 255 ? value : value * 255 / largest);
      any = any || out[x] != 0;
    }
  }
  if (!any) return;
  image.SetAlpha();
  if (image.HasAlpha()) std::memcpy(image.GetAlpha(), alpha.data(), alpha.size());
} catch (const std::bad_alloc&) {
  // Shown opaque, as the toolkit's reader left it.
}

// Bitmaps: besides the size, run-length encoded ones are expanded here first, since the
// toolkit's own expansion misplaces the pixels of rows with an odd number of them.
class GuardedBmpHandler : public wxBMPHandler {
 public:
  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int index) override {
    const std::vector<std::uint8_t> head = peekStream(stream, 54);
    if (!claimedSizeAllowed(bmpClaimedSize(head.data(), head.size()))) return false;
    const wxFileOffset length = stream.GetLength();
    const wxFileOffset at = stream.TellI();
    if (length != wxInvalidOffset && at != wxInvalidOffset &&
        bmpPixelBytes(head.data(), head.size()) > length - at)
      return false;
    const bool encoded = head.size() >= 34 && readLe32(head.data() + 14) >= 40 &&
                         (readLe32(head.data() + 30) == 1 || readLe32(head.data() + 30) == 2);
    if (!encoded) {
      if (!wxBMPHandler::LoadFile(image, stream, verbose, index)) return false;
      if (image != nullptr) addBitmapAlpha(stream, at, *image);
      return true;
    }
    try {
      std::vector<std::uint8_t> bytes;
      if (!readStreamToEnd(stream, bytes, 0) || bytes.size() > kWholeFileLimit) return false;
      // A stream cut short is refused before the whole bitmap is made for it.
      if (!runLengthBitmapComplete(bytes.data(), bytes.size())) return false;
      std::vector<std::uint8_t> plain;
      if (!expandRunLengthBitmap(bytes.data(), bytes.size(), plain)) return false;
      std::vector<std::uint8_t>().swap(bytes);
      wxMemoryInputStream held(plain.data(), plain.size());
      return wxBMPHandler::LoadFile(image, held, verbose, index);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
};

// Animated cursors: a RIFF file whose frames are icon files, decoded by the toolkit through an
// icon reader of its own, so every frame's icon directory is checked here first.
class GuardedAniHandler : public wxANIHandler {
 public:
  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int index) override {
    try {
      std::vector<std::uint8_t> bytes;
      if (!readStreamToEnd(stream, bytes, 0) || bytes.size() > kWholeFileLimit) return false;
      if (!aniFramesAllowed(bytes.data(), bytes.size())) return false;
      wxMemoryInputStream held(bytes.data(), bytes.size());
      return wxANIHandler::LoadFile(image, held, verbose, index);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
};

// The guarded handler in the place of the registered one of the same type, keeping the order
// in which a load that tries every handler asks them.
void replaceHandler(wxImageHandler* guarded) {
  wxImageHandler* old = wxImage::FindHandler(guarded->GetType());
  if (old == nullptr) {
    wxImage::AddHandler(guarded);
    return;
  }
  wxList& list = wxImage::GetHandlers();
  wxList::compatibility_iterator node = list.Find(old);
  // The list owns its handlers only through wxImage's clean-up; the old one is ours to delete.
  list.Insert(node, guarded);
  list.DeleteNode(node);
  delete old;
}

}  // namespace

ClaimedSize pngClaimedSize(const std::uint8_t* bytes, std::size_t count) {
  ClaimedSize size;
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (count < 24 || std::memcmp(bytes, kSignature, 8) != 0 || std::memcmp(bytes + 12, "IHDR", 4))
    return size;
  size.known = true;
  size.width = readBe32(bytes + 16);
  size.height = readBe32(bytes + 20);
  return size;
}

ClaimedSize bmpClaimedSize(const std::uint8_t* bytes, std::size_t count) {
  ClaimedSize size;
  if (count < 26 || bytes[0] != 'B' || bytes[1] != 'M') return size;
  const std::uint32_t header = readLe32(bytes + 14);
  if (header == 12) {
    size.width = readLe16(bytes + 18);
    size.height = readLe16(bytes + 20);
  } else {
    // Negative heights are stored top-down; a negative width is nonsense, taken at its size.
    size.width = std::llabs(static_cast<std::int32_t>(readLe32(bytes + 18)));
    size.height = std::llabs(static_cast<std::int32_t>(readLe32(bytes + 22)));
  }
  size.known = true;
  return size;
}

std::int64_t bmpPixelBytes(const std::uint8_t* bytes, std::size_t count) {
  const ClaimedSize size = bmpClaimedSize(bytes, count);
  if (!size.known || count < 30 || !imageSizeAllowed(size.width, size.height)) return 0;
  const std::uint32_t header = readLe32(bytes + 14);
  const std::uint32_t bits = header == 12 ? readLe16(bytes + 24) : readLe16(bytes + 28);
  const std::uint32_t compression = header >= 40 && count >= 34 ? readLe32(bytes + 30) : 0;
  if (bits < 1 || bits > 32 || (compression != 0 && compression != 3)) return 0;
  const std::int64_t stride = (size.width * bits + 31) / 32 * 4;
  // The last row may come without its padding.
  return 14 + header + stride * (size.height - 1) + (size.width * bits + 7) / 8;
}

ClaimedSize tgaClaimedSize(const std::uint8_t* bytes, std::size_t count) {
  ClaimedSize size;
  if (count < 18) return size;
  // A colour-mapped picture (types 1 and 9) without its colour map has nothing its indices
  // could name; the toolkit's reader takes its pixels as indices all the same.
  const std::uint8_t mapType = bytes[1];
  const std::uint8_t imageType = bytes[2];
  if (mapType > 1 || ((imageType == 1 || imageType == 9) && mapType != 1)) return size;
  size.known = true;
  size.width = readLe16(bytes + 12);
  size.height = readLe16(bytes + 14);
  return size;
}

ClaimedSize pcxClaimedSize(const std::uint8_t* bytes, std::size_t count) {
  ClaimedSize size;
  if (count < 12 || bytes[0] != 0x0A) return size;
  size.known = true;
  size.width = static_cast<std::int64_t>(readLe16(bytes + 8)) - readLe16(bytes + 4) + 1;
  size.height = static_cast<std::int64_t>(readLe16(bytes + 10)) - readLe16(bytes + 6) + 1;
  return size;
}

std::int64_t tgaPixelBytes(const std::uint8_t* bytes, std::size_t count) {
  const ClaimedSize size = tgaClaimedSize(bytes, count);
  if (!size.known || !imageSizeAllowed(size.width, size.height)) return 0;
  const std::uint8_t imageType = bytes[2];
  const std::uint8_t bits = bytes[16];
  const bool encoded = imageType == 9 || imageType == 10 || imageType == 11;
  if (!encoded && imageType != 1 && imageType != 2 && imageType != 3) return 0;
  if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return 0;
  const std::int64_t pixelBytes = (bits + 7) / 8;
  const std::int64_t mapBytes = bytes[1] == 1 ? readLe16(bytes + 5) * ((bytes[7] + 7) / 8) : 0;
  const std::int64_t pixels = size.width * size.height;
  // A packet's header byte and one pixel stand for up to 128 of them.
  const std::int64_t data = encoded ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
  return 18 + bytes[0] + mapBytes + data;
}

std::int64_t pcxPixelBytes(const std::uint8_t* bytes, std::size_t count) {
  const ClaimedSize size = pcxClaimedSize(bytes, count);
  // The toolkit's reader takes version 5 only (256 colours or true colour).
  if (count < 128 || !size.known || !imageSizeAllowed(size.width, size.height) || bytes[1] < 5)
    return 0;
  const std::int64_t encoding = bytes[2];
  const std::int64_t bits = bytes[3];
  const std::int64_t planes = bytes[65];
  const std::int64_t lineBytes = readLe16(bytes + 66);
  if ((encoding != 0 && encoding != 1) || bits < 1 || planes < 1) return 0;
  if (lineBytes * 8 < size.width * bits) return std::numeric_limits<std::int64_t>::max();
  const std::int64_t rows = lineBytes * planes * size.height;
  // A run is a count byte of at most 63 and the value; a plain byte stands for itself.
  return 128 + (encoding == 0 ? rows : (rows + 62) / 63 * 2);
}

// What the walks over a run-length bitmap (RLE8, or RLE4) go by, read from its header; false for
// any other bitmap and for one beyond the bounds or whose pixels would start outside the file.
struct RunLengthBitmap {
  std::uint32_t pixelsAt = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // encoded bitmaps are stored bottom-up only
  bool four = false;
};

static bool readRunLengthBitmap(const std::uint8_t* bytes, std::size_t count,
                                RunLengthBitmap& bitmap) {
  if (count < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const std::uint32_t header = readLe32(bytes + 14);
  bitmap.pixelsAt = readLe32(bytes + 10);
  bitmap.width = static_cast<std::int32_t>(readLe32(bytes + 18));
  bitmap.height = static_cast<std::int32_t>(readLe32(bytes + 22));
  const std::uint32_t bits = readLe16(bytes + 28);
  const std::uint32_t compression = readLe32(bytes + 30);
  bitmap.four = compression == 2 && bits == 4;
  if (header < 40 || !(bitmap.four || (compression == 1 && bits == 8))) return false;
  return imageSizeAllowed(bitmap.width, bitmap.height) && bitmap.pixelsAt >= 14 + header &&
         bitmap.pixelsAt <= count;
}

bool runLengthBitmapComplete(const std::uint8_t* bytes, std::size_t count) {
  RunLengthBitmap bitmap;
  if (!readRunLengthBitmap(bytes, count, bitmap)) return false;
  const auto [pixelsAt, width, height, four] = bitmap;
  std::int64_t x = 0;
  std::int64_t y = 0;  // rows counted as stored, from the bottom
  std::size_t at = pixelsAt;
  for (;;) {
    if (y >= height || (y == height - 1 && x >= width)) return true;
    if (count - at < 2) return false;
    const std::uint8_t run = bytes[at];
    const std::uint8_t value = bytes[at + 1];
    at += 2;
    if (run > 0) {
      x += run;
    } else if (value == 0) {  // end of a row
      x = 0;
      ++y;
    } else if (value == 1) {  // end of the bitmap: the rest is left out
      return true;
    } else if (value == 2) {  // a jump right and up
      if (count - at < 2) return false;
      x += bytes[at];
      y += bytes[at + 1];
      at += 2;
    } else {  // that many pixels as they are, padded to a whole 16-bit word
      const std::size_t stored = four ? (value + 1u) / 2 : value;
      if (count - at < stored) return false;
      x += value;
      at += std::min((stored + 1) & ~std::size_t{1}, count - at);
    }
  }
}

ClaimedSize jpegClaimedSize(const std::uint8_t* bytes, std::size_t count, bool* needMore) {
  ClaimedSize size;
  if (needMore != nullptr) *needMore = false;
  if (count < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return size;
  std::size_t at = 2;
  for (;;) {
    if (at >= count) break;
    if (bytes[at] != 0xFF) return size;
    while (at < count && bytes[at] == 0xFF) ++at;
    if (at >= count) break;
    const std::uint8_t marker = bytes[at++];
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) return size;
    if (at + 2 > count) break;
    const std::size_t length = readBe16(bytes + at);
    if (length < 2) return size;
    if (isJpegFrameMarker(marker)) {
      if (at + 7 > count) break;
      if (length < 8) return size;
      size.height = readBe16(bytes + at + 3);
      size.width = readBe16(bytes + at + 5);
      size.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      size.sequentialHuffman = marker == 0xC0 || marker == 0xC1;
      size.sequentialArithmetic = marker == 0xC9;
      // A height of 0 is announced later by a DNL marker; nothing sound to size by.
      size.known = size.height > 0 && size.width > 0;
      if (!size.known) return size;
      jpegScanFacts(bytes, count, at, length, size, needMore);
      return size;
    }
    at += length;
  }
  if (needMore != nullptr) *needMore = true;
  return size;
}

ClaimedSize tiffClaimedSize(wxInputStream& stream, int index) {
  ClaimedSize size;
  if (!stream.IsSeekable()) return size;
  const wxFileOffset start = stream.TellI();
  if (start == wxInvalidOffset) return size;
  auto readAt = [&](std::uint64_t at, std::uint8_t* buffer, std::size_t count) {
    stream.Reset();
    const wxFileOffset where = start + static_cast<wxFileOffset>(at);
    return at < (std::uint64_t{1} << 62) && stream.SeekI(where) == where &&
           readStreamBytes(stream, buffer, count) == count;
  };
  std::uint8_t head[16];
  if (readAt(0, head, 8)) {
    const bool little = head[0] == 'I' && head[1] == 'I';
    const bool big = head[0] == 'M' && head[1] == 'M';
    auto u16 = [&](const std::uint8_t* p) -> std::uint64_t {
      return little ? readLe16(p) : readBe16(p);
    };
    auto u32 = [&](const std::uint8_t* p) -> std::uint64_t {
      return little ? readLe32(p) : readBe32(p);
    };
    auto u64 = [&](const std::uint8_t* p) -> std::uint64_t {
      return little ? readLe64(p) : readBe64(p);
    };
    const std::uint64_t magic = (little || big) ? u16(head + 2) : 0;
    const bool bigTiff = magic == 43;
    std::uint64_t ifd = 0;
    bool ok = magic == 42 || (bigTiff && readAt(0, head, 16));
    if (ok) ifd = bigTiff ? u64(head + 8) : u32(head + 4);
    const std::size_t countBytes = bigTiff ? 8 : 2;
    const std::size_t entryBytes = bigTiff ? 20 : 12;
    for (int hop = 0; ok && hop <= std::max(index, 0); ++hop) {
      std::uint8_t countField[8];
      if (ifd == 0 || hop > 4096 || !readAt(ifd, countField, countBytes)) {
        ok = false;
        break;
      }
      const std::uint64_t entries = bigTiff ? u64(countField) : u16(countField);
      if (entries > 4096) {
        ok = false;
        break;
      }
      std::vector<std::uint8_t> table(entries * entryBytes + (bigTiff ? 8 : 4));
      if (!readAt(ifd + countBytes, table.data(), table.size())) {
        ok = false;
        break;
      }
      if (hop < std::max(index, 0)) {
        const std::uint8_t* next = table.data() + entries * entryBytes;
        ifd = bigTiff ? u64(next) : u32(next);
        continue;
      }
      // libtiff reads the first entry of a tag and ignores any later one, and fails the
      // directory when that entry is not a single whole number: the size judged here is the
      // one the decoder will use, whatever a repeated entry says.
      std::optional<std::uint64_t> width;
      std::optional<std::uint64_t> height;
      bool unreadable = false;
      for (std::uint64_t e = 0; e < entries && !unreadable; ++e) {
        const std::uint8_t* entry = table.data() + e * entryBytes;
        const std::uint64_t tag = u16(entry);
        std::optional<std::uint64_t>* field = tag == 256 ? &width : tag == 257 ? &height : nullptr;
        if (field == nullptr || field->has_value()) continue;
        const std::uint64_t type = u16(entry + 2);
        const std::uint64_t count = bigTiff ? u64(entry + 4) : u32(entry + 4);
        const std::uint8_t* value = entry + (bigTiff ? 12 : 8);
        std::uint8_t wide[8];
        const bool eightBytes = type == 16 || type == 17 || type == 18;
        // An eight-byte value does not fit a classic entry: it lies where the entry points.
        if (eightBytes && !bigTiff) {
          if (!readAt(u32(value), wide, 8)) {
            unreadable = true;
            break;
          }
          value = wide;
        }
        std::int64_t number = -1;
        if (count == 1) {
          switch (type) {
            case 1:  // BYTE
              number = value[0];
              break;
            case 6:  // SBYTE
              number = static_cast<std::int8_t>(value[0]);
              break;
            case 3:  // SHORT
              number = static_cast<std::int64_t>(u16(value));
              break;
            case 8:  // SSHORT
              number = static_cast<std::int16_t>(u16(value));
              break;
            case 4:   // LONG
            case 13:  // IFD
              number = static_cast<std::int64_t>(u32(value));
              break;
            case 9:  // SLONG
              number = static_cast<std::int32_t>(u32(value));
              break;
            case 16:  // LONG8
            case 18:  // IFD8
            case 17:  // SLONG8
              number = static_cast<std::int64_t>(
                  std::min<std::uint64_t>(u64(value), std::uint64_t{1} << 40));
              if (type == 17 && (u64(value) >> 63) != 0) number = -1;
              break;
            default:
              break;
          }
        }
        // A negative or otherwise unusable first entry makes libtiff refuse the directory.
        if (number < 0 || number > (std::int64_t{1} << 32) - 1) unreadable = true;
        *field = static_cast<std::uint64_t>(number);
      }
      if (!unreadable && width && height) {
        size.known = true;
        size.width = static_cast<std::int64_t>(*width);
        size.height = static_cast<std::int64_t>(*height);
      }
      break;
    }
  }
  stream.Reset();
  stream.SeekI(start);
  return size;
}

namespace {

// Where the toolkit's GIF reader stops reading a frame's compressed pixels, from at (the byte
// after the code size) of a frame of the given pixels: it takes the sub-blocks one whole at a
// time as its codes need them and stops at the end code, at a sub-block of length 0, at the end
// of the bytes, or as soon as the frame's pixels are all there, and reads whatever is left of
// the frame's sub-blocks as blocks. 0 for codes no encoder writes (beyond the next free one),
// whose strings the reader takes from entries it never set.
std::size_t gifPixelsEnd(const std::uint8_t* bytes, std::size_t count, std::size_t at, int bits,
                         std::int64_t pixels) {
  const int clear = 1 << bits;
  const int finish = clear + 1;
  int width = bits + 1;
  int next = clear + 2;
  int last = -1;
  std::vector<std::int64_t> length(4097, 1);  // each code's string; the roots are one long
  std::size_t restBytes = 0;                  // of the sub-block being read
  int restBits = 0;                           // of the last byte taken
  std::uint8_t lastByte = 0;
  std::int64_t written = 0;
  for (;;) {
    int code = (lastByte >> (8 - restBits)) & ((1 << width) - 1);
    bool ended = false;
    while (width > restBits) {
      if (restBytes == 0) {
        if (at >= count) return count;
        restBytes = bytes[at++];
        if (restBytes == 0) {
          ended = true;
          break;
        }
        if (restBytes > count - at) return count;
      }
      lastByte = bytes[at++];
      code += (lastByte & ((1 << (width - restBits)) - 1)) << restBits;
      --restBytes;
      restBits += 8;
    }
    if (ended) return at;
    restBits -= width;
    // The sub-block's unread bytes were taken with it.
    const std::size_t after = at + restBytes;
    if (code == finish) return after;
    if (code == clear) {
      width = bits + 1;
      next = clear + 2;
      last = -1;
      continue;
    }
    if (code > next || (code == next && last < 0)) return 0;
    const std::int64_t string = code == next ? length[last] + 1 : length[code];
    if (last >= 0 && next < 4096) {
      length[next] = length[last] + 1;
      ++next;
      if (next > (1 << width) - 1 && width < 12) ++width;
    }
    written += string;
    if (written >= pixels) return after;
    last = code;
  }
}

}  // namespace

bool gifFrameSizes(const std::uint8_t* bytes, std::size_t count, std::vector<ClaimedSize>& frames) {
  frames.clear();
  if (count < 13 || std::memcmp(bytes, "GIF8", 4) != 0) return false;
  std::size_t at = 13;
  if (bytes[10] & 0x80) at += 3u << ((bytes[10] & 7) + 1);
  // Skips a chain of sub-blocks; false when it runs past the end.
  auto skipBlocks = [&]() {
    while (at < count) {
      const std::size_t length = bytes[at++];
      if (length == 0) return true;
      at += length;
    }
    return false;
  };
  // The blocks as the toolkit's reader walks them, which is not always as the format lays them
  // out: a frame hidden where the reader looks is one it decodes.
  while (at < count) {
    const std::uint8_t introducer = bytes[at++];
    if (introducer == 0x3B) break;
    if (introducer == 0x21) {
      if (at >= count) break;
      const std::uint8_t label = bytes[at++];
      if (label == 0xF9) {
        at += 6;  // the reader takes a control block as six bytes, whatever its length says
      } else if (!skipBlocks()) {
        break;
      }
    } else if (introducer == 0x2C) {
      if (at + 9 > count) break;
      ClaimedSize frame;
      frame.known = true;
      frame.width = readLe16(bytes + at + 4);
      frame.height = readLe16(bytes + at + 6);
      const std::uint8_t flags = bytes[at + 8];
      at += 9;
      frames.push_back(frame);
      if (flags & 0x80) at += 3u << ((flags & 7) + 1);
      if (at >= count) break;
      const int bits = bytes[at++];
      if (bits < 1 || bits > 11) return false;
      at = gifPixelsEnd(bytes, count, at, bits,
                        std::max<std::int64_t>(frame.width * frame.height, 1));
      if (at == 0) return false;
    }
    // Any other byte the reader passes over, and so does this walk.
  }
  return true;
}

bool gifFramesAllowed(const std::uint8_t* bytes, std::size_t count) {
  if (count < 13 || std::memcmp(bytes, "GIF8", 4) != 0) return false;
  const std::uint32_t screenWidth = readLe16(bytes + 6);
  const std::uint32_t screenHeight = readLe16(bytes + 8);
  if ((screenWidth != 0 || screenHeight != 0) && !imageSizeAllowed(screenWidth, screenHeight)) {
    markBeyondBounds();
    return false;
  }
  std::vector<ClaimedSize> frames;
  if (!gifFrameSizes(bytes, count, frames)) return false;
  std::int64_t total = 0;
  for (const ClaimedSize& frame : frames) {
    total += frame.width * frame.height;
    if (!imageSizeAllowed(frame.width, frame.height) || total > kGifFramePixels) {
      markBeyondBounds();
      return false;
    }
  }
  // A damaged tail is left to the decoder, which keeps the frames before it.
  return !frames.empty();
}

ClaimedSize xpmClaimedSize(const std::uint8_t* bytes, std::size_t count) {
  ClaimedSize size;
  const char* text = reinterpret_cast<const char*>(bytes);
  // The toolkit's reader reads the text up to its first NUL.
  const char* end = text + count;
  if (const void* nul = std::memchr(text, '\0', count); nul != nullptr)
    end = static_cast<const char*>(nul);
  // The values line is the toolkit reader's: the first double quote once the /* */ comments
  // outside quoted text are gone. Single-quoted text holds no comment but may hold that quote; a
  // quote after a backslash does not end it. A decoy in a comment is never taken.
  const char* quote = nullptr;
  for (const char* at = text; at < end && quote == nullptr; ++at) {
    if (*at == '"') {
      quote = at;
    } else if (*at == '\'') {
      for (++at; at < end && !(*at == '\'' && at[-1] != '\\'); ++at)
        if (*at == '"') {
          quote = at;
          break;
        }
      if (at >= end) return size;
    } else if (*at == '/' && at + 1 < end && at[1] == '*') {
      for (at += 2; at < end && !(*at == '*' && at + 1 < end && at[1] == '/');) ++at;
      if (at >= end) return size;
      ++at;  // onto the comment's closing '/'
    }
  }
  if (quote == nullptr) return size;
  std::int64_t values[2] = {0, 0};
  const char* at = quote + 1;
  for (std::int64_t& value : values) {
    while (at < end && (*at == ' ' || *at == '\t')) ++at;
    if (at >= end || *at < '0' || *at > '9') return size;
    while (at < end && *at >= '0' && *at <= '9' && value <= kMaxImagePixels)
      value = value * 10 + (*at++ - '0');
  }
  size.known = true;
  size.width = values[0];
  size.height = values[1];
  return size;
}

ClaimedSize iffClaimedSize(const std::uint8_t* bytes, std::size_t count) {
  ClaimedSize size;
  if (count < 12 || std::memcmp(bytes, "FORM", 4) != 0) return size;
  std::size_t at = 12;
  while (count >= 8 && at <= count - 8) {
    const std::uint64_t length = readBe32(bytes + at + 4);
    if (std::memcmp(bytes + at, "BMHD", 4) == 0) {
      if (length < 4 || at + 12 > count) return size;
      size.known = true;
      size.width = readBe16(bytes + at + 8);
      size.height = readBe16(bytes + at + 10);
      return size;
    }
    at += 8 + length + (length & 1);
  }
  return size;
}

bool aniFramesAllowed(const std::uint8_t* bytes, std::size_t count) {
  if (count < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "ACON", 4) != 0)
    return false;
  wxMemoryInputStream stream(bytes, count);
  int frames = 0;
  // Walks the chunks, and into LIST chunks, whose icons are the frames.
  std::size_t at = 12;
  while (count >= 8 && at <= count - 8) {
    const std::uint64_t length = readLe32(bytes + at + 4);
    if (std::memcmp(bytes + at, "LIST", 4) == 0) {
      at += 12;  // into the list, behind its type
      continue;
    }
    if (std::memcmp(bytes + at, "icon", 4) == 0) {
      IconDirectory directory;
      if (!readIconDirectoryAt(stream, static_cast<wxFileOffset>(at + 8), directory) ||
          !iconDirectoryAllowed(directory))
        return false;
      if (++frames > 4096) return false;
    }
    at += 8 + length + (length & 1);
  }
  return true;
}

bool expandRunLengthBitmap(const std::uint8_t* bytes, std::size_t count,
                           std::vector<std::uint8_t>& out) {
  RunLengthBitmap bitmap;
  if (!readRunLengthBitmap(bytes, count, bitmap)) return false;
  // Plain copies: the pixel writer below takes them in.
  const std::uint32_t pixelsAt = bitmap.pixelsAt;
  const std::int64_t width = bitmap.width;
  const std::int64_t height = bitmap.height;
  const bool four = bitmap.four;
  const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
  out.assign(bytes, bytes + pixelsAt);
  out.resize(pixelsAt + stride * static_cast<std::size_t>(height), 0);
  // The same bitmap, 8 bits a pixel and stored plainly; a 4-bit one keeps its 16 colours.
  out[28] = 8;
  out[29] = 0;
  std::memset(out.data() + 30, 0, 8);  // compression, image size
  if (four && readLe32(bytes + 46) == 0) out[46] = 16;
  const std::size_t total = out.size();
  for (int i = 0; i < 4; ++i) out[2 + i] = static_cast<std::uint8_t>(total >> (8 * i));

  std::uint8_t* pixels = out.data() + pixelsAt;
  std::int64_t x = 0;
  std::int64_t y = 0;  // rows counted as stored, from the bottom
  auto put = [&](std::uint8_t index) {
    if (x < width && y < height) pixels[static_cast<std::size_t>(y) * stride + x] = index;
    ++x;
  };
  std::size_t at = pixelsAt;
  while (at + 1 < count && y < height) {
    const std::uint8_t run = bytes[at];
    const std::uint8_t value = bytes[at + 1];
    at += 2;
    if (run > 0) {
      for (int i = 0; i < run; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
      continue;
    }
    if (value == 0) {  // end of a row
      x = 0;
      ++y;
    } else if (value == 1) {  // end of the bitmap
      break;
    } else if (value == 2) {  // a jump right and up
      if (at + 1 >= count) break;
      x += bytes[at];
      y += bytes[at + 1];
      at += 2;
    } else {  // that many pixels as they are, padded to a whole 16-bit word
      const std::size_t stored = four ? (value + 1u) / 2 : value;
      if (at + stored > count) break;
      for (int i = 0; i < value; ++i)
        put(four ? (i % 2 == 0 ? bytes[at + i / 2] >> 4 : bytes[at + i / 2] & 15) : bytes[at + i]);
      at += (stored + 1) & ~std::size_t{1};
    }
  }
  return true;
}

bool oversizedJpegPlausible(const ClaimedSize& size, std::int64_t length) {
  if (!size.known || size.multiScan || size.width < 1 || size.height < 1) return false;
  if (size.sequentialArithmetic) return true;
  if (!size.sequentialHuffman) return false;
  const std::int64_t blocks = ((size.width + 7) / 8) * ((size.height + 7) / 8);
  return length >= blocks / 4;
}

int jpegScaleDenominator(std::int64_t width, std::int64_t height, int fitWidth, int fitHeight,
                         int maxWidth, int maxHeight, bool multiScan) {
  if (width < 1 || height < 1) return 0;
  if (multiScan && !imageSizeAllowed(width, height)) return 0;
  auto scaled = [](std::int64_t side, int scale) { return (side + scale - 1) / scale; };
  int limit = 1;
  while (limit <= 8 && !imageSizeAllowed(scaled(width, limit), scaled(height, limit))) limit *= 2;
  if (limit > 8) return 0;
  // The largest scale at which the decoded picture is still no smaller than it is shown.
  int fit = 1;
  if (fitWidth > 0 && fitHeight > 0) {
    const double shown = std::min({1.0, static_cast<double>(fitWidth) / static_cast<double>(width),
                                   static_cast<double>(fitHeight) / static_cast<double>(height)});
    while (fit < 8 && shown * (fit * 2) <= 1.0) fit *= 2;
  }
  int asked = 1;
  if (maxWidth > 0 || maxHeight > 0)
    while (asked < 8 && ((maxWidth > 0 && width / asked > maxWidth) ||
                         (maxHeight > 0 && height / asked > maxHeight)))
      asked *= 2;
  return std::max({limit, fit, asked});
}

namespace {

// The size a Netpbm header (P1 to P6, or a PAM's WIDTH and HEIGHT lines) claims, read without
// the bounds that make the reader call such a header invalid.
ClaimedSize pnmClaimedSize(const std::uint8_t* bytes, std::size_t count) {
  ClaimedSize size;
  if (count < 3 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '7') return size;
  std::size_t at = 2;
  // The next number, after white space and comments; -1 when there is none.
  auto number = [&]() -> std::int64_t {
    for (;;) {
      while (at < count && std::isspace(bytes[at]) != 0) ++at;
      if (at < count && bytes[at] == '#') {
        while (at < count && bytes[at] != '\n') ++at;
        continue;
      }
      break;
    }
    if (at >= count || bytes[at] < '0' || bytes[at] > '9') return -1;
    std::int64_t value = 0;
    while (at < count && bytes[at] >= '0' && bytes[at] <= '9') {
      value = std::min<std::int64_t>(value * 10 + (bytes[at++] - '0'), std::int64_t{1} << 40);
    }
    return value;
  };
  if (bytes[1] != '7') {
    const std::int64_t width = number();
    const std::int64_t height = number();
    if (width < 0 || height < 0) return size;
    size.known = true;
    size.width = width;
    size.height = height;
    return size;
  }
  std::int64_t width = -1;
  std::int64_t height = -1;
  for (;;) {
    while (at < count && (bytes[at] == '\n' || bytes[at] == '\r')) ++at;
    const std::size_t line = at;
    while (at < count && bytes[at] != '\n') ++at;
    if (at >= count) return size;
    const std::string text(reinterpret_cast<const char*>(bytes) + line, at - line);
    if (text.rfind("ENDHDR", 0) == 0) break;
    for (auto [key, field] : {std::pair{"WIDTH", &width}, std::pair{"HEIGHT", &height}}) {
      const std::size_t length = std::strlen(key);
      if (text.rfind(key, 0) != 0 || text.size() <= length ||
          std::isspace(static_cast<unsigned char>(text[length])) == 0)
        continue;
      const std::size_t digits = text.find_first_of("0123456789", length);
      if (digits == std::string::npos) continue;
      *field = 0;
      for (std::size_t i = digits;
           i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        *field = std::min<std::int64_t>(*field * 10 + (text[i] - '0'), std::int64_t{1} << 40);
    }
  }
  if (width < 0 || height < 0) return size;
  size.known = true;
  size.width = width;
  size.height = height;
  return size;
}

bool refusedBySize(const ClaimedSize& size) {
  return size.known && !imageSizeAllowed(size.width, size.height);
}

}  // namespace

bool pictureHeaderRefused(const std::uint8_t* bytes, std::size_t count) {
  if (count < 4) return false;
  if (bytes[0] == 0x89) {
    const ClaimedSize size = pngClaimedSize(bytes, count);
    return size.known && !pngReducedAllowed(size.width, size.height);
  }
  if (bytes[0] == 'B' && bytes[1] == 'M') return refusedBySize(bmpClaimedSize(bytes, count));
  if (bytes[0] == 'P') return refusedBySize(pnmClaimedSize(bytes, count));
  if (count >= 13 && std::memcmp(bytes, "GIF8", 4) == 0) {
    const std::uint32_t width = readLe16(bytes + 6);
    const std::uint32_t height = readLe16(bytes + 8);
    return (width != 0 || height != 0) && !imageSizeAllowed(width, height);
  }
  if (count >= 14 && std::memcmp(bytes, "qoif", 4) == 0)
    return !imageSizeAllowed(readBe32(bytes + 4), readBe32(bytes + 8));
  if (count >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0) {
    int width = 0;
    int height = 0;
    return WebPGetInfo(bytes, count, &width, &height) != 0 && !imageSizeAllowed(width, height);
  }
  if (bytes[0] == 0xFF && bytes[1] == 0xD8) {
    bool needMore = false;
    const ClaimedSize size = jpegClaimedSize(bytes, count, &needMore);
    // What the JPEG guard refuses whatever the file's length: coefficients beyond the bound
    // that libjpeg keeps at any scale, and a picture beyond the bounds coded in a way that is
    // never decoded reduced. The scan header may lie further on.
    if (!size.known || needMore) return false;
    if (size.multiScan && size.coefficientBytes > kMaxHeldBytes) return true;
    return !imageSizeAllowed(size.width, size.height) &&
           ((!size.sequentialHuffman && !size.sequentialArithmetic) || size.multiScan);
  }
  return false;
}

void replaceToolkitHandlers() {
  replaceHandler(new GuardedPngHandler);
  replaceHandler(new GuardedJpegHandler);
  replaceHandler(new GuardedGifHandler);
  replaceHandler(new GuardedTiffHandler);
  replaceHandler(new GuardedBmpHandler);
  replaceHandler(new GuardedIconHandler<wxICOHandler>);
  replaceHandler(new GuardedIconHandler<wxCURHandler>);
  replaceHandler(new HeaderGuardedHandler<wxTGAHandler, tgaClaimedSize, 18, tgaPixelBytes>);
  replaceHandler(new HeaderGuardedHandler<wxPCXHandler, pcxClaimedSize, 128, pcxPixelBytes>);
  replaceHandler(new HeaderGuardedHandler<wxXPMHandler, xpmClaimedSize, 65536>);
  replaceHandler(new HeaderGuardedHandler<wxIFFHandler, iffClaimedSize, 65536>);
  replaceHandler(new GuardedAniHandler);
}

}  // namespace tsl
