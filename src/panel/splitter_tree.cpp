#include "panel/splitter_tree.h"

#include "panel/layout.h"

#include <wx/region.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace tsl {

namespace {

// A splitter that can let go of its panes. Once a tree is taken down its panes live on in the
// next tree, and a live-update splitter that still pointed at them would resize them from its
// idle handler until it is destroyed.
class LayoutSplitter : public wxSplitterWindow {
 public:
  using wxSplitterWindow::wxSplitterWindow;
  void releasePanes() {
    m_windowOne = nullptr;
    m_windowTwo = nullptr;
  }
};

int extentOf(const wxSplitterWindow* splitter) {
  const wxSize size = splitter->GetClientSize();
  return splitter->GetSplitMode() == wxSPLIT_VERTICAL ? size.x : size.y;
}

int sashFor(int extent, int minimum, double fraction) {
  const int position = static_cast<int>(extent * fraction + 0.5);
  return std::clamp(position, minimum, extent - minimum);
}

bool isFraction(double value) { return value > 0 && value < 1; }

}  // namespace

SplitterTree::SplitterTree(wxWindow* hostWindow)
    : host_(hostWindow), self_(std::make_shared<SplitterTree*>(this)) {
  if (!hostWindow->GetSizer()) hostWindow->SetSizer(new wxBoxSizer(wxVERTICAL));
  hostWindow->Bind(wxEVT_SIZE, &SplitterTree::onHostSize, this);
}

SplitterTree::~SplitterTree() {
  if (host_) host_->Unbind(wxEVT_SIZE, &SplitterTree::onHostSize, this);
}

wxSplitterWindow* SplitterTree::makeSplitter(wxWindow* parent) {
  auto* splitter = new LayoutSplitter(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxSP_LIVE_UPDATE | wxSP_3DSASH, "splitter");
  splitter->SetMinimumPaneSize(splitter->FromDIP(350));
  splitter->SetSashGravity(0.5);
  // The toolkit repaints the splitter beneath whatever is repainted over it (a list's row, a
  // panel's header), and the splitter draws its sash with the theme each time. Only a repaint
  // that reaches the sash draws it; nothing else of the splitter shows.
  splitter->Bind(wxEVT_PAINT, [splitter](wxPaintEvent& event) {
    const wxSize client = splitter->GetClientSize();
    const int at = splitter->GetSashPosition();
    const int width = splitter->GetSashSize();
    const wxRect sash = splitter->GetSplitMode() == wxSPLIT_VERTICAL
                            ? wxRect(at, 0, width, client.y)
                            : wxRect(0, at, client.x, width);
    if (!splitter->IsSplit() || splitter->GetUpdateRegion().Contains(sash) != wxOutRegion)
      event.Skip();
  });
  splitter->Bind(wxEVT_SPLITTER_SASH_POS_RESIZE, &SplitterTree::onSashResize, this);
  splitter->Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, &SplitterTree::onSashChanging, this);
  splitter->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, &SplitterTree::onSashChanged, this);
  splitters_.push_back(splitter);
  live_.push_back(0.5);
  return splitter;
}

void SplitterTree::build(int kind, const PlaceSlot& place) {
  if (!host_ || !isValidLayout(kind)) return;
  splitters_.clear();
  live_.clear();
  placed_.clear();
  currentKind_ = kind;

  const std::span<const SplitSpec> specs = layoutSplits(kind);
  std::map<int, wxWindow*> bySlot;
  // Splitters are numbered depth first, so creating them while descending gives each its
  // number; both sides of a split exist before it is made.
  std::function<wxSplitterWindow*(int, wxWindow*)> make = [&](int index, wxWindow* parent) {
    wxSplitterWindow* splitter = makeSplitter(parent);
    const SplitSpec& spec = specs[static_cast<std::size_t>(index)];
    auto side = [&](const SplitPane& pane) -> wxWindow* {
      if (pane.splitter) return make(pane.index, splitter);
      wxWindow* window = place(pane.index, splitter);
      if (window->GetParent() != splitter) window->Reparent(splitter);
      window->Show();
      bySlot[pane.index] = window;
      return window;
    };
    wxWindow* first = side(spec.first);
    wxWindow* second = side(spec.second);
    if (spec.vertical) {
      splitter->SplitVertically(first, second, 0);
    } else {
      splitter->SplitHorizontally(first, second, 0);
    }
    return splitter;
  };
  root_ = make(0, host_);

  for (int slot : layoutSlots(kind)) placed_.push_back(bySlot[slot]);
  host_->GetSizer()->Add(root_, 1, wxEXPAND, 0);
  host_->Layout();
}

void SplitterTree::destroy() {
  for (wxWindow* window : placed_) {
    window->Hide();
    if (host_) window->Reparent(host_);
  }
  for (wxSplitterWindow* splitter : splitters_) {
    static_cast<LayoutSplitter*>(splitter)->releasePanes();
  }
  if (root_) {
    if (host_ && host_->GetSizer()) host_->GetSizer()->Detach(root_);
    root_->Hide();
    wxSplitterWindow* old = root_;
    old->CallAfter([old] { old->Destroy(); });
    root_ = nullptr;
  }
  placed_.clear();
  splitters_.clear();
  live_.clear();
  draggingSplitter_ = nullptr;
}

int SplitterTree::indexOf(const wxSplitterWindow* splitter) const {
  auto it = std::find(splitters_.begin(), splitters_.end(), splitter);
  return it == splitters_.end() ? -1 : static_cast<int>(it - splitters_.begin());
}

std::vector<double> SplitterTree::fractionsForLayout(int kind) const {
  if (root_ && kind == currentKind_) return live_;
  if (!isValidLayout(kind)) return {};
  return remembered_[static_cast<std::size_t>(kind)];
}

bool SplitterTree::setFractionsForLayout(int kind, const std::vector<double>& values) {
  if (!isValidLayout(kind)) return false;
  if (!std::all_of(values.begin(), values.end(), isFraction)) return false;
  remembered_[static_cast<std::size_t>(kind)] = values;
  if (root_ && kind == currentKind_ && values.size() == live_.size()) live_ = values;
  return true;
}

void SplitterTree::rememberCurrent() {
  if (root_) remembered_[static_cast<std::size_t>(currentKind_)] = live_;
}

void SplitterTree::adoptRemembered() {
  const std::vector<double>& saved = remembered_[static_cast<std::size_t>(currentKind_)];
  if (root_ && saved.size() == live_.size()) live_ = saved;
}

void SplitterTree::applyFractions() {
  for (std::size_t i = 0; i < splitters_.size(); ++i) {
    wxSplitterWindow* splitter = splitters_[i];
    if (!splitter->IsSplit()) continue;
    const int extent = extentOf(splitter);
    const int minimum = splitter->GetMinimumPaneSize();
    if (extent <= 2 * minimum) continue;
    splitter->SetSashPosition(sashFor(extent, minimum, live_[i]), true);
  }
}

void SplitterTree::reset() {
  live_.assign(splitters_.size(), 0.5);
  applyFractions();
}

void SplitterTree::afterLayout(std::function<void()> fn) {
  if (!host_) return;
  std::weak_ptr<SplitterTree*> alive = self_;
  host_->CallAfter([alive, fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
}

void SplitterTree::onHostSize(wxSizeEvent& event) {
  event.Skip();
  if (initialFractionsApplied_ || !host_) return;
  if (event.GetSize().x > host_->FromDIP(100)) {
    initialFractionsApplied_ = true;
    afterLayout([this] { applyFractions(); });
  }
}

void SplitterTree::onSashResize(wxSplitterEvent& event) {
  auto* splitter = static_cast<wxSplitterWindow*>(event.GetEventObject());
  const int index = indexOf(splitter);
  const int size = event.GetNewSize();
  const int minimum = splitter ? splitter->GetMinimumPaneSize() : 0;
  if (index < 0 || size <= 2 * minimum) {
    event.Skip();
    return;
  }
  // Follows the kept fraction rather than the toolkit's gravity, so shrinking and growing the
  // window again brings the sash back to the same proportion.
  event.SetSashPosition(sashFor(size, minimum, live_[static_cast<std::size_t>(index)]));
}

void SplitterTree::onSashChanging(wxSplitterEvent& event) {
  draggingSplitter_ = static_cast<wxSplitterWindow*>(event.GetEventObject());
  event.Skip();
}

void SplitterTree::onSashChanged(wxSplitterEvent& event) {
  event.Skip();
  auto* splitter = static_cast<wxSplitterWindow*>(event.GetEventObject());
  // Only a drag by the user changes a fraction; positions the program sets never do.
  if (splitter == nullptr || splitter != draggingSplitter_) return;
  const int index = indexOf(splitter);
  if (index < 0) return;
  draggingSplitter_ = nullptr;
  const int extent = extentOf(splitter);
  if (extent >= 1) {
    live_[static_cast<std::size_t>(index)] = static_cast<double>(event.GetSashPosition()) / extent;
  }
}

}  // namespace tsl
