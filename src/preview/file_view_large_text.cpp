#include "preview/file_view.h"

namespace tsl {

void FileView::showLargeText(const wxString& filePath) {
  (void)filePath;
  setContent(makeMessageCard(this, "No preview available"));
}

}  // namespace tsl
