#include "preview/file_view.h"

#include "textview/large_text_view.h"

#include <utility>

namespace tsl {

void FileView::findAgain(bool forward) {
  if (web.pdfPageActive()) {
    // The page's argument asks for the previous match.
    web.sendToPdfPage(forward ? "window.tslPdfFindAgain && window.tslPdfFindAgain(false)"
                              : "window.tslPdfFindAgain && window.tslPdfFindAgain(true)");
    return;
  }
  search.again(forward);
}

bool FileView::showSource() {
  if (largeText || textControl) return true;
  // A listing has its own find; pictures have no text to search.
  if (listing.shownPager() || imageLike) return false;
  wxWindow* view = nullptr;
  if (!path.empty()) {
    view = text.viewOfFile(path, name);
  } else if (!memberName.empty()) {
    view = text.viewOfBytes(memberBytes, memberName);
  }
  if (!view) return false;
  // A large-text view is let go by setContent unless it is the content, so it is taken only
  // once it is.
  auto* large = dynamic_cast<LargeTextView*>(view);
  setContent(view);
  if (large) largeText = large;
  showingSource = true;
  return true;
}

bool FileView::showRendered() {
  if (!showingSource || path.empty()) return false;
  const wxString shown = path;
  showPath(shown);
  return true;
}

void openFileViewSearch(wxWindow* parent, FileView* view) {
  TextSearchDialog dialog(parent, view ? &view->textSearch() : nullptr);
  const int answer = dialog.ShowModal();
  if (!view) return;
  // Closed without a match (Esc, the close box): a search still running is not wanted.
  if (answer != wxID_OK) view->textSearch().cancel();
  view->CallAfter([view] { view->focusView(); });
}

}  // namespace tsl
