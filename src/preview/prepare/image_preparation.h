// The picture steps of the preparation: decoding a picture for the image view in the decoder
// process (imageio/picture_decoder.h), recognising icon and cursor files for the icon sheet,
// and finishing a decoded picture (EXIF facts, upright orientation, a copy scaled to the view).
// Run where the rest of the preparation runs, the preview worker, never the GUI thread (a
// decode waits for the decoder's answer); a stop request reaches the decoder at its next read.
#pragma once

#include "core/cancel_token.h"
#include "imageio/icon_directory.h"
#include "imageio/picture_decoder.h"
#include "preview/prepare/preview_request.h"

#include <wx/image.h>

#include <cstdint>
#include <memory>

namespace tsl {

// EXIF facts come from at most this many leading bytes; at most headBytesLimit of a file's
// head travel with the result to the image view (its format description reads them).
inline constexpr std::size_t kExifBytesLimit = 262144;
inline constexpr std::size_t kHeadBytesLimit = 524288;
// Icon files are held whole up to this size; larger ones are read again by path.
inline constexpr std::uint64_t kIconBytesLimit = 33554432;

// The request's content as a stream the toolkit's handlers read: a memory stream over held
// bytes, else a stream over the request's input (never closing it). Null when there is neither,
// e.g. for a path that is no regular file.
std::unique_ptr<wxInputStream> openPreviewImageStream(PreviewRequest& request);

// Decodes the content with the handler of type (wxBITMAP_TYPE_ANY tries every one) in the
// decoder process: fitted into a square of the view size's longer side (either way round, for
// an EXIF turn still to come), or whole when the request has no view size. The picture comes
// with its full size as wxIMAGE_OPTION_ORIGINAL_WIDTH/HEIGHT. None, or why there is no picture.
PictureFailure decodePreviewImage(PreviewRequest& request, wxImage& out, const CancelToken& cancel,
                                  wxBitmapType type);
// The same; false when there is no picture for any reason.
bool loadPreviewImage(PreviewRequest& request, wxImage& out, const CancelToken& cancel,
                      wxBitmapType type);
// What the view says instead of a picture that failed so: "Cannot load image" for bytes no
// decoder takes, and otherwise that it could not be shown within the limits, or may be damaged.
const char* pictureFailureMessage(PictureFailure failure);

// An icon or cursor file (by its directory) becomes an icon sheet, anything else a decoded
// picture, or the message "Cannot load image". Picture files always end here.
void prepareImage(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel);
void prepareIconSheet(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel);
// False (nothing written but facts) when the SVG handler cannot draw the file: it is then
// shown as text, with the notice of svgFailureNotice set on result.
bool prepareSvg(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel);
// Reads the EXIF facts and the head bytes, turns the picture upright and scales a copy down to
// the view size; false when the stop request came.
bool finishImage(wxImage image, PreviewRequest& request, PreparedPreview& result,
                 const CancelToken& cancel);
// For content whose name promised no picture: an icon sheet or a picture when a handler
// recognises the bytes (the answer is also left in result.isImageFact, and a known answer is
// taken from request.knownImage); false when it is none or could not be decoded.
bool prepareSniffedImage(PreviewRequest& request, PreparedPreview& result,
                         const CancelToken& cancel);

// The size a picture is scaled down to for a box: the largest that fits with the same aspect
// (each side at least 1); the picture's own when it fits already or either size is empty.
wxSize previewFitSize(const wxSize& picture, const wxSize& box);

}  // namespace tsl
