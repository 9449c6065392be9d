// The PDF viewer page: one HTML text that loads pdf.js from the viewer bundle and shows one
// document with the program's tool bar, side panel, find row, properties box and password
// screen around it. Plain text building, no window.
#pragma once

#include <string>
#include <string_view>

namespace tsl {

// The page for a document. The addresses are relative to the page and go into single-quoted
// script strings as they are (percent-encoded names hold no quote or backslash);
// toolbarArguments are the two quoted arguments of the tool bar's home ('bottom', 'left').
std::string buildPdfViewerPage(std::string_view documentAddress, std::string_view libraryAddress,
                               std::string_view workerAddress, std::string_view viewerAddress,
                               std::string_view toolbarArguments);

}  // namespace tsl
