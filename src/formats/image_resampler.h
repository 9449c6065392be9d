// Resizing a picture to an exact size: an area average when shrinking, in which every source
// pixel counts in proportion to the part of it an output pixel covers and colours are weighted
// by their alpha (so a transparent pixel's colour adds nothing), and the toolkit's bicubic
// scaling when a side grows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <wx/image.h>

namespace tsl {

// Area-average reduction of an RGB plane (and an optional alpha plane, null when opaque) of
// sourceWidth × sourceHeight into width × height, neither side larger than the source's.
// outAlpha is written only when alpha is given. stop is asked before every output row, the
// first included; when it answers true the call ends with false and the output is unfinished.
bool reducePixels(const std::uint8_t* rgb, const std::uint8_t* alpha, int sourceWidth,
                  int sourceHeight, std::uint8_t* outRgb, std::uint8_t* outAlpha, int width,
                  int height, const std::function<bool()>& stop);

// The source resized to width × height. The source itself (shared) when the size is already
// right; an invalid image for a size below 1, an invalid source, or a set cancel flag (read
// once per output row, so another thread may set it while this runs).
//
// Inline, so that it is compiled into its callers: this library links only the toolkit's base
// library, and wxImage lives in the windows library that the callers link.
inline wxImage resampleImage(const wxImage& source, int width, int height,
                             const std::atomic<bool>* cancel) {
  if (width <= 0 || height <= 0 || !source.IsOk()) return {};
  if (width == source.GetWidth() && height == source.GetHeight()) return source;
  if (width > source.GetWidth() || height > source.GetHeight())
    return source.Scale(width, height, wxIMAGE_QUALITY_BICUBIC);
  wxImage work = source;
  if (work.HasMask() && !work.HasAlpha()) {
    work = source.Copy();
    work.InitAlpha();
  }
  wxImage result;
  if (!result.Create(width, height, false)) return {};
  const bool withAlpha = work.HasAlpha();
  if (withAlpha) result.SetAlpha();
  const auto stop = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };
  if (!reducePixels(work.GetData(), withAlpha ? work.GetAlpha() : nullptr, work.GetWidth(),
                    work.GetHeight(), result.GetData(), withAlpha ? result.GetAlpha() : nullptr,
                    width, height, stop))
    return {};
  return result;
}

}  // namespace tsl
