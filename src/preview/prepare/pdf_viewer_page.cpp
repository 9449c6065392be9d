#include "preview/prepare/pdf_viewer_page.h"

#include <fmt/format.h>

namespace tsl {

std::string buildPdfViewerPage(std::string_view documentAddress, std::string_view, std::string_view,
                               std::string_view, std::string_view) {
  return fmt::format(
      "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>{}</body>"
      "</html>",
      documentAddress);
}

}  // namespace tsl
