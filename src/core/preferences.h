// The process-wide preferences: one variable per key of the settings file, named after the key
// ("compactListings" is `tsl::compactListings`), holding its default until the settings are
// read. The settings reader, the Preferences dialog and a few windows write them on the GUI
// thread; everything else only reads them. They are plain values by design: each is a single
// word written rarely from one thread.
//
// Enumerated preferences are small integers whose order other code relies on; the stored
// texts and their fall-backs live here so that the reader, the writer and the dialog agree.
// The three zoom offsets ("fontDelta", "viewerFontDelta", "hexFontDelta") are not variables
// of their own: they are the per-scope font offsets kept with the UI fonts.
#pragma once

#include "core/rgb.h"

#include <wx/string.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tsl {

enum class FunctionBarMode : int { Off = 0, Classic = 1, Modern = 2 };
enum class SizeDisplay : int { Human = 0, Machine = 1 };
enum class ToolbarEdge : int { Top = 0, Bottom = 1 };
enum class ToolbarPlacement : int { Left = 0, Middle = 1, Right = 2 };
enum class IconSize : int { Small = 0, Normal = 1, Large = 2, XLarge = 3 };
enum class SelectionMode : int { System = 0, Classic = 1 };
enum class SortMode : int { UpperFirst = 0, LocaleSensitive = 1, Insensitive = 2, Unsorted = 3 };
// Values match the toolkit's application appearance: follow the system, light, dark.
enum class Theme : int { System = 0, Light = 1, Dark = 2 };

// Font sizes are points, kept within these bounds whenever they are read or derived.
inline constexpr int kMinFontSize = 6;
inline constexpr int kMaxFontSize = 32;
inline constexpr int kDefaultPrimaryFontSize = 11;

int clampFontSize(int points);
// The tab and dialog sizes that follow the primary size while individual sizes are off.
int derivedTabFontSize(int primary);
int derivedDialogFontSize(int primary);

// --- the preference variables, in the order the settings writer stores them ---
inline int primaryFontSize = kDefaultPrimaryFontSize;
inline bool individualFontSizes = false;
// Stored sizes; they keep their values while individual sizes are off. Read the sizes that
// apply through tabFontSizeInForce / dialogFontSizeInForce.
inline int tabFontSize = kDefaultPrimaryFontSize - 2;
inline int dialogFontSize = kDefaultPrimaryFontSize - 1;
inline bool compactListings = true;
inline bool fixedWidthName = true;
inline bool summaryLine = true;
inline FunctionBarMode functionBarMode = FunctionBarMode::Classic;
inline SizeDisplay sizeDisplay = SizeDisplay::Human;
inline bool sizeGroupSeparator = false;
inline bool liveUpdate = true;
inline bool richTextDefault = true;
inline bool htmlFullRender = true;
inline ToolbarEdge toolbarEdge = ToolbarEdge::Bottom;
inline ToolbarPlacement toolbarPlacement = ToolbarPlacement::Left;
inline bool historyNewestTop = false;
inline bool autoCollapseGit = true;
inline bool autoAcceptCompletion = false;
inline bool compareIncludePermissions = false;
inline bool deleteToTrash = true;
inline bool warnElevated = true;
inline bool showNetworkInDriveList = true;
inline bool appFolderEnterLaunches = true;
inline bool enterOpensInternally = false;
inline bool optimizeWorkload = true;
inline IconSize iconSize = IconSize::Normal;
inline bool iconThumbnails = true;
inline bool listThumbnails = false;
// The terminal command template, "{}" standing for the directory; empty runs the system's
// terminal. The settings reader fills in the detected terminal when the key is missing.
inline wxString terminalCommand;
// Where the user last put the image information panel, in device-independent pixels;
// (-1, -1) while it was never placed.
inline int imageInfoX = -1;
inline int imageInfoY = -1;
inline bool caseInsensitiveText = true;
inline bool caseInsensitiveRegex = false;
inline SelectionMode selectionMode = SelectionMode::System;
inline SortMode sortMode = SortMode::UpperFirst;
// The default is dark; a stored text that is neither "light" nor "dark" follows the system.
inline Theme theme = Theme::Dark;

// Sizes that apply now: the stored ones with individual sizes on, else derived from the
// primary size.
int tabFontSizeInForce();
int dialogFontSizeInForce();

inline bool showsHumanSizes() { return sizeDisplay != SizeDisplay::Machine; }
inline bool imageInfoPlaced() { return imageInfoX != -1 || imageInfoY != -1; }

// --- directories the tree collapses by itself ---
// ".git", ".npm", ".cache", ".tmp", "/tmp", ".temp", in this order.
const std::vector<wxString>& defaultAutoCollapseDirs();
// The current glob patterns; starts as the default list.
const std::vector<wxString>& autoCollapseDirs();
// Replaces the list and raises autoCollapseDirsChanges, so matchers know to rebuild.
void setAutoCollapseDirs(std::vector<wxString> patterns);
// Raised by one on every replacement of the list.
int autoCollapseDirsChanges();

// --- panel identity colours: always exactly four ---
const std::array<Rgb, 4>& defaultPanelColours();
const std::array<Rgb, 4>& panelColours();
// An index of 4 or more does nothing.
void setPanelColour(std::size_t index, Rgb colour);
void resetPanelColours();
// "#RRGGBB" with upper-case digits, as the settings file stores a colour.
std::string panelColourText(Rgb colour);

// --- stored texts of the enumerated preferences ---
// The writer stores preferenceText(value); the reader maps a text back, exactly and
// case-sensitively, with each preference's own fall-back for any other text.
const char* preferenceText(FunctionBarMode value);
const char* preferenceText(SizeDisplay value);
const char* preferenceText(ToolbarEdge value);
const char* preferenceText(ToolbarPlacement value);
const char* preferenceText(IconSize value);
const char* preferenceText(SelectionMode value);
const char* preferenceText(SortMode value);
const char* preferenceText(Theme value);

FunctionBarMode functionBarModeFromText(std::string_view text);    // else Classic
SizeDisplay sizeDisplayFromText(std::string_view text);            // else Human
ToolbarEdge toolbarEdgeFromText(std::string_view text);            // else Bottom
ToolbarPlacement toolbarPlacementFromText(std::string_view text);  // else Left
IconSize iconSizeFromText(std::string_view text);                  // else Normal
SelectionMode selectionModeFromText(std::string_view text);        // else System
SortMode sortModeFromText(std::string_view text);                  // else UpperFirst
Theme themeFromText(std::string_view text);                        // else System

}  // namespace tsl
