// Delimited text (.csv, .tsv, .tab) read into a table for the table view.
#pragma once

#include "core/cancel_token.h"
#include "preview/prepare/preview_request.h"

#include <cstdint>

namespace tsl {

// The most rows a preview reads; the rest of a longer file is left unread.
inline constexpr std::int64_t kTableRowLimit = 200'000;

// Reads the content (at most kTableLimit bytes, UTF-16 decoded, bytes that are no UTF-8 taken
// as Windows-1252) and parses it with the delimiter detected. Takes the table (kind Table) only
// when it has a row and at least two columns; false otherwise, also when the content is larger,
// cannot be read or the stop request came first, so that the file is shown as text instead.
bool prepareCsv(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel);

}  // namespace tsl
