// An address a page asks the local scheme for, and a page's HTML as the policy goes into it.
// The first byte splits the rest into the two. Decoding must undo encoding, no address may
// reach past the folder, the viewer's page gets only its own page and document, and the policy
// may only ever be added, never change the page.
#include "fuzz_targets.h"
#include "preview/prepare/local_page.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace tsl {

int fuzzLocalPage(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = std::min<std::size_t>(data[0], rest.size());
  const std::string_view tail = rest.substr(0, split);
  const std::string_view html = rest.substr(split);

  const std::string path = pathFromLocalUrl(std::string(localWebOrigin) + std::string(tail));
  if (path.find('\0') != std::string::npos) std::abort();
  if (!path.empty() &&
      pathFromLocalUrl(localUrlFromPath(path)) != (path.starts_with('/') ? path : "/" + path))
    std::abort();
  // The folder does not exist, so nothing at all may be answered from it; a path that names
  // somewhere else must be refused before the disk is asked.
  const LocalPageScope scope("/tsl-fuzz-no-such-folder/page.html");
  const LocalPage page = scope.openPath(path);
  if (page.ok()) std::abort();
  if (!path.starts_with("/tsl-fuzz-no-such-folder/") &&
      page.refusal() != LocalPageRefusal::OutsideFolder)
    std::abort();
  // No bundle is set, so the viewer page showing a held document may get that document and
  // its own page, and the previewed page nothing at all.
  static const auto held = std::make_shared<const std::string>("%PDF-1.7");
  WebPageDocument viewer;
  viewer.path = "/tsl-fuzz-no-such-folder/doc.pdf";
  viewer.bytes = held;
  viewer.pageScripts = true;
  WebPageDocument preview;
  preview.path = "/tsl-fuzz-no-such-folder/page.html";
  const std::string address = std::string(localWebOrigin) + std::string(tail);
  if (answerLocalPage(address, viewer).answered() && path != viewer.path &&
      path != viewer.path + std::string(pdfViewerPageSuffix))
    std::abort();
  if (answerLocalPage(address, preview).answered()) std::abort();

  const std::string ascii = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                            std::string(previewContentPolicy()) + "\">";
  // A page marked as UTF-16 gets the element in its own code units, after the mark.
  const bool little = html.starts_with("\xFF\xFE");
  const bool big = html.starts_with("\xFE\xFF");
  std::string meta;
  for (const char c : ascii) {
    if (big) meta += '\0';
    meta += c;
    if (little) meta += '\0';
  }
  const std::string out = withContentPolicy(html);
  if (out.size() != html.size() + meta.size()) std::abort();
  const std::size_t at = out.find(meta);
  if (at == std::string::npos || at > html.size()) std::abort();
  if ((little || big) && (at < 2 || at % 2 != 0)) std::abort();
  if (out.compare(0, at, html.substr(0, at)) != 0 ||
      out.compare(at + meta.size(), std::string::npos, html.substr(at)) != 0)
    std::abort();

  // The tail as a request's Range header: a part always lies inside the answer.
  for (const std::int64_t size :
       {std::int64_t{0}, std::int64_t{1}, std::int64_t{1000}, std::int64_t{1} << 40}) {
    const LocalPageRange range = localPageRange(tail, size);
    if (range.kind == LocalPageRange::Kind::Whole && (range.first != 0 || range.length != size))
      std::abort();
    if (range.kind == LocalPageRange::Kind::Part &&
        (range.first < 0 || range.length <= 0 || range.first + range.length > size))
      std::abort();
  }
  return 0;
}

}  // namespace tsl
