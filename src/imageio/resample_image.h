// Image scaling for icons, thumbnails and previews: alpha-weighted bicubic scaling when a side
// grows (formats/image_enlarge.h), an alpha-weighted area average when shrinking
// (formats/image_resampler.h), so that small pictures keep their colours at transparent edges.
#pragma once

#include "core/job_control.h"

#include <wx/image.h>

namespace tsl {

// The source at width × height: the source itself (shared, not copied) when it already has
// that size; with an alpha channel exactly when the source has one (a mask is turned into
// alpha first, so the result then has no mask). The cancel flag is read before every output
// row; a cancelled call returns an invalid image, never a partly filled one.
// Sizes below 1 or an invalid source give an invalid image.
wxImage resampleImage(const wxImage& source, int width, int height, const CancelToken& cancel = {});

}  // namespace tsl
