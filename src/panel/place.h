// A place shown in a panel: what one panel keeps while it shows a source (its jobs, what it
// waits for, where it was left from) and what it does when the user acts on it. Its source
// opens it for one panel; it reaches that panel only through the panel's PlaceHost. The facts
// every place of a kind shares stay with the source.
#pragma once

#include "ui/locator_source.h"

#include <cstddef>
#include <memory>

namespace tsl {

class ArchivePlace;
class DriveListPlace;
class SearchResultsPlace;
class PanelSource;

class Place {
 public:
  explicit Place(const PanelSource& source) : source_(source) {}
  virtual ~Place() = default;
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  // The source that opened it.
  const PanelSource& source() const { return source_; }

  // Enter on a row that the place handles itself; false leaves it to the panel.
  virtual bool activateRow(std::size_t) { return false; }
  // Leaves this level for the place it was opened from; false when it is no level of its own.
  // The place may be gone when this returns true.
  virtual bool leaveLevel() { return false; }
  // What the locator popup completes typed paths against; null when it cannot complete.
  virtual std::unique_ptr<LocatorSource> makeLocatorSource() const { return nullptr; }

  // The commands of a place that opens archives, of the drive list or of search results,
  // beyond what every place does; null for any other place. The panel reaches them through
  // these instead of testing the place's type, so each place says for itself what it is able
  // to do.
  virtual ArchivePlace* archive() const { return nullptr; }
  virtual DriveListPlace* driveList() const { return nullptr; }
  virtual SearchResultsPlace* searchResults() const { return nullptr; }

 private:
  const PanelSource& source_;
};

}  // namespace tsl
