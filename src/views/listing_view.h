// The views that present the rows of a listing model: the detailed list, the icon grid, the
// directory tree and the drive list. The panel hands them a model, wires the callbacks and
// afterwards reaches them, and through them the marks and the cursor, only through this
// interface. Every call arrives on the GUI thread.
#pragma once

#include "core/file_entry.h"
#include "jobs/plan_walk.h"
#include "model/file_system_model.h"
#include "model/marked_set.h"
#include "model/row_insertions.h"
#include "views/panel_view.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace tsl {

// The sort state of the detailed list, as the model's sort takes it.
struct SortKey {
  int key = 0;  // 0 name, 1 extension, 2 size, 3 modification time
  bool ascending = true;
  friend bool operator==(const SortKey&, const SortKey&) = default;
};

// The facts of the cursor row that commands read (view, edit, rename, the header).
struct CursorEntry {
  bool valid = false;
  bool isDirectory = false;
  bool isParent = false;
  bool notViewable = false;  // a FIFO, socket or device
  wxString name;
  wxString path;  // the model's path of the row; empty when it has none
  std::uint64_t size = 0;
  wxString extension;
  std::int64_t modified = kUnknownTime;
  std::uint64_t identity = 0;
  bool hasPosixFacts = false;
  wxString linkTarget;  // only for links
};

using NameMatcher = std::function<bool(const wxString&)>;

class ListingView : public PanelView {
 public:
  // Assigned directly by the panel; both may stay empty.
  std::function<void()> onMarksChanged;        // the user changed the marks
  std::function<void(wxPoint)> onContextMenu;  // right click, in window coordinates

  // Shows a model from scratch: sorts it and reloads.
  virtual void setModel(FileSystemModel* model) = 0;
  // Like setModel, for a model whose rows were just sorted by sortedBy under the current
  // preferences (a listing made on a worker): when that is the view's own order, the sort,
  // which would leave every row where it is, is skipped.
  virtual void setSortedModel(FileSystemModel* model, const SortKey& sortedBy) {
    (void)sortedBy;
    setModel(model);
  }
  // The model's rows changed wholesale: marks, measured sizes and scrolling start over.
  virtual void reload() = 0;
  // Like setModel, but keeps the marks by row and puts the cursor on cursorName when listed.
  virtual void setModelRestoring(FileSystemModel* model, const wxString& cursorName) {
    (void)cursorName;
    setModel(model);
  }
  // The same after rows were added to the model shown (a search's hits as they come), its first
  // unchangedRows rows being those shown before, in the same places: a view that shows none but
  // those need not draw them again.
  virtual void setGrownModel(FileSystemModel* model, const wxString& cursorName,
                             std::size_t unchangedRows) {
    (void)unchangedRows;
    setModelRestoring(model, cursorName);
  }
  // Whether moveMarks keeps the marks and the cursor on their rows of model; a view that does
  // not leaves the caller to keep them by name.
  virtual bool movesMarksWithRows(const FileSystemModel* model) const {
    (void)model;
    return false;
  }
  // Rows went in among those of the model shown, which kept their order (a search's hits merged
  // in), and setGrownModel comes next: the marks and the cursor move down with their rows.
  virtual void moveMarks(const RowInsertions& inserted) { (void)inserted; }
  // A fresh listing of the same location; ignored when its hash equals the rows shown.
  // sortedBy says how the listing was sorted where it was made, if it was.
  virtual void replaceEntries(std::vector<FileEntry> entries, std::uint64_t listingHash,
                              std::optional<ListingSort> sortedBy = std::nullopt) {
    (void)entries;
    (void)listingHash;
    (void)sortedBy;
  }
  // Queued directory changes, applied with cursor and marks kept by name.
  virtual void applyDelta(std::vector<wxString> removedNames, std::vector<FileEntry> changed) {
    (void)removedNames;
    (void)changed;
  }
  virtual void setOnActivate(std::function<void(size_t row, bool alternate)> callback) = 0;
  virtual void setOnCursor(std::function<void(size_t row)> callback) = 0;
  virtual void setOnStatus(std::function<void(const wxString&)> callback) = 0;
  virtual CursorEntry cursorEntry() const = 0;
  // What an operation works on: the marked rows, or the cursor row when nothing is marked.
  virtual MarkedSet markedSet() const = 0;
  virtual bool hasActionTarget() const {
    const CursorEntry e = cursorEntry();
    return e.valid && !e.isParent && !e.path.empty();
  }
  virtual bool hasSelection() const { return hasActionTarget(); }
  // Marked directories without a measured size, nearest to the cursor first.
  virtual std::vector<wxString> directoriesToMeasure() const = 0;
  virtual void setMeasuredSize(const wxString& path, const DirTotals& totals, bool complete,
                               std::shared_ptr<WalkRecords> records) = 0;
  virtual void clearMeasuredSizes() = 0;
  // More rows than fit: the vertical scroll bar shows.
  virtual bool overflowsPage() const { return false; }
  // Tree only: the root went away; the tree went back to its starting points.
  virtual bool checkRootGone(const std::vector<wxString>& changedPaths) {
    (void)changedPaths;
    return false;
  }
  virtual void pruneMeasuredSizes() = 0;
  virtual void forgetMeasuredSize(const wxString& path) = 0;
  // False makes the panel say that its filter does not apply here.
  virtual bool appliesFilters() const { return true; }
  // Same rows, new contents.
  virtual void redraw() {}
  // The model already dropped these rows (ascending indices).
  virtual void rowsRemoved(const std::vector<size_t>& rows) { (void)rows; }
  // Tree only: these directories changed.
  virtual void directoriesChanged(std::vector<wxString> paths) { (void)paths; }
  // -1 when there is no cursor row.
  virtual int cursorIndex() const = 0;
  // A program's cursor move; in the system selection mode the row becomes the selection.
  virtual void setCursorIndex(int row) = 0;
  virtual int countMatching(const NameMatcher& matcher) const {
    (void)matcher;
    return 0;
  }
  virtual void markMatching(const NameMatcher& matcher, bool mark) {
    (void)matcher;
    (void)mark;
  }
  virtual void invertMarks() {}
  // Esc: true when there was something to unmark.
  virtual bool clearMarks() { return false; }
  virtual void markNames(const std::unordered_set<wxString>& names) { (void)names; }
  // The names of the rows marked now, the parent row never among them.
  virtual std::unordered_set<wxString> markedNames() const { return {}; }
  // The copy keys' text: form 0 name, 1 full path, 2 parent directory.
  virtual wxString markedText(int form, bool noHomeAbbreviation) const {
    (void)form;
    (void)noHomeAbbreviation;
    return {};
  }
  virtual void setOnTitleChanged(std::function<void()> callback) { (void)callback; }
};

}  // namespace tsl
