/*
 * Converts between what the controls of a condition row show and the numbers a FilterCondition
 * stores: choice positions and kinds, pairs of bounds and range modes, typed counts and integers,
 * toggle states and mode bits. The functions keep no state and answer unusable input with a
 * fallback value, so callers have no error to handle.
 */
#include "filters/filter_condition_values.h"

#include <charconv>
#include <string>

namespace tsl {

int32_t conditionKindAtPosition(int position) {
  if (position < 0 || position >= static_cast<int>(kOfferedConditionKinds.size()))
    return kOfferedConditionKinds[0];
  return kOfferedConditionKinds[static_cast<std::size_t>(position)];
}

int conditionPositionOfKind(int32_t kind) {
  for (std::size_t i = 0; i < kOfferedConditionKinds.size(); ++i)
    if (kOfferedConditionKinds[i] == kind) return static_cast<int>(i);
  return 0;
}

int32_t textRangeMode(const wxString& lower, const wxString& upper) {
  if (upper.empty()) return FilterCondition::Over;
  if (lower.empty()) return FilterCondition::Under;
  return FilterCondition::Between;
}

int32_t linkRangeMode(int32_t minimum, int32_t maximum) {
  // A maximum of 0 means no upper bound: 2 and 5 give Between, 0 and 5 Under, 2 and 0 Over.
  if (maximum != 0) return minimum > 0 ? FilterCondition::Between : FilterCondition::Under;
  return minimum > 0 ? FilterCondition::Over : FilterCondition::Under;
}

int32_t readPositiveInt(const wxString& text) {
  const std::string trimmed = wxString(text).Strip(wxString::both).ToStdString(wxConvUTF8);
  if (trimmed.empty()) return 0;
  const char* first = trimmed.data();
  const char* const end = trimmed.data() + trimmed.size();
  bool negative = false;
  if (*first == '+' || *first == '-') {
    negative = *first == '-';
    ++first;
  }
  // from_chars alone would take a leading minus and stop at the first stray character; the
  // whole text has to be the number.
  if (first == end) return 0;
  for (const char* c = first; c != end; ++c)
    if (*c < '0' || *c > '9') return 0;
  int32_t value = 0;
  // Only digits are left here, so what can still fail is overflow: 2147483648 does not fit and
  // gives 0.
  const auto [stop, error] = std::from_chars(first, end, value, 10);
  if (error != std::errc() || stop != end || negative) return 0;
  return value > 0 ? value : 0;
}

uint32_t permBitsOfToggles(const std::array<int, 4>& columnStates) {
  uint32_t bits = 0;
  // State 5 in the User column has bits 0 and 2 set and adds 0400 and 0100.
  for (std::size_t column = 0; column < kPermColumnBits.size(); ++column)
    for (std::size_t letter = 0; letter < 3; ++letter)
      if ((columnStates[column] >> letter) & 1) bits |= kPermColumnBits[column][letter];
  return bits;
}

int permToggleState(uint32_t bits, std::size_t column) {
  int state = 0;
  if (column >= kPermColumnBits.size()) return state;
  // For 0640 the Group column finds only 040 and returns 1.
  for (std::size_t letter = 0; letter < 3; ++letter)
    if (bits & kPermColumnBits[column][letter]) state |= 1 << letter;
  return state;
}

}  // namespace tsl
