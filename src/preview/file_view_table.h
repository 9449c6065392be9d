// The table view of a prepared delimited-text file, as the file view installs it.
#pragma once

#include "core/font_zoom.h"
#include "formats/text/csv_table.h"

#include <wx/gdicmn.h>

class wxWindow;

namespace tsl {

// A table view child of parent over the table (moved in), in the list colours with the cards'
// accent, and the size the view asks for in preferred.
wxWindow* makeCsvView(wxWindow* parent, CsvTable table, FontScope scope, wxSize& preferred);

}  // namespace tsl
