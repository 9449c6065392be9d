// The nested splitter windows of one panel layout, and the sash positions each layout keeps as
// fractions of its splitters. The tree holds whatever windows its owner places into the slots,
// so it knows nothing of panels: the panel manager places panels, tests place plain windows.
#pragma once

#include "panel/layout.h"

#include <wx/splitter.h>
#include <wx/weakref.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class wxSizeEvent;

namespace tsl {

class SplitterTree {
 public:
  // Gives the window that stands in a slot, already a child of parent. It is shown by the tree.
  using PlaceSlot = std::function<wxWindow*(int slot, wxWindow* parent)>;

  // host: the window of the panel area; the root splitter goes into its sizer (one is made
  // when it has none).
  explicit SplitterTree(wxWindow* host);
  ~SplitterTree();
  SplitterTree(const SplitterTree&) = delete;
  SplitterTree& operator=(const SplitterTree&) = delete;

  // Builds kind's tree; every splitter starts at the middle (fraction 0.5).
  void build(int kind, const PlaceSlot& place);
  // Hides the placed windows and hands them back to the host; the splitters go after the
  // current event, since this may run from one of their own events.
  void destroy();

  bool built() const { return root_ != nullptr; }
  // The layout of the standing tree, or of the last one built.
  int kind() const { return currentKind_; }
  wxSplitterWindow* rootSplitter() const { return root_; }
  const std::vector<wxSplitterWindow*>& splitterList() const { return splitters_; }
  // The windows of the standing tree in layout order.
  const std::vector<wxWindow*>& placedWindows() const { return placed_; }

  // The live fractions of the standing tree, one per splitter in creation order.
  const std::vector<double>& fractions() const { return live_; }
  // The standing tree's live fractions for its own layout, else what kind remembers.
  std::vector<double> fractionsForLayout(int kind) const;
  // Remembers fractions for kind when every value lies strictly between 0 and 1; the live
  // ones take them too when kind is standing and the counts match. Nothing moves until the
  // next applyFractions.
  bool setFractionsForLayout(int kind, const std::vector<double>& values);
  // Keeps the standing tree's fractions as its layout's memory.
  void rememberCurrent();
  // Takes the standing layout's remembered fractions when their count matches the tree.
  void adoptRemembered();

  // Moves every sash to its fraction, clamped so both panes keep the minimum size; a splitter
  // too small for two minimum panes keeps its sash.
  void applyFractions();
  // Every sash to the middle at once; the remembered fractions follow when the layout is left.
  void reset();
  // Runs fn after the events already queued (the size and layout events a new tree causes);
  // nothing when the tree is gone by then.
  void afterLayout(std::function<void()> fn);

 private:
  wxSplitterWindow* makeSplitter(wxWindow* parent);
  int indexOf(const wxSplitterWindow* splitter) const;
  void onHostSize(wxSizeEvent& event);
  void onSashResize(wxSplitterEvent& event);
  void onSashChanging(wxSplitterEvent& event);
  void onSashChanged(wxSplitterEvent& event);

  wxWeakRef<wxWindow> host_;
  wxSplitterWindow* root_ = nullptr;
  std::vector<wxSplitterWindow*> splitters_;
  std::vector<double> live_;
  wxSplitterWindow* draggingSplitter_ = nullptr;
  std::array<std::vector<double>, kLayoutCount> remembered_;
  std::vector<wxWindow*> placed_;
  int currentKind_ = 0;
  bool initialFractionsApplied_ = false;
  // Queued calls hold a weak copy so they do nothing once the tree is gone.
  std::shared_ptr<SplitterTree*> self_;
};

}  // namespace tsl
