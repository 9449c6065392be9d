/*
 * Picks the texts and paths that describe the panel, and passes changed settings on to its parts.
 * The header title is worked out afresh from the current state on each call, with work under way
 * named ahead of what is shown. The appearance calls hand the change to the view, if one exists,
 * and to the header, status rows or tabs it concerns, then lay out or repaint the panel where
 * needed.
 */
#include "panel/panel.h"

#include "panel/archive_place.h"
#include "panel/drive_list_place.h"
#include "panel/search_results_place.h"

#include "core/paths.h"
#include "core/text.h"
#include "model/drive_list_model.h"
#include "model/file_system_model.h"
#include "views/panel_view.h"

#include <fmt/format.h>

namespace tsl {

// The comparison relies on enum order: a presentation numbered after Icons gives an empty path, as
// does a panel without a model.
wxString Panel::freeSpacePath() const {
  if (static_cast<int>(presentation_) > static_cast<int>(Presentation::Icons) || !model_) {
    return {};
  }
  return source().freeSpacePath(*model_);
}

void Panel::updateFreeSpace() { freeSpace_.update(); }

wxString Panel::headerTitle() const {
  const ArchivePlace* coming = comingArchivePlace();
  // An archive being opened goes ahead of the shown one, but only while it still waits for rows.
  const ArchivePlace* waiting = coming && coming->isWaitingForRows() ? coming : archivePlace();
  if (waiting && waiting->isWaitingForRows()) return displayFileName(waiting->openingText());
  if (pending_) return displayFileName(pending_->path) + wxString::FromUTF8(" — loading…");
  if (contentViews_.shown()) return contentViews_.quickViewTitle();
  if (const SearchResultsPlace* search = search_.place(); search && search_.model()) {
    return search->headerText();
  }
  wxString text;
  if (view_) text = displayFileName(view_->title());
  if (text.empty()) text = displayFileName(modelPath());
  if (const ArchivePlace* archive = archivePlace()) text += archive->headerSuffix();
  return text;
}

void Panel::applyFontScale() {
  chrome_.applyFontScale();
  tabBar_.colourTabStrip();
  if (view_) view_->applyFontScale();
  Layout();
}

void Panel::applyPreferences() {
  if (view_) view_->applyPreferences();
  // Rows may appear or vanish here, so Layout has to follow.
  chrome_.showRowsForPresentation();
  Layout();
  // Network places switched on or off show at once on a drive list (not on a share list,
  // which stands for one computer either way).
  if (DriveListPlace* drives = drives_.shown()) drives->networkPreferenceChanged();
}

void Panel::applySystemColours() {
  chrome_.applySystemColours();
  tabBar_.colourTabStrip();
  Refresh();
}

void Panel::applySelectionMode() {
  if (view_) view_->applySelectionMode();
}

void Panel::resort() {
  if (view_) view_->resort();
}

}  // namespace tsl
