// The views of the preview kinds that keep no state of their own, built from what their
// preparation left. Each returns the window for the file view to install, sets the size the
// window asks for (wxDefaultSize: none) and keeps nothing.
#pragma once

#include "core/font_zoom.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxWindow;

namespace tsl {

class FileView;
namespace prepared {
struct Font;
}

// The font sheet of a prepared font, which it takes over; a message card when it has none.
wxWindow* makeFontSheet(FileView* parent, prepared::Font& font, FontScope scope, wxSize& preferred);

// The toolkit's HTML window showing html, resolving the page's files against the folder of
// basePath (none when it is empty). followTheme: the page is the program's own (rendered
// Markdown), which has no colours of its own and takes the list colours of the theme; a
// document's page keeps the toolkit's.
wxWindow* makeHtmlPane(wxWindow* parent, const wxString& html, const wxString& basePath,
                       bool followTheme, FontScope scope, wxSize& preferred);

}  // namespace tsl
