#include "core/format_size.h"

#include "core/preferences.h"
#include "core/text.h"

#include <fmt/format.h>
#include <wx/debug.h>
#include <wx/uilocale.h>

#include <array>

namespace tsl {

namespace {

// Written once at start-up, read from any thread afterwards.
wchar_t g_thousandsSeparator = 0;
wchar_t g_decimalPoint = L'.';

constexpr std::int64_t kLargestBytesShownPlain = 10'239;
constexpr std::int64_t kLargestMachineSize = 999'999'999'999;

wchar_t singleCharacter(const wxString& text) {
  return text.length() == 1 ? static_cast<wchar_t>(text[0].GetValue()) : 0;
}

wxString unitForm(std::int64_t v) {
  static constexpr std::array<const char*, 5> kUnits{"Kb", "Mb", "Gb", "Tb", "Pb"};
  double x = static_cast<double>(v) / 1024.0;
  std::size_t unit = 0;
  while (x >= 1023.95 && unit + 1 < kUnits.size()) {
    x /= 1024.0;
    ++unit;
  }
  // fmt writes '.' whatever the C locale says; the user's decimal point goes in afterwards.
  wxString text = wxString::FromAscii(fmt::format("{:.1f} {}", x, kUnits[unit]).c_str());
  if (g_decimalPoint != L'.') {
    const int dot = text.Find('.');
    if (dot != wxNOT_FOUND) text[dot] = g_decimalPoint;
  }
  return text;
}

}  // namespace

std::int64_t displayable(std::int64_t n) {
  if (n >= 0) return n;
#if wxDEBUG_LEVEL
  if (wxTheAssertHandler)
    wxOnAssert("src/core/format_size", __LINE__, "displayable", "n >= 0",
               fromUtf8Chars("a negative size reached the display \xE2\x80\x94 "
                             "find what computed it"));
#endif
  return 0;
}

wxString formatCount(std::int64_t n) {
  const std::string digits = fmt::format("{}", displayable(n));
  const std::size_t count = digits.size();
  if (g_thousandsSeparator == 0 || count <= 3) return wxString::FromAscii(digits.c_str());
  wxString out;
  out.reserve(count + (count - 1) / 3);
  std::size_t lead = (count - 1) % 3 + 1;
  out.append(wxString::FromAscii(digits.substr(0, lead).c_str()));
  for (std::size_t i = lead; i < count; i += 3) {
    out.append(1, g_thousandsSeparator);
    out.append(wxString::FromAscii(digits.substr(i, 3).c_str()));
  }
  return out;
}

wxString formatByteSize(std::int64_t n) {
  const std::int64_t v = displayable(n);
  if (v > kLargestBytesShownPlain) return formatSize(v, true);
  return formatCount(v) + (v == 1 ? " byte" : " bytes");
}

SizeStyle sizeStyleInForce() { return SizeStyle{showsHumanSizes(), sizeGroupSeparator}; }

wxString formatSize(std::int64_t n, SizeStyle style) {
  const std::int64_t v = displayable(n);
  if (style.human || v > kLargestMachineSize) {
    if (v <= kLargestBytesShownPlain) return formatCount(v);
    return unitForm(v);
  }
  if (style.groupDigits) return formatCount(v);
  return wxString::FromAscii(fmt::format("{}", v).c_str());
}

wxString formatSize(std::int64_t n, bool human) {
  return formatSize(n, SizeStyle{human, sizeGroupSeparator});
}

void cacheLocaleSeparators() {
  const wxUILocale& locale = wxUILocale::GetCurrent();
  setLocaleSeparators(singleCharacter(locale.GetInfo(wxLOCALE_THOUSANDS_SEP, wxLOCALE_CAT_NUMBER)),
                      singleCharacter(locale.GetInfo(wxLOCALE_DECIMAL_POINT, wxLOCALE_CAT_NUMBER)));
}

void setLocaleSeparators(wchar_t thousands, wchar_t decimal) {
  g_thousandsSeparator = thousands;
  g_decimalPoint = decimal != 0 ? decimal : L'.';
}

wchar_t thousandsSeparator() { return g_thousandsSeparator; }

wchar_t decimalPoint() { return g_decimalPoint; }

}  // namespace tsl
