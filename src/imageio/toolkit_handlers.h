// The toolkit's own decoders behind a size check: each reads the picture's size from the header
// (and for a GIF every frame's) before the toolkit allocates anything, and refuses a picture
// beyond imageSizeAllowed. The header readers are exposed for the tests and the fuzz target.
#pragma once

#include <wx/stream.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsl {

// What a header claims. known is false when the bytes at hand do not say (cut short, or not
// this format); the guards then refuse the load, since the decoder behind would have nothing
// sound to go by either.
struct ClaimedSize {
  bool known = false;
  std::int64_t width = 0;
  std::int64_t height = 0;
  // JPEG only: the scans refine the whole picture, so libjpeg keeps every coefficient of the
  // full size whatever scale it decodes at.
  bool progressive = false;
  // JPEG only: coded by Huffman tables in one sequential pass (SOF0, SOF1).
  bool sequentialHuffman = false;
  // JPEG only: arithmetic-coded in one sequential pass (SOF9).
  bool sequentialArithmetic = false;
  // JPEG only: progressive, or the first scan does not hold every component (also when it
  // could not be found): libjpeg then keeps the coefficients of the whole picture.
  bool multiScan = false;
  // JPEG only: the bytes those coefficients take at full size, every component as libjpeg
  // pads it to whole blocks of its sampling.
  std::int64_t coefficientBytes = 0;
};

ClaimedSize pngClaimedSize(const std::uint8_t* bytes, std::size_t count);
ClaimedSize bmpClaimedSize(const std::uint8_t* bytes, std::size_t count);
// The fewest bytes, from the file's start, that hold a plainly stored bitmap's pixels; 0 for a
// run-length one (any shorter), a header cut short or one beyond the bounds.
std::int64_t bmpPixelBytes(const std::uint8_t* bytes, std::size_t count);
ClaimedSize tgaClaimedSize(const std::uint8_t* bytes, std::size_t count);
ClaimedSize pcxClaimedSize(const std::uint8_t* bytes, std::size_t count);
// The fewest bytes, from the file's start, that can hold a TGA's or a PCX's pixels: stored
// plainly, every row; run-length encoded, the format's densest encoding of them (a TGA packet
// stands for at most 128 pixels, a PCX run for at most 63 bytes of a row, and neither format
// can skip pixels). 0 for a header the bytes do not hold, or one the toolkit's reader refuses
// by itself; the largest value for a PCX whose rows are shorter than its pixels.
std::int64_t tgaPixelBytes(const std::uint8_t* bytes, std::size_t count);
std::int64_t pcxPixelBytes(const std::uint8_t* bytes, std::size_t count);
// Whether a 4- or 8-bit run-length encoded bitmap's codes, as far as the bytes go, reach the end
// of the bitmap, its last row or the end of its last row. Jumps and the early end are legal ways
// to leave pixels out, so any such stream counts, however few its bytes; one that stops short
// of all of them is cut short. False for any other bitmap.
bool runLengthBitmapComplete(const std::uint8_t* bytes, std::size_t count);
// The same bitmap with its 4- or 8-bit run-length encoded pixels stored plainly at 8 bits a
// pixel (rows padded, bottom-up, skipped pixels taking colour 0); false for any other bitmap.
bool expandRunLengthBitmap(const std::uint8_t* bytes, std::size_t count,
                           std::vector<std::uint8_t>& out);

// The values line of an XPM file ("width height colours characters").
ClaimedSize xpmClaimedSize(const std::uint8_t* bytes, std::size_t count);
// The bitmap header (BMHD) of an IFF picture.
ClaimedSize iffClaimedSize(const std::uint8_t* bytes, std::size_t count);
// The first frame header (SOF0..SOF15 but DHT, JPG and DAC) and the first scan header after it;
// unknown when the frame header lies beyond the bytes, with needMore set when more bytes could
// still find it or the scan header behind it.
ClaimedSize jpegClaimedSize(const std::uint8_t* bytes, std::size_t count, bool* needMore = nullptr);
// The frames of a whole GIF file: false when any frame (or the logical screen, when it is not
// 0 × 0) is beyond the bounds, the frames hold more than 2^28 pixels together (the toolkit
// keeps every frame decoded), or the block structure is broken before the first frame.
bool gifFramesAllowed(const std::uint8_t* bytes, std::size_t count);
// Every frame of a GIF file that the toolkit's reader decodes, found where it looks for them: it
// takes any byte that starts no block as nothing, a control block as six bytes, and the blocks
// left of a frame's pixels after their end as blocks. False for pixels coded in a way no
// encoder writes, whose decoding is not foreseeable (frames then holds those before).
bool gifFrameSizes(const std::uint8_t* bytes, std::size_t count, std::vector<ClaimedSize>& frames);

// The size of directory index (the first for -1) of a TIFF stream, found by seeking through
// its directories from the current position (put back afterwards); unknown when the stream
// cannot seek.
ClaimedSize tiffClaimedSize(wxInputStream& stream, int index);

// Every icon of an animated cursor (RIFF "ACON") within the bounds; false for anything else.
bool aniFramesAllowed(const std::uint8_t* bytes, std::size_t count);

// The libjpeg scale denominator (1, 2, 4 or 8) for a picture of width × height: the largest
// that still covers the fit box (0 × 0: no box), never smaller than the one the caller's own
// maximum asks for (0: none), and at least the one that brings the picture within the
// bounds; 0 when even 1/8 does not, and for a picture beyond the bounds at full size whose
// scans libjpeg keeps whole (multiScan), which no scale makes smaller.
// Whether length bytes (from the start of the file) can hold a JPEG of the claimed size beyond
// the bounds, which is only decoded reduced: a sequential Huffman scan spends at least two bits
// on every 8 × 8 block of its first component (a DC code and an end of block), so a shorter
// file is cut short or lies about its size, and would show as a blank picture. A sequential
// arithmetic-coded scan can spend far less than a bit on a block, so no length tells there: it is
// decoded reduced as it comes, which the decoder's own limits keep in bounds. Other codings and
// multi-scan files beyond the bounds are refused.
bool oversizedJpegPlausible(const ClaimedSize& size, std::int64_t length);

int jpegScaleDenominator(std::int64_t width, std::int64_t height, int fitWidth, int fitHeight,
                         int maxWidth, int maxHeight, bool multiScan = false);

// How many of a file's first bytes pictureHeaderRefused looks at.
inline constexpr std::size_t kPictureHeadBytes = 65536;
// Whether a file's first bytes already say that no handler will show it: they begin a PNG, BMP,
// GIF, PNM or PAM, QOI, WebP or JPEG whose header claims a picture the handlers refuse by its
// size whatever bytes follow. For a member of an archive, which would otherwise be extracted
// whole first. False for anything else, a header cut short included.
bool pictureHeaderRefused(const std::uint8_t* bytes, std::size_t count);

// Replaces the registered toolkit handlers of PNG, JPEG, GIF, TIFF, BMP, ICO, CUR, ANI, TGA,
// PCX, XPM and IFF by their guarded versions (same names, types and order of probing).
void replaceToolkitHandlers();

}  // namespace tsl
