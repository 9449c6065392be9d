// The decoder's own work, whichever process runs it: the picture read from a descriptor through
// the registered image handlers, reduced to the box, its facts gathered. The decoder process
// runs it for every request; the fuzz target runs it on hostile bytes directly.
#pragma once

#include "imageio/picture_decoder.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tsl {

struct PictureDecodeParams {
  PictureWant want = PictureWant::Fitted;
  wxSize box{0, 0};
  int index = -1;
  wxBitmapType type = wxBITMAP_TYPE_ANY;
  bool countFrames = false;
};

// Decodes the bytes of fd (read from offset 0 by pread, the descriptor's offset untouched).
// Reads fail once *stop is non-zero (stop may be null), which ends the decode at the handler's
// next read with Cancelled. Needs the image handlers registered (registerImageHandlers). The
// result's image carries the options of pictureOptionNames() that the handler set, and the
// full size as wxIMAGE_OPTION_ORIGINAL_WIDTH/HEIGHT.
PictureResult decodePictureHere(int fd, const PictureDecodeParams& params,
                                const std::atomic<std::uint32_t>* stop);

// The image options that travel with a decoded picture (see PictureResult::image).
const std::vector<wxString>& pictureOptionNames();

}  // namespace tsl
