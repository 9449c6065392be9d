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

// Gives the image the handler type: also the program's own types, among them WebP's, whose
// number is the toolkit's wxBITMAP_TYPE_MAX, which wxImage::SetType asserts on. That one is
// set as a load through a handler of the type sets it, by a handler that reads nothing,
// registered with the image handlers (registerImageHandlers); without it the type stays unset.
void setPictureType(wxImage& image, wxBitmapType type);
// Registers that handler once (on the GUI thread, with the other image handlers).
void registerPictureTypeCarrier();

// The image options that travel with a decoded picture (see PictureResult::image).
const std::vector<wxString>& pictureOptionNames();

}  // namespace tsl
