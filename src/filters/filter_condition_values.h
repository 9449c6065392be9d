// The rules by which a condition row turns what the user typed and ticked into a condition's
// values, kept apart from the windows so they can be checked case by case.
#pragma once

#include "model/filter.h"

#include <wx/string.h>

#include <array>
#include <cstdint>

namespace tsl {

// The kind choice lists the kinds in the order the dialogs offer them, so a choice position
// and a kind differ. A position outside the list counts as the first; a kind the dialogs do not
// offer (such as one a newer program wrote) shows at the first position.
int32_t conditionKindAtPosition(int position);
int conditionPositionOfKind(int32_t kind);

// Which bounds of a pair of texts count: Over when the upper text is empty, else Under when
// the lower one is empty, else Between. Dates and sizes share it.
int32_t textRangeMode(const wxString& lower, const wxString& upper);

// Which bounds of a pair of link counts count; both 0 gives Under, which the compiler refuses.
int32_t linkRangeMode(int32_t minimum, int32_t maximum);

// Whether a field shows the lower or the upper bound of a pair stored under mode.
inline bool showsLowerBound(int32_t mode) { return mode != FilterCondition::Under; }
inline bool showsUpperBound(int32_t mode) { return mode != FilterCondition::Over; }

// A link count as typed: the trimmed text read whole as a base-10 integer with an optional
// sign, kept when above 0; empty, malformed, overflowing, zero and negative texts give 0.
int32_t readPositiveInt(const wxString& text);

// The permission lines: columns User, Group, Other, Special, each of three letters; bit i of a
// column's toggle state is the column's i-th letter.
inline constexpr std::array<const char*, 4> kPermColumnLabels = {"User", "Group", "Other",
                                                                 "Special"};
inline constexpr std::array<const char*, 4> kPermColumnLetters = {"rwx", "rwx", "rwx", "ugt"};
inline constexpr std::array<std::array<uint32_t, 3>, 4> kPermColumnBits = {{
    {0400, 0200, 0100},
    {040, 020, 010},
    {04, 02, 01},
    {04000, 02000, 01000},
}};

// The mode bits of one line, the union over its columns of the letters that are on.
uint32_t permBitsOfToggles(const std::array<int, 4>& columnStates);
// The toggle state that column shows for the mode bits of a line.
int permToggleState(uint32_t bits, std::size_t column);

}  // namespace tsl
