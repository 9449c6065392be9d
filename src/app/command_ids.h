// The main window's command ids. Fixed ranges, so a per-panel id tells its panel by its
// offset and the update handlers can bind whole ranges.
#pragma once

namespace tsl {

inline constexpr int kIdLayoutFirst = 6001;  // + LayoutKind, seven layouts
inline constexpr int kIdLayoutLast = 6007;
inline constexpr int kIdResetSplitters = 6008;
inline constexpr int kIdNextPanel = 6009;
inline constexpr int kIdPreviousPanel = 6010;
inline constexpr int kIdDrives = 6011;
inline constexpr int kIdRefresh = 6012;

inline constexpr int kIdPanelItemFirst = 6500;  // one per panel of the "&Panel" menu
inline constexpr int kIdPanelItemLast = 6520;
inline constexpr int kIdChangeDirectoryFirst = 6522;  // "Change Directory…" per panel
inline constexpr int kIdChangeDirectoryLast = 6538;
inline constexpr int kIdPresentationFirst = 6540;  // + Presentation code
inline constexpr int kIdPresentationBoundLast = 6560;

inline constexpr int kIdFindFiles = 6580;
inline constexpr int kIdSearchInFiles = 6581;
inline constexpr int kIdView = 6582;
inline constexpr int kIdPlainView = 6583;
inline constexpr int kIdHexView = 6584;
inline constexpr int kIdEdit = 6585;
inline constexpr int kIdCompareDirectories = 6586;
inline constexpr int kIdDiff = 6587;
inline constexpr int kIdLocalFilters = 6588;
inline constexpr int kIdGlobalFilters = 6589;
inline constexpr int kIdOpenTerminal = 6590;

inline constexpr int kIdPanelOperationFirst = 6600;  // per-panel operation items
inline constexpr int kIdPanelOperationLast = 6700;

inline constexpr int kIdCommandFirst = 6800;  // commands whose row names no id of its own

}  // namespace tsl
