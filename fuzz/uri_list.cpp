// Input: a text/uri-list as another program may send it with a drop. Whatever is taken for a
// local file must be a path the copy can use as it is: absolute, with no empty, "." or ".."
// step, no NUL, and its bytes kept exactly through the toolkit string.
#include "core/text.h"
#include "fuzz_targets.h"
#include "model/dropped_uris.h"

#include <string>
#include <string_view>

namespace tsl {

namespace {

bool fuzzDroppedPathIsUsable(const std::string& path) {
  if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
  if (path.find('\0') != std::string::npos || path.find("//") != std::string::npos) return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view step(path.data() + start, end - start);
    if (step.empty() || step == "." || step == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string fuzzEscapeAll(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : bytes) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace

int fuzzUriList(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const DroppedUris dropped = parseUriList(text, "box");
  for (const wxString& path : dropped.paths) {
    const std::string bytes = toFileName(path);
    if (!fuzzDroppedPathIsUsable(bytes)) __builtin_trap();
    // The name survives the round trip through a toolkit string.
    if (toFileName(fromFileName(bytes)) != bytes) __builtin_trap();
    // A fully escaped path names the same file.
    std::string uri = "file://";
    std::size_t start = 1;
    while (start <= bytes.size()) {
      std::size_t end = bytes.find('/', start);
      if (end == std::string::npos) end = bytes.size();
      uri += "/" + fuzzEscapeAll(std::string_view(bytes).substr(start, end - start));
      start = end + 1;
    }
    if (localPathOfUri(uri, "") != bytes) __builtin_trap();
  }
  // Decoding undoes escaping for any bytes.
  if (percentDecode(fuzzEscapeAll(text.substr(0, 4096))) != text.substr(0, 4096)) __builtin_trap();
  return 0;
}

}  // namespace tsl
