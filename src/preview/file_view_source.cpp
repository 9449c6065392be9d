#include "preview/file_view.h"

namespace tsl {

void FileView::showSourceView(PreparedPreview& result) {
  (void)result;
  setContent(makeMessageCard(this, "No preview available"));
}

}  // namespace tsl
