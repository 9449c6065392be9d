/*
 * Supplies the logic behind the preference variables: font size arithmetic, the replaceable
 * auto-collapse list and panel colours, and the mapping between enumerators and stored texts. The
 * list and the colours live in function-local statics that start from their defaults on first use.
 * Getters hand out references to that live state and setters change it in place without a lock.
 * Each enum has one table that serves both directions, so writing and reading cannot disagree.
 */
#include "core/preferences.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace tsl {

namespace {

// Stored texts in value order; the enumerators are their indices.
template <typename Enum, std::size_t N>
struct TextTable {
  // N must equal the number of texts given: a surplus slot would hold a null pointer, which
  // valueOf would then compare with.
  std::array<const char*, N> texts;
  Enum fallback;

  const char* textOf(Enum value) const {
    // A negative value becomes a huge index here, so the single check against N catches both ends
    // of the range.
    const auto index = static_cast<std::size_t>(value);
    return index < N ? texts[index] : texts[static_cast<std::size_t>(fallback)];
  }

  Enum valueOf(std::string_view text) const {
    for (std::size_t i = 0; i < N; ++i)
      if (text == texts[i]) return static_cast<Enum>(i);
    return fallback;
  }
};

constexpr TextTable<FunctionBarMode, 3> kFunctionBarModes{{"off", "classic", "modern"},
                                                          FunctionBarMode::Classic};
constexpr TextTable<SizeDisplay, 2> kSizeDisplays{{"human", "machine"}, SizeDisplay::Human};
constexpr TextTable<ToolbarEdge, 2> kToolbarEdges{{"top", "bottom"}, ToolbarEdge::Bottom};
constexpr TextTable<ToolbarPlacement, 3> kToolbarPlacements{{"left", "middle", "right"},
                                                            ToolbarPlacement::Left};
constexpr TextTable<IconSize, 4> kIconSizes{{"small", "normal", "large", "xlarge"},
                                            IconSize::Normal};
constexpr TextTable<SelectionMode, 2> kSelectionModes{{"system", "classic"}, SelectionMode::System};
constexpr TextTable<SortMode, 4> kSortModes{
    {"upperFirst", "localeSensitive", "insensitive", "unsorted"}, SortMode::UpperFirst};
constexpr TextTable<Theme, 3> kThemes{{"system", "light", "dark"}, Theme::System};

struct AutoCollapseState {
  std::vector<wxString> patterns = defaultAutoCollapseDirs();
  int changes = 0;
};

// Built on the first call, so it is ready even for code that runs during static initialisation.
AutoCollapseState& autoCollapseState() {
  static AutoCollapseState state;
  return state;
}

// A working copy kept apart from the defaults, which must stay unchanged for resetPanelColours.
std::array<Rgb, 4>& mutablePanelColours() {
  static std::array<Rgb, 4> colours = defaultPanelColours();
  return colours;
}

}  // namespace

int clampFontSize(int points) { return std::clamp(points, kMinFontSize, kMaxFontSize); }

// 11 gives 9; 7 is raised to 8 and gives 6; 40 gives 38, which is cut to 32.
int derivedTabFontSize(int primary) {
  // Computed without overflow for any int: clamp first, then step down.
  return clampFontSize(std::max(primary, kMinFontSize + 2) - 2);
}

// The same scheme one point down: 11 gives 10, while 6 is raised to 7 and gives 6.
int derivedDialogFontSize(int primary) {
  return clampFontSize(std::max(primary, kMinFontSize + 1) - 1);
}

// The stored size is clamped on the way out and left as it is, so an out-of-range value in the
// variable never reaches the caller.
int tabFontSizeInForce() {
  return individualFontSizes ? clampFontSize(tabFontSize) : derivedTabFontSize(primaryFontSize);
}

int dialogFontSizeInForce() {
  return individualFontSizes ? clampFontSize(dialogFontSize)
                             : derivedDialogFontSize(primaryFontSize);
}

const std::vector<wxString>& defaultAutoCollapseDirs() {
  static const std::vector<wxString> dirs{".git", ".npm", ".cache", ".tmp", "/tmp", ".temp"};
  return dirs;
}

// The reference follows later replacements, but iterators and element references taken from it do
// not survive setAutoCollapseDirs.
const std::vector<wxString>& autoCollapseDirs() { return autoCollapseState().patterns; }

void setAutoCollapseDirs(std::vector<wxString> patterns) {
  auto& state = autoCollapseState();
  state.patterns = std::move(patterns);
  // Counts even when the new list equals the old one.
  ++state.changes;
}

int autoCollapseDirsChanges() { return autoCollapseState().changes; }

const std::array<Rgb, 4>& defaultPanelColours() {
  static const std::array<Rgb, 4> colours{Rgb{30, 90, 138}, Rgb{46, 125, 50}, Rgb{154, 100, 0},
                                          Rgb{106, 27, 154}};
  return colours;
}

const std::array<Rgb, 4>& panelColours() { return mutablePanelColours(); }

void setPanelColour(std::size_t index, Rgb colour) {
  auto& colours = mutablePanelColours();
  if (index < colours.size()) colours[index] = colour;
}

// Assigns into the same array, so references from panelColours stay valid and show the defaults.
void resetPanelColours() { mutablePanelColours() = defaultPanelColours(); }

// Alpha is left out, so colours that differ only in a give the same text. Rgb{30, 90, 138} becomes
// "#1E5A8A".
std::string panelColourText(Rgb colour) {
  return fmt::format("#{:02X}{:02X}{:02X}", colour.r, colour.g, colour.b);
}

// The argument's enum type picks the table. The reverse functions need separate names because
// overloads cannot differ by return type alone.
const char* preferenceText(FunctionBarMode value) { return kFunctionBarModes.textOf(value); }
const char* preferenceText(SizeDisplay value) { return kSizeDisplays.textOf(value); }
const char* preferenceText(ToolbarEdge value) { return kToolbarEdges.textOf(value); }
const char* preferenceText(ToolbarPlacement value) { return kToolbarPlacements.textOf(value); }
const char* preferenceText(IconSize value) { return kIconSizes.textOf(value); }
const char* preferenceText(SelectionMode value) { return kSelectionModes.textOf(value); }
const char* preferenceText(SortMode value) { return kSortModes.textOf(value); }
const char* preferenceText(Theme value) { return kThemes.textOf(value); }

FunctionBarMode functionBarModeFromText(std::string_view text) {
  return kFunctionBarModes.valueOf(text);
}
SizeDisplay sizeDisplayFromText(std::string_view text) { return kSizeDisplays.valueOf(text); }
ToolbarEdge toolbarEdgeFromText(std::string_view text) { return kToolbarEdges.valueOf(text); }
ToolbarPlacement toolbarPlacementFromText(std::string_view text) {
  return kToolbarPlacements.valueOf(text);
}
IconSize iconSizeFromText(std::string_view text) { return kIconSizes.valueOf(text); }
SelectionMode selectionModeFromText(std::string_view text) { return kSelectionModes.valueOf(text); }
SortMode sortModeFromText(std::string_view text) { return kSortModes.valueOf(text); }
Theme themeFromText(std::string_view text) { return kThemes.valueOf(text); }

}  // namespace tsl
