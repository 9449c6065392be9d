// The directory tree of a panel: the starting points to choose from, then one directory and
// every directory below it as an indented tree with guide lines, expander triangles and folder
// icons. The tree is gathered in the background and fills in while the user moves; afterwards
// it follows changes on disk, re-listing changed directories off the GUI thread at most once
// a second per burst of changes.
#pragma once

#include "core/parked_jobs.h"
#include "jobs/tree_build_job.h"
#include "platform/dir_watcher.h"
#include "ui/ui_fonts.h"
#include "views/drag_out.h"
#include "views/listing_view.h"
#include "views/scroll_steps.h"
#include "views/tree_model.h"

#include <wx/font.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <chrono>
#include <memory>
#include <set>
#include <vector>

class wxDC;

namespace tsl {

class TreeView : public wxWindow, public ListingView, public TreeModel {
 public:
  // Changes on disk are re-listed at most this often.
  static constexpr std::chrono::milliseconds kRefreshInterval{1000};

  TreeView(wxWindow* parent, FontScope scope);
  ~TreeView() override;

  // --- PanelView ---
  wxWindow* window() override { return this; }
  int presentationCode() const override { return kPresentationTree; }
  void applyFontScale() override;
  void applyPreferences() override { applyAutoCollapse(); }
  void applySelectionMode() override { treeApplySelectionMode(); }
  wxString title() const override;
  void setAccentColour(const wxColour& colour) override;

  // --- ListingView ---
  void setModel(FileSystemModel* model) override;
  void reload() override { reloadStartingPoints(); }
  void setOnActivate(std::function<void(size_t, bool)> callback) override {
    onActivate_ = std::move(callback);
  }
  void setOnCursor(std::function<void(size_t)> callback) override {
    cursorListener = std::move(callback);
  }
  void setOnStatus(std::function<void(const wxString&)> callback) override {
    statusListener = std::move(callback);
  }
  void setOnTitleChanged(std::function<void()> callback) override {
    titleListener = std::move(callback);
  }
  CursorEntry cursorEntry() const override { return treeCursorEntry(); }
  MarkedSet markedSet() const override { return treeMarkedSet(); }
  bool hasActionTarget() const override { return treeHasActionTarget(); }
  bool hasSelection() const override { return treeHasActionTarget(); }
  std::vector<wxString> directoriesToMeasure() const override {
    return MarkSelection::directoriesToMeasure();
  }
  void setMeasuredSize(const wxString& path, const DirTotals& totals, bool complete,
                       std::shared_ptr<WalkRecords> records) override;
  void clearMeasuredSizes() override { MarkSelection::clearMeasuredSizes(); }
  bool overflowsPage() const override { return pageRows() < rowCount(); }
  bool checkRootGone(const std::vector<wxString>&) override { return TreeModel::checkRootGone(); }
  void pruneMeasuredSizes() override { MarkSelection::pruneMeasuredSizes(); }
  void forgetMeasuredSize(const wxString& path) override {
    MarkSelection::forgetMeasuredSize(path);
  }
  bool appliesFilters() const override { return false; }
  void directoriesChanged(std::vector<wxString> paths) override;
  int cursorIndex() const override;
  void setCursorIndex(int row) override { treeSetCursorIndex(row); }
  int countMatching(const NameMatcher& matcher) const override {
    return treeCountMatching(matcher);
  }
  void markMatching(const NameMatcher& matcher, bool mark) override {
    treeMarkMatching(matcher, mark);
  }
  void invertMarks() override { treeInvertMarks(); }
  bool clearMarks() override { return treeClearMarks(); }
  wxString markedText(int form, bool noHomeAbbreviation) const override {
    return treeMarkedText(form, noHomeAbbreviation);
  }

  // --- the tree's own ---
  wxString statusText() const { return treeStatusText(); }
  void copyMarkedText(int form, bool noHomeAbbreviation);
  void setDormant(bool dormant);
  bool isDormant() const { return dormant_; }
  // Paints the rows in view, as the paint handler does, on any device context.
  void paintContents(wxDC& dc, const wxSize& client);
  int rowHeight() const { return rowHeight_; }
  int charWidth() const { return charWidth_; }
  int contentWidth() const;
  // The directories the watch holds now (for tests).
  const DirWatcher& directoryWatcher() const { return watcher_; }
  bool refreshRunning() const { return relists_.current() != nullptr; }
  bool refreshDelayed() const { return refreshTimer_.IsRunning(); }
  bool lastRefreshDone() const { return refreshedOnce_; }
  // Every build, running or parked, has stopped working.
  bool buildsFinished() const;

 protected:
  int pageRows() const override;
  void viewChanged() override { Refresh(); }
  void scrollChanged() override { updateScrollbars(); }
  void ensureNodeTextVisible(int row) override;
  void beep() override;
  void notifyMarksChanged() override {
    if (onMarksChanged) onMarksChanged();
  }
  void watchChanged() override { updateTreeWatch(); }
  void stopWatching() override { watcher_.clear(); }
  void launchBuild(const wxString& path, std::uint64_t volume) override;
  void retireBuild() override;
  void launchFetch(int node, const wxString& path) override;

 private:
  void computeMetrics();
  void updateScrollbars();
  void scrollToX(int x);
  bool computeFocusLook() const;
  void drawRow(wxDC& dc, int row, int y, int width, bool focusLook);
  void drawGuides(wxDC& dc, int n, int x0, int y, const wxColour& colour);

  void updateTreeWatch();
  void onWatchedDirChanged(const wxString& directory);
  void scheduleRefresh();
  void refreshPending();
  void relistDone(std::uint64_t generation, std::vector<TreeRelistJob::Listing> listings);
  void reapJobs();

  void onPaint(wxPaintEvent& event);
  void onSize(wxSizeEvent& event);
  void onButtonDown(wxMouseEvent& event);
  void onLeftUp(wxMouseEvent& event);
  void onMotion(wxMouseEvent& event);
  void onDoubleClick(wxMouseEvent& event);
  void onKeyDown(wxKeyEvent& event);
  void onWheel(wxMouseEvent& event);
  void onScroll(wxScrollWinEvent& event);
  int rowAt(int y) const;
  bool onExpander(int row, int x) const;

  std::function<void(size_t, bool)> onActivate_;
  FontScope fontScope_;
  wxFont font_;
  wxFont boldFont_;
  wxColour accentColour_;
  int charWidth_ = 8;
  int rowHeight_ = 16;
  int lineWidth_ = 1;
  int iconSize_ = 16;
  VerticalBarRows verticalBar_;
  int wheelRotationY_ = 0;
  int wheelRotationX_ = 0;
  DragTracker dragTracker_;

  bool dormant_ = false;
  DirWatcher watcher_{false};
  wxTimer refreshTimer_;
  std::set<wxString> pendingDirs_;
  std::chrono::steady_clock::time_point lastRefresh_;
  bool refreshedOnce_ = false;
  bool refreshQueued_ = false;

  // The current build, and superseded ones kept until they finish so nothing waits.
  ParkedJobs<TreeBuildJob> builds_;
  // Mount points being read, each kept until it finishes.
  ParkedJobs<TreeBuildJob> fetches_;
  // The refresh listing on its way, and delivered ones kept until their threads end.
  ParkedJobs<TreeRelistJob> relists_;
};

}  // namespace tsl
