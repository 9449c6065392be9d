// The directory of an icon (.ico) or cursor (.cur) file: what the icon sheet lists and what the
// guarded icon handler checks before the toolkit decodes an entry.
#pragma once

#include "core/cancel_token.h"
#include "imageio/picture_decoder.h"

#include <wx/image.h>
#include <wx/stream.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tsl {

struct IconDirectory {
  struct Entry {
    std::int32_t width = 0;  // as the directory says; its 0 reads 256
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;  // from the image's own header; 0 when it could not be read
    std::int32_t colourCount = 0;
    bool isPng = false;
    std::int32_t hotspotX = -1;  // cursors only
    std::int32_t hotspotY = -1;
    // The size the image's own header claims (a bitmap's height without its mask); 0 when the
    // header could not be read. The directory's bytes can say one thing and the image another.
    std::int64_t imageWidth = 0;
    std::int64_t imageHeight = 0;
    // Where the image starts, from the directory's start; entries may share one image.
    std::uint32_t offset = 0;
    // A plain bitmap's colour rows, the fewest bytes behind its header that hold its pixels; 0
    // for a PNG, a compressed bitmap and a header that could not be read.
    std::int64_t pixelBytes = 0;
    // The bytes the stream holds from the image's start on; -1 when the stream does not say.
    std::int64_t bytesAvailable = -1;
  };

  bool isCursor = false;
  std::vector<Entry> entries;
};

// Reads the directory from the start of the stream (it must be seekable), then looks at each
// entry's image header. True when the header was sound and every entry of its count was read;
// the looks at the images never change the answer.
bool readIconDirectory(wxInputStream& stream, IconDirectory& out);
// The same for a directory that starts at base.
bool readIconDirectoryAt(wxInputStream& stream, wxFileOffset base, IconDirectory& out);

// Whether the images of the directory may be decoded, all of them as the icon sheet does: each
// within the picture bounds, and the pixels of all of them together within the bounds of one
// picture, an image shared by several entries counted once. The bitmap of entry index (of
// every entry for -1, when the decoder picks one) must have its pixel bytes in the file: a
// header claiming a large bitmap would otherwise cost its whole size before the read fails.
bool iconDirectoryAllowed(const IconDirectory& directory, int index = -1);

// The entry the toolkit's reader takes when asked for none: the widest with the most colours,
// later ones winning ties.
std::size_t preferredIconEntry(const std::vector<IconDirectory::Entry>& entries);

// The icon sheet shows each image at one picture pixel per screen pixel: no larger than this
// on a side (the largest an icon's directory can say), and all of them together no more pixels
// than this budget.
inline constexpr int kIconSheetSide = 256;
inline constexpr std::int64_t kIconSheetPixels = std::int64_t{kIconSheetSide} * kIconSheetSide * 16;
// Nor more tiles than this: each is a few controls the GUI thread makes and lays out at once,
// and a sheet of hundreds of small ones held it for half a second.
inline constexpr std::size_t kIconSheetTiles = 32;

// An icon or cursor file's images as its sheet shows them, decoded by the picture decoder (so
// never on the GUI thread), each reduced to fit kIconSheetSide.
struct IconSheetPictures {
  struct Picture {
    std::size_t entry = 0;  // into directory.entries
    wxImage image;
  };
  IconDirectory directory;
  // Directory order; an entry whose image could not be decoded, or came beyond the budget, is
  // left out. Entries sharing one image share its picture, decoded once; each is a tile of the
  // sheet and counts against the budget.
  std::vector<Picture> pictures;
  // Why there is no picture at all: the most telling failure among the entries'.
  PictureFailure failure = PictureFailure::None;
};

// Reads the directory of bytes and decodes its images, the one preferred as the main image
// first, then the smaller before the larger, until the budget is spent. False when the bytes
// hold no icon directory or the stop request came.
bool decodeIconSheet(const std::string& bytes, const CancelToken& cancel, IconSheetPictures& out);

}  // namespace tsl
