// The file view's web page bridge as plain functions: the addresses it asks for, the ones it
// lets a page move to, and the texts it hands to the PDF viewer page. No window.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <string>
#include <string_view>

namespace tsl {

// The local address of a document path, with ".tslpdfview" appended for the PDF viewer page.
std::string localPageAddress(std::string_view documentPath, bool pdfViewer);

// The local path a page address names; empty for every other address.
std::string pathOfPageUrl(std::string_view url);

// Whether a page showing the document at documentPath may move to url: data:, about: and
// blob: addresses, and local addresses in the document's folder or below. A ".." cannot lead
// out: the path is resolved as written before it is compared.
bool pageMayNavigate(std::string_view url, std::string_view documentPath);

// text as a JSON string, UTF-8 kept as it is; bytes that are no UTF-8 become U+FFFD.
std::string jsonString(std::string_view text);

// The tool bar's home as the PDF viewer page's two single-quoted script arguments, from the
// "toolbarEdge" and "toolbarPlacement" preferences: "'bottom', 'left'" by default.
std::string pdfToolbarArguments();

// Pixels per inch for a page shown at its physical size: the mean of the screen's physical
// resolution, scaled by the window's content and DPI factors. 96 when the screen reports
// none, or a value no real screen has (the display server's figure is often made up).
double actualPixelsPerInch(wxSize rawPpi, double contentScale, double dpiScale);

// The text on the system clipboard; empty when it cannot be read or holds no text. GUI thread.
wxString readClipboardText();

}  // namespace tsl
