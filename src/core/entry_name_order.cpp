/*
 * Compares two entry names by the rule a sort mode selects, and returns -1, 0 or 1 whichever rule
 * applies. The overload for entries passes on only their names, so both forms give the same order.
 */
#include "core/entry_name_order.h"

#include <wx/uilocale.h>
#include <wx/wxcrt.h>

namespace tsl {
namespace {

constexpr std::int32_t sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

bool isDotName(const wxString& name) { return !name.empty() && name[0] == '.'; }

// The first character after any leading dots is an upper-case letter: upper-casing keeps it
// and lower-casing changes it, so digits and punctuation never count.
bool hasUpperInitial(const wxString& name) {
  for (wxString::const_iterator it = name.begin(); it != name.end(); ++it) {
    const wxUniChar c = *it;
    if (c == '.') continue;
    const wchar_t wc = static_cast<wchar_t>(c.GetValue());
    return wxToupper(wc) == wc && wxTolower(wc) != wc;
  }
  // An empty name, or one made of dots alone, has no such character and counts as not upper.
  return false;
}

std::int32_t upperFirst(const wxString& a, const wxString& b) {
  const bool dotA = isDotName(a);
  const bool dotB = isDotName(b);
  // Each test settles the order only where the names differ in it: ".zip" precedes "Beta", "Beta"
  // precedes "alpha", and "Alpha" and "ALPHA" end up equal.
  if (dotA != dotB) return dotA ? -1 : 1;
  const bool upperA = hasUpperInitial(a);
  const bool upperB = hasUpperInitial(b);
  if (upperA != upperB) return upperA ? -1 : 1;
  return sign(a.CmpNoCase(b));
}

std::int32_t localeOrder(const wxString& a, const wxString& b) {
  return sign(wxUILocale::GetCurrent().CompareStrings(a, b, wxCompare_CaseSensitive));
}

}  // namespace

std::int32_t compareEntryNames(const FileEntry& a, const FileEntry& b, std::int32_t mode) {
  return compareEntryNames(a.name, b.name, mode);
}

std::int32_t compareEntryNames(const wxString& a, const wxString& b, std::int32_t mode) {
  switch (mode) {
    case 0:
      return upperFirst(a, b);
    case 1:
      return localeOrder(a, b);
    case 2:
      return sign(a.CmpNoCase(b));
    default:
      return 0;
  }
}

}  // namespace tsl
