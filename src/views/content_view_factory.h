// Makes the content views that panels show in their content presentations (the quick view, the
// plain view, the hex view), and the viewer window's view of a file. The views live in libraries above the panels, so the application
// fills one factory at start and hands it to the panel manager; a presentation nobody makes a
// view for cannot be chosen. GUI thread only.
#pragma once

#include "ui/presentation.h"
#include "views/content_view.h"

#include <functional>
#include <map>

class wxWindow;

namespace tsl {

// Where a view is shown: in a panel, or on its own in a viewer window, whose views take the
// viewers' font size and are never a panel's.
enum class ContentPlace { Panel, ViewerWindow };

class ContentViewFactory {
 public:
  // Makes a view for presentation as a child of parent; may return null when it cannot.
  using Maker =
      std::function<ContentView*(wxWindow* parent, Presentation presentation, ContentPlace place)>;
  // A maker whose views are the same wherever they are shown.
  using AnyPlaceMaker = std::function<ContentView*(wxWindow* parent, Presentation presentation)>;

  // The view for one content presentation; a later maker for it replaces the earlier one.
  void add(Presentation presentation, Maker maker);
  void add(Presentation presentation, AnyPlaceMaker maker);
  bool canMake(Presentation presentation) const;
  // Null when no maker is known for presentation or it made none.
  ContentView* make(wxWindow* parent, Presentation presentation,
                    ContentPlace place = ContentPlace::Panel) const;

 private:
  std::map<Presentation, Maker> makers_;
};

}  // namespace tsl
