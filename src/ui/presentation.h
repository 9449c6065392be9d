// What a panel shows: the presentation a view answers with, kept in the panel's snapshot and
// read by the function bar.
#pragma once

namespace tsl {

inline constexpr int kPresentationList = 0;  // the detailed list, and the drive list
inline constexpr int kPresentationIcons = 1;
inline constexpr int kPresentationTree = 2;
inline constexpr int kPresentationView = 3;
inline constexpr int kPresentationPlainView = 4;
inline constexpr int kPresentationHex = 5;

}  // namespace tsl
