/*
 * Turns a prepared font into the window the file view shows: a font view in the system list
 * colours, or a message card when the preparation yielded no font.
 */
#include "preview/kind_views.h"

#include "preview/file_view.h"
#include "preview/info_card.h"
#include "viewers/font_view.h"

#include <wx/settings.h>

namespace tsl {

wxWindow* makeFontSheet(FileView* parent, prepared::Font& result, FontScope scope,
                        wxSize& preferred) {
  if (!result.font) return FileView::makeMessageCard(parent, "No preview available");
  const FontView::Colours colours{wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                                  wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT),
                                  cardAccentColour()};
  // The font moves into the view, leaving result spent.
  auto* view = new FontView(parent, std::move(result.font), scope, colours);
  preferred = view->preferredSize();
  return view;
}

}  // namespace tsl
