// The preparation steps of the files shown through a format reader's facts: fonts (opened for
// the font view), Windows shortcuts and audio or video files (parsed for their cards). Each
// step either fills the result and says so, or declines and leaves the result as it found it,
// so that the dispatch can try the content as a picture or as text instead.
#pragma once

#include "core/cancel_token.h"
#include "preview/prepare/preview_request.h"

#include <wx/image.h>

#include <string>

namespace tsl {

// Shortcut files larger than this are no shortcuts.
inline constexpr std::uint64_t kShortcutBytesLimit = 1 << 20;

// The font opened from the held bytes or the path, as kind Font.
bool prepareFont(PreviewRequest& request, PreparedPreview& result);
// The parsed shortcut with its target's type, whether that target is gone and its icon.
bool prepareShortcut(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel);
// A video container's facts (by the name's extension), else the audio facts; the cover picture
// travels fitted to the request's view size and the encoded cover bytes stay behind.
bool prepareMedia(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel);

// The image itself when it fits the box (or either is empty), else scaled down to fit with its
// aspect kept; invalid when the stop request came during the scaling.
wxImage fitImage(const wxImage& image, const wxSize& box, const CancelToken& cancel);
// The picture decoder's decoding of the bytes by any handler, fitted to box (whole for an
// empty box); invalid for none.
wxImage imageFromBytes(const std::string& bytes, const wxSize& box = wxSize(0, 0),
                       const CancelToken& cancel = {});

}  // namespace tsl
