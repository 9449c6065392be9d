// Counts and byte sizes as the user reads them, with the locale's separators.
#pragma once

#include <wx/string.h>

#include <cstdint>

namespace tsl {

// The value, or 0 after an assertion when it is negative: a negative size or count on screen
// always means a computation went wrong upstream.
std::int64_t displayable(std::int64_t n);

// Decimal digits grouped in threes with the locale's thousands separator (none when the
// locale has no single-character separator).
wxString formatCount(std::int64_t n);

// "{} bytes" / "1 byte" below 10,240 bytes, the unit form ("10.0 Kb") from there on.
wxString formatByteSize(std::int64_t n);

// How size cells are written: the sizeDisplay and sizeGroupSeparator preferences as values,
// for code that runs off the GUI thread and so takes them from its caller.
struct SizeStyle {
  bool human = true;         // else the machine form
  bool groupDigits = false;  // the machine form's digits grouped in threes
};

// The style the preferences ask for now; GUI thread.
SizeStyle sizeStyleInForce();

// A size cell. Human form: grouped digits below 10,240, else one decimal and a unit
// ("Kb" .. "Pb"). Machine form: plain digits, grouped only with groupDigits. Sizes above
// 999,999,999,999 use units in both forms.
wxString formatSize(std::int64_t n, SizeStyle style);
// The same with the machine form's grouping the preferences ask for; GUI thread.
wxString formatSize(std::int64_t n, bool human);

// Reads the thousands separator and decimal point of the current UI locale; called once at
// start-up after the toolkit switched to the user's locale, before any window exists.
void cacheLocaleSeparators();

// Stores the separators by the same rules: a thousands separator of 0 means no grouping, a
// decimal point of 0 means '.'. cacheLocaleSeparators ends here; tests use it directly.
void setLocaleSeparators(wchar_t thousands, wchar_t decimal);

// The cached thousands separator (0 = none) and decimal point ('.' until cached).
wchar_t thousandsSeparator();
wchar_t decimalPoint();

}  // namespace tsl
