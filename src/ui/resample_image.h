// Image scaling for icons and thumbnails: bicubic when a side grows, an alpha-weighted area
// average when shrinking, so that small pictures keep their colours at transparent edges.
#pragma once

#include "core/job_control.h"

#include <wx/image.h>

namespace tsl {

// A new width × height image; carries an alpha channel when the source has one (a mask is
// turned into alpha first). The cancel flag, when given, is polled per row; a cancelled call
// returns an invalid image. Sizes below 1 or an invalid source give an invalid image.
wxImage resampleImage(const wxImage& source, int width, int height, const CancelToken& cancel = {});

}  // namespace tsl
