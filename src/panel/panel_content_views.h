// The content views of a panel in a content presentation (quick view and the like): which one
// is shown, the ones kept hidden to come back with their presentation, and the content the
// shown one was last offered, loaded only once the window idles so that a burst of cursor moves
// costs one load. GUI thread only; owned by the panel, whose window the views are made in.
#pragma once

#include "archive/content_ref.h"
#include "ui/presentation.h"

#include <wx/string.h>

#include <functional>
#include <map>
#include <memory>

class wxIdleEvent;
class wxWindow;

namespace tsl {

class ContentView;
class ContentViewFactory;

class PanelContentViews {
 public:
  struct Hooks {
    // The shown view reported what it shows: the status row and the header take it up.
    std::function<void(const wxString& text)> statusChanged;
    // A click into the shown view: its panel becomes the active one.
    std::function<void()> activated;
    // The shown view chose a path to show in the panel beside; false when nothing took it.
    std::function<bool(const wxString& path, bool intoDirectory)> openPathBeside;
  };
  // parent: the panel the views are made in; it must outlive this.
  PanelContentViews(wxWindow* parent, Hooks hooks);
  ~PanelContentViews();
  PanelContentViews(const PanelContentViews&) = delete;
  PanelContentViews& operator=(const PanelContentViews&) = delete;

  // The view shown now; null in a listing presentation.
  ContentView* shown() const { return shown_; }
  // Where the views come from (the panel manager hands on the application's). Without a maker
  // for a content presentation, or when it makes nothing, that presentation is refused. A new
  // factory drops the views made by the one before.
  void setFactory(std::shared_ptr<const ContentViewFactory> factory);
  bool canMake(Presentation presentation) const;
  // The view for a content presentation becomes the shown one: the one kept from an earlier
  // time, else a new one; null when none can be made.
  ContentView* show(Presentation presentation);
  // The shown view leaves the panel: kept hidden when no view of its presentation is kept yet
  // and its factory is still the one in force. False when nothing was kept (none was shown,
  // or it went), so that the window leaving is the caller's to destroy.
  bool putAway();
  // The panel's windows go with it: nothing is shown or kept from now on.
  void release();

  // Show this content once the window idles, unless the same content was stored before and
  // force is not set. Cursor moves in between only replace what is waiting.
  void showCursorContent(const ContentRef& content, bool force);
  // Esc: the shown view stops what it is reading or listing; true when it did, so the key is
  // used up.
  bool stopWork();
  // The header of a content presentation: what the shown view last reported.
  wxString quickViewTitle() const;

 private:
  void wire();
  void unwire();
  void dropKept();
  void onIdle(wxIdleEvent& event);

  wxWindow* parent_;
  Hooks hooks_;
  ContentView* shown_ = nullptr;
  std::shared_ptr<const ContentViewFactory> factory_;
  // Content views are costly to make (a worker, a browser page): one left for a listing stays,
  // hidden, to be shown again when its presentation comes back.
  std::map<Presentation, ContentView*> kept_;
  bool keepShown_ = true;  // false once the factory that made it is replaced
  // The content last offered, and whether it still waits to be shown.
  ContentRef content_;
  bool haveContent_ = false;
  bool contentPending_ = false;
  // What the shown view last reported, for the header.
  bool hasStatus_ = false;
  wxString statusText_;
  int percent_ = -1;
};

}  // namespace tsl
