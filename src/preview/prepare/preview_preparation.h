// Turning a preview request into the data of a prepared preview: which kind the target is
// (by its name, then by what it holds) and, for text, the whole text read, decoded, laid out
// when it is JSON and handed to the request's document. Runs on the preview worker for a
// panel's view and on the GUI thread for a viewer window; touches no window and reports
// failure only by the result's kind.
#pragma once

#include "core/cancel_token.h"
#include "preview/prepare/preview_request.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tsl {

// Reads are cut into pieces of this size, and the stop request is looked at between them.
inline constexpr std::size_t kPreviewReadPiece = 1 << 20;

// JSON is laid out only while it nests no deeper than this and its laid-out text stays within
// the render limit: the laid-out text grows with the square of the depth, and the library's
// writer recurses once per level. Anything beyond is shown as it is.
inline constexpr int kJsonLayoutDepthLimit = 512;
inline constexpr std::size_t kJsonLayoutSizeLimit = kRenderLimit;

// The file's input, opened on the first call and kept in the request: null for content held in
// memory, for a member, for an empty path and when the file is no readable regular file (a
// FIFO is refused before it is opened). A failed open is not tried again.
ArchiveInput* openPreviewInput(PreviewRequest& request);

// A file the kernel makes up as it is read (/proc, /sys) has no size to read it by: it is read
// with a bounded read into the request's bytes, and then shown as bytes held in memory. False
// when it cannot be shown, with the reason in the result.
bool readKernelFileForPreview(PreviewRequest& request, PreparedPreview& result,
                              const CancelToken& cancel);

// The whole content, at most limit bytes (0: no limit), into out. False when it is larger,
// cannot be read whole, or the stop request came first.
bool readPreviewBytes(PreviewRequest& request, std::string& out, const CancelToken& cancel,
                      std::uint64_t limit);

// The text for the source view (kind Text, with its language, line statistics and the filled
// document), the large-text hand-over for a file of 16 MiB or more (LargeText, unread), or
// "No preview available" (Message) for binary content, a read that fails and a stop request.
void prepareSourceText(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel);

// Replaces text by its laid-out form (two-space indents) when it is JSON within the limits
// above; true when it did. Comments are allowed and dropped; anything else stays as it was.
bool layOutJson(std::string& text, const CancelToken& cancel);

// How deep the brackets of a JSON text nest, outside strings and comments, counted only up to
// stopAbove + 1.
int jsonNestingDepth(std::string_view text, int stopAbove);

// The preparation: decides the kind from the request (member check, missing facts, archive
// test, the name's kind) and runs the reader for it. Writes to the request only
// withinRenderLimit, input and inputOpened.
std::shared_ptr<PreparedPreview> preparePreview(PreviewRequest& request, const CancelToken& cancel);

}  // namespace tsl
