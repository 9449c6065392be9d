/*
 * Creates the shared block for non-empty text and supplies the empty string for handles without
 * one; the pointer constructors convert to wxString and delegate.
 */
#include "core/shared_text.h"

#include <ostream>

namespace tsl {

SharedText::SharedText(const wxString& text) {
  if (!text.empty()) block_ = new Block(text);
}

SharedText::SharedText(const char* text) : SharedText(wxString(text)) {}

SharedText::SharedText(const wchar_t* text) : SharedText(wxString(text)) {}

const wxString& SharedText::emptyText() noexcept {
  thread_local const wxString empty;
  return empty;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

}  // namespace tsl
