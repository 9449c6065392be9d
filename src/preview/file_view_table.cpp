/*
 * Turns an already parsed table into a child window and reports the size it wants through the
 * caller's reference.
 */
#include "preview/file_view_table.h"

#include "preview/info_card.h"
#include "viewers/csv_view.h"

#include <wx/settings.h>

#include <utility>

namespace tsl {

wxWindow* makeCsvView(wxWindow* parent, CsvTable table, FontScope scope, wxSize& preferred) {
  // Looked up on each call, so a view built after a theme change takes the new colours.
  const ViewColours colours{wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                            wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT),
                            cardAccentColour()};
  // The table is emptied into the view here; wxWidgets parents destroy their children, so callers
  // never delete the result.
  auto* view = new CsvView(parent, std::move(table), scope, colours);
  preferred = view->preferredSize();
  return view;
}

}  // namespace tsl
