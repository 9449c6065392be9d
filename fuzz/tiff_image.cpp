// A TIFF decoded into a small box, as the preview decodes one larger than its box: libtiff
// reads hostile directories and strips, and the rows go through its conversion routines into
// the reducer. The picture must come out within the box, with buffers of its size, and libtiff
// must have read the size the guard in front of the toolkit's reader judged.
#include "fuzz_targets.h"
#include "imageio/image_handlers.h"
#include "imageio/tiff_reader.h"
#include "imageio/toolkit_handlers.h"

#include <wx/mstream.h>

#include <cstdlib>

namespace tsl {

int fuzzTiffImage(const std::uint8_t* data, std::size_t size) {
  for (const int index : {-1, 1}) {
    wxMemoryInputStream stream(data, size);
    // A few bytes may claim a picture of 2^27 pixels of zeros, which takes seconds to go
    // through: the fuzzer spends its time on the directories and codecs instead.
    const ClaimedSize claimed = tiffClaimedSize(stream, index);
    if (!claimed.known || claimed.width * claimed.height > (std::int64_t{1} << 20)) continue;
    wxImage image;
    if (!loadTiffToFit(stream, index, 12, 7, image)) continue;
    if (!image.IsOk() || image.GetWidth() < 1 || image.GetHeight() < 1 || image.GetWidth() > 12 ||
        image.GetHeight() > 7 || image.GetData() == nullptr)
      std::abort();
    // The size the guard judged is the one libtiff decoded, whatever the directory repeats.
    if (image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_WIDTH) != claimed.width ||
        image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_HEIGHT) != claimed.height)
      std::abort();
  }
  fuzzThroughDecoder(data, size, wxBITMAP_TYPE_TIFF);
  return 0;
}

}  // namespace tsl
