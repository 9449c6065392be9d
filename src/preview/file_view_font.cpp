#include "preview/file_view.h"
#include "preview/info_card.h"
#include "viewers/font_view.h"

#include <wx/settings.h>

namespace tsl {

void FileView::showFont(prepared::Font& result) {
  if (!result.font) {
    setContent(makeMessageCard(this, "No preview available"));
    return;
  }
  const FontView::Colours colours{wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                                  wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT),
                                  cardAccentColour()};
  auto* view = new FontView(this, std::move(result.font), fontScope, colours);
  preferredSize = view->preferredSize();
  setContent(view);
}

}  // namespace tsl
