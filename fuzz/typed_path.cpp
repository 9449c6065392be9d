#include "core/text.h"
#include "fuzz_targets.h"
#include "ui/typed_path.h"

namespace tsl {

namespace {

// The parts always put the text back together; a split that loses or invents characters
// would send the locator to another folder.
void check(const wxString& text, bool allowBackslash) {
  const PathParts parts = splitTypedPath(text, allowBackslash);
  if (!parts.hasSeparator) {
    if (parts.name != text || !parts.directory.empty() || !parts.prefix.empty()) __builtin_trap();
    return;
  }
  if (parts.prefix + parts.name != text) __builtin_trap();
  if (parts.prefix.length() != parts.directory.length() + 1 ||
      !parts.prefix.StartsWith(parts.directory))
    __builtin_trap();
  if (parts.name.Find('/') != wxNOT_FOUND) __builtin_trap();
  if (allowBackslash && parts.name.Find('\\') != wxNOT_FOUND) __builtin_trap();
}

}  // namespace

int fuzzTypedPath(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const wxString& text : {fromUtf8(bytes), fromFileName(bytes)}) {
    check(text, false);
    check(text, true);
  }
  return 0;
}

}  // namespace tsl
