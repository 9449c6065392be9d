// The viewer window's views as the program makes them for a file: file views in the viewers'
// font area, rich or plain by the presentation asked for.
#pragma once

#include "core/font_zoom.h"
#include "core/text_mode.h"
#include "preview/file_view.h"
#include "views/content_view_factory.h"

#include <memory>

namespace tsl::test {

inline std::shared_ptr<const ContentViewFactory> viewerFileViews() {
  auto views = std::make_shared<ContentViewFactory>();
  for (const Presentation presentation : {Presentation::View, Presentation::PlainView}) {
    views->add(presentation, [](wxWindow* parent, Presentation shown, ContentPlace place) {
      return static_cast<ContentView*>(new FileView(
          parent, place == ContentPlace::ViewerWindow ? FontScope::Viewers : FontScope::Panels,
          shown == Presentation::PlainView ? TextMode::Plain : TextMode::Rich));
    });
  }
  return views;
}

}  // namespace tsl::test
