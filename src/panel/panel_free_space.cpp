/*
 * Asks for the free space of the current directory through a job slot and puts the answer into a
 * label. update() starts the query, arrived() takes its answer, and show() writes the label and
 * records which path it stands for. An answer is shown only if its path is still the current one.
 */
#include "panel/panel_free_space.h"

#include "core/format_size.h"
#include "core/path_key.h"
#include "core/text.h"
#include "jobs/free_space_job.h"

#include <wx/stattext.h>

#include <fmt/format.h>

#include <utility>

namespace tsl {

namespace {

// How long the figure of the directory left stays while the new one's is awaited.
constexpr int kStaleFigureMillis = 400;

}  // namespace

PanelFreeSpace::PanelFreeSpace(wxEvtHandler* owner, std::function<wxString()> currentPath)
    : currentPath_(std::move(currentPath)), slot_(owner), clearTimer_(*this) {}

PanelFreeSpace::~PanelFreeSpace() { clearTimer_.Stop(); }

wxString PanelFreeSpace::text() const { return label_ ? label_->GetLabel() : wxString(); }

bool PanelFreeSpace::noteShownPath(const wxString& path) {
  if (path.length() == requestedPath_.length() && path == requestedPath_) return false;
  requestedPath_ = path;
  return true;
}

void PanelFreeSpace::update() {
  if (!label_) return;
  const wxString path = currentPath_();
  requestedPath_ = path;
  if (path.empty()) {
    clearTimer_.Stop();
    show(wxString(), wxString());
    return;
  }
  // Repeated calls while this path is being asked start nothing; three of them during one wait
  // lead to a single further query from arrived().
  if (inFlight_ && samePath(path, inFlightPath_)) {
    queryAgain_ = true;
    return;
  }
  if (!samePath(path, shownPath_)) clearTimer_.StartOnce(kStaleFigureMillis);
  inFlight_ = true;
  inFlightPath_ = path;
  queryAgain_ = false;
  slot_.start({path}, {[this, path](bool ok, std::int64_t bytes) { arrived(path, ok, bytes); }});
}

void PanelFreeSpace::arrived(const wxString& path, bool ok, std::int64_t bytes) {
  // Cleared first, or the update() below would find the same path still in flight and start no
  // query.
  inFlight_ = false;
  if (samePath(path, currentPath_())) {
    clearTimer_.Stop();
    const wxString text =
        ok ? fromUtf8(fmt::format("Free Space: {}", formatByteSize(bytes))) : wxString();
    show(text, path);
  }
  if (queryAgain_) {
    queryAgain_ = false;
    update();
  }
}

void PanelFreeSpace::show(const wxString& text, const wxString& path) {
  // Recorded even when the text stays the same, as two directories can share one figure.
  shownPath_ = path;
  if (!label_ || label_->GetLabel() == text) return;
  label_->SetLabel(text);
  label_->GetParent()->Layout();
}

}  // namespace tsl
