#include "preview/web/local_page_scheme.h"

#include "preview/prepare/local_page.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <unordered_map>

namespace tsl {
namespace {

// What one view shows and what its page may still read; the streams answering the page share
// the budget, so a view that moves on stops them.
struct ShownDocument {
  WebPageDocument document;
  std::shared_ptr<LocalPageBudget> budget;
};

std::unordered_map<WebKitWebView*, ShownDocument>& pageDocuments() {
  static std::unordered_map<WebKitWebView*, ShownDocument> map;
  return map;
}

void forgetShownDocument(std::unordered_map<WebKitWebView*, ShownDocument>::iterator at) {
  if (at->second.budget != nullptr) at->second.budget->abandon();
  pageDocuments().erase(at);
}

// A GInputStream over a LocalPageStream, so that WebKit gets the bounded, piecewise reads and
// never more than the length announced with the answer.
struct PageInputStream {
  GInputStream parent;
  LocalPageStream* stream;
};
struct PageInputStreamClass {
  GInputStreamClass parent;
};

GType pageInputStreamType();
G_DEFINE_TYPE(PageInputStream, page_input_stream, G_TYPE_INPUT_STREAM)
GType pageInputStreamType() { return page_input_stream_get_type(); }

gssize pageStreamRead(GInputStream* base, void* buffer, gsize count, GCancellable* cancellable,
                      GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  auto* self = reinterpret_cast<PageInputStream*>(base);
  const std::ptrdiff_t got = self->stream->read(static_cast<char*>(buffer), count);
  // Also when the view has moved on from the page the stream was answering.
  if (got < 0) g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "read error");
  return got;
}

void pageStreamFinalize(GObject* object) {
  delete reinterpret_cast<PageInputStream*>(object)->stream;
  G_OBJECT_CLASS(page_input_stream_parent_class)->finalize(object);
}

void page_input_stream_class_init(PageInputStreamClass* klass) {
  G_INPUT_STREAM_CLASS(klass)->read_fn = pageStreamRead;
  G_OBJECT_CLASS(klass)->finalize = pageStreamFinalize;
}

void page_input_stream_init(PageInputStream* self) { self->stream = nullptr; }

void refusePageRequest(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void releaseSharedBytes(gpointer owner) {
  delete static_cast<std::shared_ptr<const std::string>*>(owner);
}

// The type goes into the headers too, where a page's fetch looks for it; nothing is cached,
// since what an address gives depends on the document the view shows at that moment (a view
// turned from the PDF viewer to a previewed page must not get the viewer's files from cache).
// The policy goes as a header, where no text of the page can move it out of the head. Every
// answer takes ranges, so the PDF viewer reads only the parts of a large document it draws.
void finishPageRequest(WebKitURISchemeRequest* request, GInputStream* stream,
                       const LocalPageRange& range, std::int64_t size,
                       const LocalPageAnswer& answer) {
  const std::string& mimeType = answer.mimeType;
  const bool part = range.kind == LocalPageRange::Kind::Part;
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, range.length);
  webkit_uri_scheme_response_set_status(response, part ? 206 : 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mimeType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mimeType.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Accept-Ranges", "bytes");
  soup_message_headers_append(headers, "Content-Length", std::to_string(range.length).c_str());
  if (part) {
    const std::string span = "bytes " + std::to_string(range.first) + "-" +
                             std::to_string(range.first + range.length - 1) + "/" +
                             std::to_string(size);
    soup_message_headers_append(headers, "Content-Range", span.c_str());
  }
  if (!answer.contentPolicy.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", answer.contentPolicy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes them
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// The range the request asks of an answer of size bytes; the whole when it asks none.
LocalPageRange requestedRange(WebKitURISchemeRequest* request, std::int64_t size) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, "Range") : nullptr;
  return localPageRange(value ? value : "", size);
}

void refuseRange(WebKitURISchemeRequest* request, std::int64_t size) {
  GInputStream* empty = g_memory_input_stream_new();
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
  webkit_uri_scheme_response_set_status(response, 416, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Range",
                              ("bytes */" + std::to_string(size)).c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(empty);
}

void answerPageRequest(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const auto it = pageDocuments().find(view);
  if (view == nullptr || it == pageDocuments().end()) return refusePageRequest(request);
  ShownDocument& shown = it->second;
  LocalPageAnswer answer = answerLocalPage(webkit_uri_scheme_request_get_uri(request),
                                           shown.document, shown.budget.get());
  if (!answer.answered()) return refusePageRequest(request);
  if (answer.bytes != nullptr) {
    // The answer keeps its share of the bytes for as long as WebKit reads them: a held
    // document may be hundreds of megabytes and is never copied.
    const std::string& bytes = *answer.bytes;
    const auto size = static_cast<std::int64_t>(bytes.size());
    const LocalPageRange range = requestedRange(request, size);
    if (range.kind == LocalPageRange::Kind::Unsatisfiable) return refuseRange(request, size);
    GBytes* shared = g_bytes_new_with_free_func(
        bytes.data() + range.first, static_cast<gsize>(range.length), releaseSharedBytes,
        new std::shared_ptr<const std::string>(answer.bytes));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(shared);
    g_bytes_unref(shared);
    finishPageRequest(request, stream, range, size, answer);
    g_object_unref(stream);
    return;
  }
  const std::int64_t size = answer.file.size();
  const LocalPageRange range = requestedRange(request, size);
  if (range.kind == LocalPageRange::Kind::Unsatisfiable) return refuseRange(request, size);
  auto* stream = static_cast<PageInputStream*>(g_object_new(pageInputStreamType(), nullptr));
  stream->stream =
      new LocalPageStream(std::move(answer.file), shown.budget, range.first, range.length);
  finishPageRequest(request, G_INPUT_STREAM(stream), range, size, answer);
  g_object_unref(stream);
}

void forgetPageView(gpointer, GObject* view) {
  const auto it = pageDocuments().find(reinterpret_cast<WebKitWebView*>(view));
  if (it != pageDocuments().end()) forgetShownDocument(it);
}

}  // namespace

void registerLocalPageScheme() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "tslweb", answerPageRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "tslweb");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tslweb");
}

void setLocalPageDocument(void* webKitWebView, WebPageDocument document) {
  auto* view = static_cast<WebKitWebView*>(webKitWebView);
  auto& map = pageDocuments();
  const auto it = map.find(view);
  if (document.path.empty()) {
    if (it != map.end()) {
      g_object_weak_unref(G_OBJECT(view), forgetPageView, nullptr);
      forgetShownDocument(it);
    }
    return;
  }
  if (it == map.end()) {
    g_object_weak_ref(G_OBJECT(view), forgetPageView, nullptr);
  } else if (it->second.budget != nullptr) {
    it->second.budget->abandon();
  }
  map[view] = ShownDocument{std::move(document), std::make_shared<LocalPageBudget>()};
}

}  // namespace tsl
