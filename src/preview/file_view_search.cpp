#include "preview/file_view.h"

namespace tsl {

void FileView::beginTextSearch(const wxString& pattern, bool regex, bool matchCase, bool forward) {
  (void)pattern;
  (void)regex;
  (void)matchCase;
  (void)forward;
  if (onSearchDone) onSearchDone(false, false);
}

void FileView::setSearchCallback(std::function<void(bool found, bool lineTruncated)> callback) {
  onSearchDone = std::move(callback);
}

}  // namespace tsl
