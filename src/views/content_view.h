// A view that shows the content of one entry (the quick view, the plain view, the hex view)
// instead of a listing. A panel in a content presentation holds one and tells it what to show;
// the view loads it on a worker of its own, so none of these calls blocks.
#pragma once

#include "archive/content_ref.h"
#include "views/panel_view.h"

#include <wx/string.h>

#include <functional>

namespace tsl {

class ContentView : public PanelView {
 public:
  // Shows a file or folder on disk or an archive member; an invalid reference clears the view.
  virtual void show(const ContentRef& content) = 0;

  // The view's status changed: a busy flag, a text and a percentage (-1 for none).
  virtual void setOnStatus(std::function<void(bool, const wxString&, int)> callback) {
    (void)callback;
  }
  // The toolbar preferences changed: the view moves its toolbar to the edge and place they name.
  virtual void applyToolbarPlacement() {}
  // The image information overlay, shared by every view that shows images, changed: paint the
  // image again.
  virtual void refreshImage() {}

  // Esc: stops what the view is reading or listing (a file on a hung mount, a long archive);
  // true when there was something to stop.
  virtual bool stopWork() { return false; }

  // The user clicked or typed into the view.
  virtual void setOnActivated(std::function<void()> callback) { (void)callback; }
  // The user chose a path shown in the view (a link, a folder); true when it was opened.
  virtual void setOnOpenPath(
      std::function<bool(const wxString& path, bool intoDirectory)> callback) {
    (void)callback;
  }
};

}  // namespace tsl
