// An archive or disc image in a panel: opened on a worker while its first rows already show,
// stopped, and left for where it was opened from. It lives from the opening until the panel
// shows something else, or, below a nested archive opened from it, until it is shown again;
// the panel keeps the job slot, so a job given up outlives the place.
#pragma once

#include "archive/archive_location.h"
#include "panel/panel_job_slot.h"
#include "panel/place.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>

namespace tsl {

class ArchiveDeltaRows;
class ArchiveFileSystemModel;
class ArchiveOpenJob;
class FileSystemModel;
class PlaceHost;

class ArchivePlace final : public Place {
 public:
  // shown: the host already shows the place's model; otherwise its model comes from enter.
  explicit ArchivePlace(PlaceHost& host, bool shown = true);
  ~ArchivePlace() override;

  bool leaveLevel() override;
  std::unique_ptr<LocatorSource> makeLocatorSource() const override;
  ArchivePlace* archive() const override { return const_cast<ArchivePlace*>(this); }

  // The model when the host shows an archive; null otherwise.
  ArchiveFileSystemModel* model() const;

  // Opens location on a worker; its first rows show at once and the listing grows while the
  // rest is read. Until the first rows arrive the host keeps showing what it showed.
  void enter(const ArchiveLocation& location);
  // Back to where the archive was opened from: the enclosing archive or the folder that holds
  // it, the cursor on what was left. The place may be gone when this returns.
  void leave();
  // Gives up an opening under way; false when there was none.
  bool stopOpening();
  // A new source is shown: what was stopped or waited for belongs to the one before.
  void forgetOpening();

  // Nothing shown of it yet, or its rows still arriving.
  bool isOpening() const { return opening_ || staged_; }
  bool isStaged() const { return staged_; }
  // Nothing of it shown yet.
  bool isWaitingForRows() const { return opening_; }
  // Where an opening was stopped, in percent; -1 when it was not.
  int stoppedAt() const { return stoppedAt_; }
  // The header while nothing of it is shown yet, and what the header adds once it is.
  wxString openingText() const;
  wxString headerSuffix() const;

 private:
  void onProgress(int percent);
  void onDelta(ArchiveDeltaRows batch);
  void onDone(bool ok, bool cancelled);
  void finishOpen(std::unique_ptr<FileSystemModel> model, bool fresh);
  void selectPendingMember();
  // Puts model in the host's view: in place of the place's own, or of the shown place's.
  std::unique_ptr<FileSystemModel> showModel(std::unique_ptr<FileSystemModel> model);

  PlaceHost& host_;
  PanelJobSlot<ArchiveOpenJob>& jobs_;
  // Deliveries of an opening given up are dropped by the job's flags and by the generation.
  std::uint64_t generation_ = 0;
  bool opening_ = false;
  bool staged_ = false;
  bool shown_ = true;
  ArchiveLocation opened_;
  wxString openingName_;
  int progress_ = -1;
  int stoppedAt_ = -1;
  // The member of the enclosing archive a nested one was left for, where the cursor goes.
  wxString pendingMember_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tsl
