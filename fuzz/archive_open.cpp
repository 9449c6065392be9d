#include "archive/archive_location.h"
#include "archive/archive_model.h"
#include "archive/content_buffer.h"
#include "archive/member_contents.h"
#include "archive/member_extract.h"
#include "archive/member_store.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <cstdint>
#include <deque>
#include <limits>

namespace tsl {

int fuzzArchiveOpen(const std::uint8_t* data, std::size_t size) {
  const wxString path = writeFuzzFile("archive", data, size);
  if (path.empty()) return 0;
  const ArchiveLocation location(path);
  {
    ArchiveFileSystemModel model;
    // The batches build a staged listing, as the panel's does while the open runs.
    ArchiveFileSystemModel staged;
    staged.setLocation(location);
    const bool opened = model.open(
        location, CancelToken(), [](int) {},
        [&](ArchiveFileSystemModel::DeltaRows rows) {
          staged.applyDelta(rows);
          for (const ArchiveFileSystemModel::DeltaItem& item : rows) (void)item.entry.contentHash();
        },
        ArchiveFileSystemModel::OpenScope::WholeTree);
    (void)staged.itemsUnder(wxString());
    if (opened) {
      // Walk the index as the panel does: every directory entered, every row asked for.
      (void)model.itemsUnder(wxString());
      std::deque<wxString> pending{wxString()};
      std::size_t visited = 0;
      while (!pending.empty() && visited < 10000) {
        const wxString dir = pending.front();
        pending.pop_front();
        ++visited;
        if (!model.load(dir)) continue;
        // Each directory in another order, sorted again from the one the open kept.
        model.setSort(static_cast<int>(visited % 4), visited % 8 < 4);
        for (std::size_t row = 0; row < model.rowCount(); ++row) {
          const FileEntry& entry = model.entry(row);
          (void)model.fullPath(row);
          if (entry.isDirectory && !entry.isParent) pending.push_back(model.enterPath(row));
        }
        (void)model.parentPath();
      }
    }
  }
  // Members kept while listing belong to this input only.
  ArchiveMemberStore::instance().clear();
  // Every member read as a copy out of the archive reads it: held until the stream's checks
  // are read, each settled once.
  std::size_t held = 0;
  MemberChecks checks;
  checks.holding = [] {};
  checks.settled = [&held](bool, const MemberBreak&) {
    held = 0;
    return true;
  };
  checks.reading = [](std::int64_t, std::int64_t) {};
  (void)forEachMemberContent(
      location, [](const char*, std::size_t) { return true; },
      [&held] {
        ++held;
        return true;
      },
      CancelToken(), [](const ArchiveMemberHeader&) { return MemberAction::Read; },
      [](const MemberBreak&) { return true; }, &checks);
  // A viewer's search for a member that is not there passes every header, damaged ones too.
  ContentBuffer buffer(1 << 20, wxString());
  buffer.requestUpTo(std::numeric_limits<std::int64_t>::max());
  (void)extractInto(location, "\x01 no such member", buffer, CancelToken());
  return 0;
}

}  // namespace tsl
