// What the user marked, as file operations receive it: the entries, where they come from
// and what may be done with them.
#pragma once

#include "core/file_entry.h"
#include "model/file_system_model.h"

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tsl {

// The listing view's record of a recent measurement of a directory.
struct DirectoryMeasurement;

struct MarkedItem {
  wxString name;         // the last path component
  wxString displayName;  // the name, or for tree sets the path relative to the set's directory
  wxString path;         // empty when the source has no file-system paths
  bool isDirectory = false;
  bool isLink = false;
  std::uint64_t size = 0;  // a file's bytes; 0 for directories
  std::uint64_t measuredFiles = 0;
  std::uint64_t measuredDirectories = 0;
  std::uint64_t measuredBytes = 0;
  bool sizeKnown = false;  // files always; directories once measured
  std::int64_t modified = kUnknownTime;
  bool hasPosixFacts = false;
  std::array<std::uint32_t, 3> posixWords{};  // mode bits first
  wxString owner;
  wxString group;
  std::uint32_t attributes = 0;
  std::shared_ptr<const DirectoryMeasurement> measurement;
};

struct MarkedSet {
  static constexpr std::int32_t kListing = 0;
  static constexpr std::int32_t kTree = 1;
  static constexpr std::int32_t kArchive = 2;
  static constexpr std::int32_t kSearchResults = 3;
  static constexpr std::int32_t kDroppedPaths = 4;

  struct Totals {
    std::uint64_t files = 0;
    std::uint64_t directories = 0;
    std::uint64_t bytes = 0;
  };

  // An unmeasured directory counts only itself; a measured one adds what was found in it.
  Totals totals() const;
  bool hasDirectory() const;
  // The non-empty paths of the items, in item order.
  std::vector<wxString> paths() const;

  std::int32_t kind = kListing;
  wxString directory;  // the listing's location, the tree's common parent, the archive folder
  wxString archivePath;
  std::vector<wxString> archiveChain;
  ModelCapabilities capabilities{true, false, false, false, false};
  bool fromCursor = false;  // nothing was marked: the set holds the cursor entry
  std::vector<MarkedItem> items;
};

// The set made of dropped paths: every path that exists (a dangling link does), in order.
MarkedSet markedSetFromPaths(const std::vector<wxString>& paths);

}  // namespace tsl
