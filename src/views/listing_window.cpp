/*
 * Serves a window over a listing model: it answers the row questions of the mark state from model_
 * and turns the panel's calls and mouse events into mark operations. MarkSelection does the
 * marking and calls back through the virtual row methods and marksChanged, which repaints and then
 * runs the callbacks. A press either acts at once or arms dragTracker; the release then performs
 * the held-back click, or a motion past the threshold starts a drag instead. cursorRow is kept as
 * a plain index, so code that reads a row through it checks it against the present row count
 * first.
 */
#include "views/listing_window.h"

#include "ui/clipboard.h"
#include "ui/icon_provider.h"
#include "views/scroll_steps.h"

#include <wx/settings.h>
#include <wx/toplevel.h>

namespace tsl {

namespace {

// A static object, so name() can hand out a reference into it that stays valid after the call.
const FileEntry& emptyEntry() {
  static const FileEntry entry;
  return entry;
}

}  // namespace

ListingWindow::ListingWindow(wxWindow* parent, long style, FontScope scope)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "panel"),
      fontScope(scope),
      accentColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)),
      tooltip_(this) {
  // With this style the toolkit does not erase the background, so a paint handler has to cover the
  // whole exposed area itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  keepScrollBarsBesideContents(this);
  Bind(wxEVT_LEFT_UP, &ListingWindow::onLeftUp, this);
  Bind(wxEVT_MOTION, &ListingWindow::onMotion, this);
  Bind(wxEVT_LEAVE_WINDOW, &ListingWindow::onLeave, this);
  Bind(wxEVT_SET_FOCUS, &ListingWindow::onFocusChange, this);
  Bind(wxEVT_KILL_FOCUS, &ListingWindow::onFocusChange, this);
  // Arriving icons and thumbnails repaint the window.
  IconProvider::instance().addListener(this);
}

ListingWindow::~ListingWindow() {
  // Pairs with addListener in the constructor; without it the provider would keep a pointer to a
  // destroyed window.
  IconProvider::instance().removeListener(this);
  tooltip_.hide();
  // The window only points to the model and does not delete it.
  model_ = nullptr;
}

bool ListingWindow::isArrowKey(int code) {
  switch (code) {
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_UP:
    case WXK_NUMPAD_DOWN:
      return true;
    default:
      return false;
  }
}

// --- the panel's operations ---

void ListingWindow::applySelectionMode() {
  // resyncMarks fits the marks to the mode now in force but reports nothing itself, so the repaint
  // and both callbacks follow here.
  resyncMarks();
  Refresh();
  sendCursor();
  sendStatus();
}

void ListingWindow::setAccentColour(const wxColour& colour) {
  if (!colour.IsOk() || colour == accentColour) return;
  accentColour = colour;
  Refresh();
}

void ListingWindow::setOnActivate(std::function<void(size_t, bool)> callback) {
  onActivate = std::move(callback);
}

void ListingWindow::setOnCursor(std::function<void(size_t)> callback) {
  onCursor = std::move(callback);
}

void ListingWindow::setOnStatus(std::function<void(const wxString&)> callback) {
  onStatus = std::move(callback);
}

CursorEntry ListingWindow::cursorEntry() const {
  CursorEntry c;
  // A cursor left behind by a shrunken model, or -1 for none, gives an entry whose valid is still
  // false.
  if (!model_ || cursorRow < 0 || cursorRow >= count()) return c;
  const FileEntry& e = model_->entry(cursorRow);
  c.valid = true;
  c.isDirectory = e.isDirectory;
  c.isParent = e.isParent;
  c.notViewable = e.notViewable;
  c.name = e.name;
  c.path = model_->fullPath(cursorRow);
  c.size = e.size;
  c.extension = e.extension;
  c.modified = e.modified;
  c.identity = e.identity;
  c.hasPosixFacts = e.hasPosixFacts;
  if (e.isLink) c.linkTarget = e.linkTarget;
  return c;
}

MarkedSet ListingWindow::markedSet() const { return MarkSelection::markedSet(); }

bool ListingWindow::hasActionTarget() const {
  // The argument true asks for a row with a path, not just any marked row.
  return model_ && MarkSelection::hasActionTarget(true);
}

bool ListingWindow::hasSelection() const { return model_ && MarkSelection::hasSelection(); }

std::vector<wxString> ListingWindow::directoriesToMeasure() const {
  return MarkSelection::directoriesToMeasure();
}

void ListingWindow::setMeasuredSize(const wxString& path, const DirTotals& totals, bool complete,
                                    std::shared_ptr<WalkRecords> records) {
  // The mark state stores the size and drops its cached totals without reporting it. The repaint
  // and the status text, which may show a new byte sum, are therefore requested here.
  MarkSelection::setMeasuredSize(path, totals, complete, std::move(records));
  Refresh();
  sendStatus();
}

void ListingWindow::clearMeasuredSizes() { MarkSelection::clearMeasuredSizes(); }

void ListingWindow::pruneMeasuredSizes() { MarkSelection::pruneMeasuredSizes(); }

void ListingWindow::forgetMeasuredSize(const wxString& path) {
  MarkSelection::forgetMeasuredSize(path);
}

void ListingWindow::redraw() {
  Refresh();
  sendStatus();
}

int ListingWindow::cursorIndex() const {
  // Unlike cursor(), which returns the stored index as it is, this never returns a row outside the
  // model.
  return cursorRow >= 0 && cursorRow < count() ? cursorRow : -1;
}

void ListingWindow::setCursorIndex(int row) {
  if (!model_) return;
  MarkSelection::setCursorIndex(row);
}

int ListingWindow::countMatching(const NameMatcher& matcher) const {
  return model_ ? MarkSelection::countMatching(matcher) : 0;
}

void ListingWindow::markMatching(const NameMatcher& matcher, bool mark) {
  if (!model_) return;
  MarkSelection::markMatching(matcher, mark);
  // MarkSelection::markMatching changes marks silently, while invertMarks and markNames call
  // marksChanged themselves. Adding the call to those wrappers would notify twice.
  marksChanged(true, false);
}

void ListingWindow::invertMarks() {
  if (model_) MarkSelection::invertMarks();
}

bool ListingWindow::clearMarks() { return model_ && MarkSelection::clearMarks(); }

void ListingWindow::markNames(const std::unordered_set<wxString>& names) {
  if (model_) MarkSelection::markNames(names);
}

std::unordered_set<wxString> ListingWindow::markedNames() const {
  return model_ ? MarkSelection::markedNames() : std::unordered_set<wxString>();
}

wxString ListingWindow::markedText(int form, bool noHomeAbbreviation) const {
  return model_ ? MarkSelection::markedText(form, noHomeAbbreviation) : wxString();
}

void ListingWindow::copyMarkedText(int form, bool noHomeAbbreviation) {
  if (!model_) return;
  const wxString text = markedText(form, noHomeAbbreviation);
  // No text, as when two or more rows are marked, leaves the clipboard as it was.
  if (!text.empty()) copyTextToClipboard(text);
}

// --- the rows as the mark state reads them ---

const FileEntry& ListingWindow::entryAt(int row) const {
  // An invalid row yields the shared empty entry, so name, isDirectory and size need no checks of
  // their own.
  if (!model_ || row < 0 || static_cast<size_t>(row) >= model_->rowCount()) return emptyEntry();
  return model_->entry(row);
}

int ListingWindow::count() const { return model_ ? static_cast<int>(model_->rowCount()) : 0; }

bool ListingWindow::isParentRow(int row) const {
  return model_ && row >= 0 && row < count() && model_->entry(row).isParent;
}

const wxString& ListingWindow::name(int row) const { return entryAt(row).name; }

bool ListingWindow::isDirectory(int row) const { return entryAt(row).isDirectory; }

std::int64_t ListingWindow::size(int row) const {
  return static_cast<std::int64_t>(entryAt(row).size);
}

wxString ListingWindow::path(int row) const {
  if (!model_ || row < 0 || row >= count()) return {};
  return model_->fullPath(row);
}

// The status text goes last, after the marks and cursor callbacks have run. The cursor callback is
// skipped when the row stayed the same.
void ListingWindow::marksChanged(bool userMarked, bool cursorMoved) {
  if (userMarked && onMarksChanged) onMarksChanged();
  Refresh();
  if (cursorMoved) sendCursor();
  sendStatus();
}

void ListingWindow::sendStatus() {
  if (onStatus) onStatus(statusText());
}

void ListingWindow::sendCursor() {
  if (onCursor && cursorRow >= 0 && cursorRow < count()) onCursor(cursorRow);
}

bool ListingWindow::paintFocusLook() {
  const bool look = computeFocusLook();
  if (look != focusLook_) {
    // Stored before Refresh: the repaint then finds no difference and does not ask for another
    // one.
    focusLook_ = look;
    Refresh();
  }
  return focusLook_;
}

void ListingWindow::hideTooltip() {
  tooltip_.hide();
  hoverIndex_ = -1;
}

// --- keys and mouse ---

void ListingWindow::toggleAtCursor() {
  const bool classic = classicMode();
  // Decided before anything moves. With 5 rows, a cursor on row 4 gives 4 < 4, so the last row is
  // toggled and the cursor stays.
  const bool stepOn = classic && cursorRow < count() - 1;
  toggleMark(cursorRow);
  if (onMarksChanged) onMarksChanged();
  if (stepOn) {
    cursorRow += 1;
    cursorChanged();
  }
  // Set after the toggle and the step, so the anchor is the new cursor row and its copy of the
  // marks includes the toggle.
  if (classic) setAnchor(cursorRow);
  Refresh();
  if (stepOn) sendCursor();
  sendStatus();
}

void ListingWindow::pressRow(int row, const wxMouseEvent& event) {
  const wxPoint pos = event.GetPosition();
  // Any press other than a left one is handled as a right click. Update paints the new selection
  // before the callback runs.
  if (event.GetEventType() != wxEVT_LEFT_DOWN) {
    rightClickRow(row);
    Update();
    if (onContextMenu) onContextMenu(pos);
    return;
  }
  const bool shift = event.ShiftDown();
  const bool toggle = toggleModifier(event);
  // Presses with a modifier, on the parent row or on a row without a path never arm a drag and act
  // at once.
  if (!shift && !toggle && !isParentRow(row) && !path(row).empty()) {
    // A press on a marked row waits for the release: the whole selection may be dragged.
    if (dragTracker.arm(row, pos, DragTracker::modifierBits(event), isMarked(row))) return;
  }
  clickRow(row, shift, toggle);
}

void ListingWindow::onLeftUp(wxMouseEvent& event) {
  event.Skip();
  // The listing may have changed between press and release, so the remembered row is checked
  // again.
  if (dragTracker.deferredClick && dragTracker.index >= 0 && dragTracker.index < count()) {
    // The modifiers come from the tracker, not from the release event; Alt and Ctrl both mean
    // toggle.
    const std::uint8_t bits = dragTracker.modifiers;
    clickRow(dragTracker.index, (bits & DragTracker::kShift) != 0,
             (bits & (DragTracker::kAlt | DragTracker::kCtrl)) != 0);
  }
  dragTracker.reset();
}

void ListingWindow::onMotion(wxMouseEvent& event) {
  event.Skip();
  // The button may have gone up where this window received no release, so a motion without it ends
  // the armed state.
  if (dragTracker.buttonReleased(event)) dragTracker.reset();
  if (!dragTracker.armed()) {
    hoverAt(event.GetPosition());
    return;
  }
  if (dragTracker.passedThreshold(event)) {
    // Reset before the drag starts, so that the held-back click does not reduce the selection
    // afterwards and further motion does not start a second drag.
    dragTracker.reset();
    hideTooltip();
    startDrag(this, markedSet());
  }
}

void ListingWindow::onLeave(wxMouseEvent& event) {
  event.Skip();
  hideTooltip();
}

void ListingWindow::onFocusChange(wxFocusEvent& event) {
  event.Skip();
  hideTooltip();
  // The focus has not moved yet while this event is handled; look once it has.
  CallAfter([this] {
    focusTracker_.noteFocus(this);
    // The look is only compared here; paintFocusLook is what stores the new value.
    if (computeFocusLook() != focusLook_) Refresh();
  });
}

}  // namespace tsl
