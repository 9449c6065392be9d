#include "preview/document_loader.h"

#include "textview/text_window_job.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace tsl {
namespace {

// The engine's loader is its own class, unknown to the sanitizer's type checks, which would
// take every call through the interface for a call on a wrong object.
#if defined(__clang__) || defined(__GNUC__)
#define TSL_SOURCE_ENGINE_CALL __attribute__((no_sanitize("vptr")))
#else
#define TSL_SOURCE_ENGINE_CALL
#endif

TSL_SOURCE_ENGINE_CALL int engineAddData(DocumentLoader* loader, const char* data, int length) {
  return loader->AddData(data, length);
}
TSL_SOURCE_ENGINE_CALL void* engineConvert(DocumentLoader* loader) {
  return loader->ConvertToDocument();
}

}  // namespace

ScintillaDocumentLoader::~ScintillaDocumentLoader() { releaseDocumentLoaderInBackground(loader_); }

int ScintillaDocumentLoader::addData(const char* data, std::size_t length) {
  if (!loader_) return -1;
  // The engine counts in int: larger runs go in pieces.
  while (length > 0) {
    const int piece = static_cast<int>(std::min<std::size_t>(length, INT_MAX));
    if (const int status = engineAddData(loader_, data, piece); status != 0) return status;
    data += piece;
    length -= static_cast<std::size_t>(piece);
  }
  return 0;
}

void* ScintillaDocumentLoader::releaseDocument() {
  if (!loader_) return nullptr;
  void* document = engineConvert(loader_);
  loader_ = nullptr;
  return document;
}

std::unique_ptr<ScintillaDocumentLoader> makeScintillaLoader(wxStyledTextCtrl* host,
                                                             std::size_t bytes) {
  if (bytes > static_cast<std::size_t>(INT64_MAX)) return nullptr;
  DocumentLoader* loader = createDocumentLoader(host, static_cast<std::int64_t>(bytes));
  if (!loader) return nullptr;
  return std::make_unique<ScintillaDocumentLoader>(loader);
}

}  // namespace tsl
