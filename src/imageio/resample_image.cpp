/*
 * Scales a picture by choosing one of two pixel routines and handing it separate colour and alpha
 * buffers, null where there is no alpha.
 */
#include "imageio/resample_image.h"

#include "formats/common/image_enlarge.h"
#include "formats/common/image_resampler.h"

namespace tsl {

wxImage resampleImage(const wxImage& source, int width, int height, const CancelToken& cancel) {
  if (width <= 0 || height <= 0 || !source.IsOk()) return {};
  if (width == source.GetWidth() && height == source.GetHeight()) return source;
  wxImage work = source;
  // An image with both keeps its alpha as it is; its mask is not carried into result.
  if (work.HasMask() && !work.HasAlpha()) {
    work = source.Copy();
    work.InitAlpha();
  }
  wxImage result;
  // Pixels start unfilled, so a failed resample below must not return result.
  if (!result.Create(width, height, false)) return {};
  const bool withAlpha = work.HasAlpha();
  if (withAlpha) result.SetAlpha();
  // Either side growing takes the bicubic filter for both axes, even when the other shrinks.
  const bool grows = width > work.GetWidth() || height > work.GetHeight();
  // From 100 × 50 to 120 × 40, the width grows, so enlargePixels does both axes.
  const auto resample = grows ? enlargePixels : reducePixels;
  if (!resample(work.GetData(), withAlpha ? work.GetAlpha() : nullptr, work.GetWidth(),
                work.GetHeight(), result.GetData(), withAlpha ? result.GetAlpha() : nullptr, width,
                height, cancel))
    return {};
  return result;
}

}  // namespace tsl
