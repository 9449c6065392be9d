// What a panel shows and where its rows come from: the panel keeps them as enumerations, the
// function bar and the views read them as the plain codes below, which are the same values.
// The values are stored in the settings file.
#pragma once

namespace tsl {

// Where a panel's rows come from.
enum class SourceKind : int {
  Local = 0,
  Archive = 1,
  Ftp = 2,
  Network = 3,
  SearchResults = 4,
  DriveList = 5,
};

// What a panel shows its source as; 3 and up are the content presentations.
enum class Presentation : int {
  List = 0,
  Icons = 1,
  Tree = 2,
  View = 3,
  PlainView = 4,
  Hex = 5,
};

inline bool isContentPresentation(Presentation p) { return static_cast<int>(p) > 2; }

inline constexpr int kSourceLocal = static_cast<int>(SourceKind::Local);
inline constexpr int kSourceArchive = static_cast<int>(SourceKind::Archive);
inline constexpr int kSourceFtp = static_cast<int>(SourceKind::Ftp);
inline constexpr int kSourceNetwork = static_cast<int>(SourceKind::Network);
inline constexpr int kSourceSearchResults = static_cast<int>(SourceKind::SearchResults);
inline constexpr int kSourceDriveList = static_cast<int>(SourceKind::DriveList);

// The detailed list, and the drive list.
inline constexpr int kPresentationList = static_cast<int>(Presentation::List);
inline constexpr int kPresentationIcons = static_cast<int>(Presentation::Icons);
inline constexpr int kPresentationTree = static_cast<int>(Presentation::Tree);
inline constexpr int kPresentationView = static_cast<int>(Presentation::View);
inline constexpr int kPresentationPlainView = static_cast<int>(Presentation::PlainView);
inline constexpr int kPresentationHex = static_cast<int>(Presentation::Hex);

}  // namespace tsl
