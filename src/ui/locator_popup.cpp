/*
 * Keeps a typed query, filters tree nodes or a directory listing with it and reports the chosen
 * entry through a callback that runs at most once. An edit that needs new matches goes through
 * recompute, which rebuilds candidates_, resets the selection and then sizes and places the
 * window; after typed characters afterTyping may add a completion or accept a lone match. query_
 * holds typed text and completion together, and caret_ marks where the typed part ends. Painting
 * and mouse handling work from the geometry that updateLayout stored, so it has to run after a
 * change to the candidates or the query's length.
 */
#include "ui/locator_popup.h"

#include "core/preferences.h"
#include "core/text.h"
#include "ui/colours.h"
#include "ui/history_popup.h"
#include "ui/typed_path.h"
#include "ui/ui_fonts.h"
#include "ui/window_helpers.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace tsl {

namespace {

// Upper bound on the rows; updateLayout lowers it further when the rows are tall.
constexpr int kMaxRows = 10;
constexpr int kLocatorMinColumns = 12;

const wxColour& unusableColour() {
  static const wxColour red(208, 43, 43, wxALPHA_OPAQUE);
  return red;
}

// Serves as the depth of a tree label, with both kinds of separator counted: "a/b/c" gives 2.
int countSeparators(const wxString& text) {
  int count = 0;
  for (wxUniChar c : text) count += (c == '/' || c == '\\');
  return count;
}

// The path of a node below the tree's root, or empty for the root itself.
wxString relativeToRoot(const wxString& path, const wxString& root) {
  // An empty result makes the constructor fall back to the node's own name as its label.
  if (root.empty() || path == root) return {};
  wxString rest;
  // "/" as the root already ends in its separator.
  if (root.EndsWith("/") && path.StartsWith(root, &rest)) return rest;
  // The separator is part of the prefix, so with the root "/srv/data" the path "/srv/data2/x" is
  // not cut in the middle of a name; it falls through and is returned whole.
  if (path.StartsWith(root + "/", &rest)) return rest;
  if (path.StartsWith(root + "\\", &rest)) return rest;
  return path;
}

bool sameIgnoringCase(wxUniChar a, wxUniChar b) {
  return std::towlower(static_cast<wint_t>(a.GetValue())) ==
         std::towlower(static_cast<wint_t>(b.GetValue()));
}

}  // namespace

LocatorPopup::LocatorPopup(wxWindow* parent, std::unique_ptr<LocatorSource> source, bool dirsOnly,
                           const std::vector<LocatorNode>& nodes, bool namesOnly,
                           const wxColour& accent, DoneCallback onDone)
    : DrivenPopup(parent),
      source_(std::move(source)),
      dirsOnly_(dirsOnly),
      namesOnly_(namesOnly),
      nodes_(nodes),
      accent_(accent),
      onDone_(std::move(onDone)) {
  // The first node's path has to be known before the loop, as the labels are cut relative to it.
  if (!nodes_.empty()) rootPath_ = nodes_.front().path;
  // treeItems_ runs index for index with nodes_; matchTree takes the label from one and the path
  // from the other, so neither may be reordered or filtered alone.
  treeItems_.reserve(nodes_.size());
  for (const LocatorNode& node : nodes_) {
    TreeItem item;
    const wxString relative = relativeToRoot(node.path, rootPath_);
    item.label = relative.empty() ? node.name : relative;
    item.keyPath = item.label.Lower();
    // matchTree turns the query's backslashes into "/" as well, so either separator finds either
    // kind of path.
    item.keyPath.Replace("\\", "/");
    item.keyName = node.name.Lower();
    treeItems_.push_back(std::move(item));
  }

  // wxAutoBufferedPaintDC in onPaint requires this background style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &LocatorPopup::onPaint, this);
  Bind(wxEVT_LEFT_DOWN, &LocatorPopup::onMouse, this);
  Bind(wxEVT_MOTION, &LocatorPopup::onMouse, this);
  Bind(wxEVT_MOUSEWHEEL, &LocatorPopup::onWheel, this);
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent&) {
    updateLayout();
    placeNearAnchor();
    Refresh();
  });
}

LocatorPopup::~LocatorPopup() = default;

// Sets the text without matching anything; popupAt does the first matching, so this comes before
// it.
void LocatorPopup::startQuery(wxUniChar character) {
  query_ = wxString(character);
  caret_ = 1;
}

void LocatorPopup::popupAt(wxWindow* anchor) {
  // Without an anchor the stored rectangle stays as it was; while its width is still 0,
  // placeNearAnchor leaves the window where it is.
  if (anchor) {
    const wxPoint position = anchor->GetScreenPosition();
    const wxSize size = anchor->GetSize();
    anchorX_ = position.x;
    anchorY_ = position.y;
    anchorWidth_ = size.x;
    anchorHeight_ = size.y;
  }
  recompute();
  // Remembered before showing, so that a motion event sent merely because the popup appeared under
  // a resting pointer does not move the selection.
  const wxPoint mouse = wxGetMousePosition();
  lastMouseX_ = mouse.x;
  lastMouseY_ = mouse.y;
  showPopup();
  Refresh();
}

// --- matching -----------------------------------------------------------------------------

void LocatorPopup::recompute() {
  treeMode_ = !nodes_.empty();
  if (treeMode_) {
    matchTree();
  } else {
    wxString directoryPart;
    bool rooted = false;
    if (namesOnly_) {
      partialName_ = query_;
    } else {
      const PathParts parts = splitTypedPath(query_, backslashIsSeparator());
      partialName_ = parts.name;
      directoryPart = parts.directory;
      rooted = parts.rooted;
    }
    resolvedOk_ = false;
    resolvedDir_ =
        source_ ? source_->resolveDirectory(directoryPart, rooted, resolvedOk_) : wxString();

    // Typing within one directory only filters again what is held.
    if (!(haveListing_ && listedResolvedOk_ == resolvedOk_ && listedDir_ == resolvedDir_)) {
      // The outcome is recorded before listing, so a failed listing is held too and is not tried
      // again until the resolved directory or its status changes.
      haveListing_ = true;
      listedResolvedOk_ = resolvedOk_;
      listedDir_ = resolvedDir_;
      listing_.clear();
      listingOk_ = false;
      if (resolvedOk_ && source_) {
        const LocatorEntries entries = source_->listDirectory(resolvedDir_, dirsOnly_, listingOk_);
        listing_.reserve(entries->size());
        for (const LocatorEntry& entry : *entries) {
          listing_.push_back({entry.name, entry.isDirectory, wxString(), entry.name.Lower()});
        }
      }
    }

    queryValid_ = listingOk_;
    const wxString key = partialName_.Lower();
    // Points into listing_, which stays untouched until the sorted matches have been copied into
    // candidates_.
    struct ListingMatch {
      const Candidate* candidate;
      bool startsWithKey;
    };
    std::vector<ListingMatch> matches;
    for (const Candidate& row : listing_) {
      if (key.empty() || row.key.Contains(key)) {
        // With an empty key no row counts as a prefix match, which leaves directories first and
        // then plain name order.
        matches.push_back({&row, !key.empty() && row.key.StartsWith(key)});
      }
    }
    // Directories come first, then names starting with the key, then the lower-cased name. For
    // "re" the directory "core" precedes the file "readme", which precedes the file "area".
    std::stable_sort(matches.begin(), matches.end(),
                     [](const ListingMatch& a, const ListingMatch& b) {
                       if (a.candidate->isDirectory != b.candidate->isDirectory)
                         return a.candidate->isDirectory;
                       if (a.startsWithKey != b.startsWithKey) return a.startsWithKey;
                       return a.candidate->key.compare(b.candidate->key) < 0;
                     });
    candidates_.clear();
    candidates_.reserve(matches.size());
    for (const ListingMatch& match : matches) candidates_.push_back(*match.candidate);
  }
  // The selection returns to the best match after each new matching, since old indexes mean
  // nothing in the new list.
  selected_ = 0;
  firstVisible_ = 0;
  // Layout goes before placement, because the position inside the anchor's corner depends on the
  // new size.
  updateLayout();
  placeNearAnchor();
  Refresh();
}

void LocatorPopup::matchTree() {
  wxString q = query_;
  q.Replace("\\", "/");
  // A separator in the query switches the search from node names to paths below the root.
  const bool hasSlash = q.Contains("/");
  // A leading separator ties the match to the start: "/src" finds "src/ui" but not "lib/src". A
  // lone "/" leaves an empty key and so lists all nodes.
  const bool anchored = q.StartsWith("/");
  wxString key = q.Lower();
  if (anchored) key.Remove(0, 1);

  struct TreeMatch {
    Candidate candidate;
    int rank;
    int depth;
  };
  std::vector<TreeMatch> matches;
  for (std::size_t i = 0; i < treeItems_.size(); ++i) {
    const TreeItem& item = treeItems_[i];
    const wxString& h = hasSlash ? item.keyPath : item.keyName;
    // A path outside the root keeps its leading separator in the label; it is dropped here so that
    // prefix tests start at the first name.
    wxString t = h;
    if (t.StartsWith("/") || t.StartsWith("\\")) t.Remove(0, 1);
    if (!key.empty()) {
      if (anchored ? !t.StartsWith(key) : !h.Contains(key)) continue;
    }
    // 0 is the exact name, 1 a name starting with the key, 2 a path starting with it, 3 a match
    // elsewhere. For "src/u" the node "src/ui" gets 2 and "lib/src/ui" gets 3.
    int rank = 3;
    if (!key.empty()) {
      if (item.keyName == key) {
        rank = 0;
      } else if (item.keyName.StartsWith(key)) {
        rank = 1;
      } else if (t.StartsWith(key)) {
        rank = 2;
      }
    }
    matches.push_back(
        {{item.label, true, nodes_[i].path, item.keyPath}, rank, countSeparators(item.label)});
  }
  // Among equal ranks the shallower node wins, then the lower-cased path decides.
  std::stable_sort(matches.begin(), matches.end(), [](const TreeMatch& a, const TreeMatch& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.depth != b.depth) return a.depth < b.depth;
    return a.candidate.key.compare(b.candidate.key) < 0;
  });
  candidates_.clear();
  candidates_.reserve(matches.size());
  for (TreeMatch& match : matches) candidates_.push_back(std::move(match.candidate));
  // There is no directory to resolve here, so the query is drawn as unusable only when nothing
  // matches.
  queryValid_ = true;
}

wxString LocatorPopup::queryUpToLastSeparator() const {
  const PathParts parts = splitTypedPath(query_, backslashIsSeparator());
  return parts.prefix;
}

// --- typing -------------------------------------------------------------------------------

void LocatorPopup::typeCharacter(wxUniChar character) {
  const int length = static_cast<int>(query_.length());
  // Text beyond the caret is a completion that has not been typed yet.
  const bool completionShown = caret_ < length;
  if (character == '/' && pathMode()) {
    // "/" takes over the whole completion and adds nothing: with "src/" shown and the caret after
    // "sr", the caret just moves to the end.
    if (completionShown) {
      caret_ = length;
      Refresh();
      return;
    }
    // The selected directory replaces the partial name, so "us" with "usr" selected becomes
    // "usr/".
    if (selected_ >= 0 && selected_ < int(candidates_.size()) &&
        candidates_[std::size_t(selected_)].isDirectory) {
      // A second separator in a row is refused when no directory is selected.
      query_ = queryUpToLastSeparator() + candidates_[std::size_t(selected_)].label + "/";
    } else if (query_.EndsWith("/")) {
      wxBell();
      return;
    } else {
      query_ += '/';
    }
    caret_ = static_cast<int>(query_.length());
    recompute();
    afterTyping();
    return;
  }

  // Typing along a completion moves the caret and keeps the completion's own letter case. No new
  // matching is needed, as the query text does not change.
  if (completionShown) {
    const wxUniChar next = query_[std::size_t(caret_)];
    if (sameIgnoringCase(next, character)) {
      ++caret_;
      Refresh();
      return;
    }
    // When only the completed "/" remains, another character goes behind it: "src/" with the caret
    // before the slash becomes "src/u". Otherwise the untyped rest is dropped, so "sr" completed
    // to "src/" becomes "srv" after a "v".
    if (next == '/') {
      ++caret_;
    } else {
      query_.Truncate(std::size_t(caret_));
    }
  }
  query_ += character;
  caret_ = static_cast<int>(query_.length());
  recompute();
  afterTyping();
}

void LocatorPopup::afterTyping() {
  // Completion is offered for a single remaining candidate, and not once the popup has finished.
  if (finished_ || candidates_.size() != 1) return;
  const Candidate only = candidates_.front();
  if (treeMode_ || namesOnly_ || !only.isDirectory) {
    selected_ = 0;
    if (autoAcceptCompletion) {
      acceptSelection();
    } else {
      offerCompletion(only);
    }
    return;
  }
  // A single directory: descend into it, the rest of its name and "/" shown as completion.
  const int caret = caret_;
  query_ = queryUpToLastSeparator() + only.label + "/";
  // Matches the contents of the directory just entered. It descends one level per typed character,
  // because afterTyping is not called again for the new list.
  recompute();
  // recompute leaves caret_ alone, so the typed part keeps its length: "sr" becomes "src/" with
  // the caret at 2 and "c/" as completion. With automatic acceptance the caret goes to the end
  // instead.
  caret_ = std::min(caret, static_cast<int>(query_.length()));
  if (autoAcceptCompletion) caret_ = static_cast<int>(query_.length());
  Refresh();
}

// Extends query_ without matching again, so candidates_ still belongs to the typed part.
void LocatorPopup::offerCompletion(const Candidate& candidate) {
  const wxString typed = query_.Left(std::size_t(caret_));
  wxString prefix;
  wxString name = typed;
  // In path mode just the last part is compared with the label; in the other modes the whole typed
  // text is.
  if (pathMode()) {
    const PathParts parts = splitTypedPath(typed, backslashIsSeparator());
    prefix = parts.prefix;
    name = parts.name;
  }
  // A match inside the name gets no completion: "adme" finds "readme" but does not begin it. A
  // fully typed name has nothing left to add.
  if (name.length() < candidate.label.length() &&
      candidate.label.Left(name.length()).Lower() == name.Lower()) {
    // The label's letter case replaces the typed one, so "REA" turns into "readme"; caret_ stays
    // valid because the replaced part has the same length.
    query_ = prefix + candidate.label;
    updateLayout();
    placeNearAnchor();
    Refresh();
  }
}

void LocatorPopup::backspace() {
  if (query_.empty()) {
    dismiss();
    return;
  }
  // One key press removes the completion and also the last typed character: "src/" with the caret
  // after "sr" becomes "s".
  if (caret_ < static_cast<int>(query_.length())) {
    query_.Truncate(std::size_t(caret_));
    if (query_.empty()) {
      caret_ = 0;
      dismiss();
      return;
    }
  }
  query_.RemoveLast();
  caret_ = static_cast<int>(query_.length());
  if (query_.empty()) {
    dismiss();
    return;
  }
  // afterTyping is left out on purpose of deleting: shortening "src/" to "src" with one directory
  // matching would bring the slash straight back as a completion.
  recompute();
}

void LocatorPopup::caretToEnd() {
  if (caret_ < static_cast<int>(query_.length())) {
    caret_ = static_cast<int>(query_.length());
    Refresh();
  }
}

void LocatorPopup::selectPrevious() {
  // The selection stops at either end instead of wrapping round.
  if (selected_ <= 0) return;
  --selected_;
  ensureVisible();
  Refresh();
}

void LocatorPopup::selectNext() {
  if (selected_ + 1 >= static_cast<int>(candidates_.size())) return;
  ++selected_;
  ensureVisible();
  Refresh();
}

void LocatorPopup::ensureVisible() {
  if (visibleRows_ < 1) {
    firstVisible_ = 0;
    return;
  }
  if (selected_ < firstVisible_) {
    firstVisible_ = selected_;
  } else if (selected_ >= firstVisible_ + visibleRows_) {
    // Scrolls just far enough to make the selection the last row: with 10 rows and selection 12
    // the first row becomes 3.
    firstVisible_ = selected_ - visibleRows_ + 1;
  }
  // Keeps the last page full after the list or the number of rows has changed.
  firstVisible_ = std::clamp(firstVisible_, 0,
                             std::max(0, static_cast<int>(candidates_.size()) - visibleRows_));
}

void LocatorPopup::acceptSelection() {
  if (selected_ < 0 || selected_ >= static_cast<int>(candidates_.size())) {
    wxBell();
    return;
  }
  const Candidate& candidate = candidates_[std::size_t(selected_)];
  // An empty path marks an entry of the resolved directory; tree candidates carry their own path
  // and are split below.
  if (candidate.fullPath.empty()) {
    finish(true, resolvedDir_, candidate.label);
    return;
  }
  const wxString& path = candidate.fullPath;
  // Find gives a negative value when a separator is absent, so the maximum is the last separator
  // of either kind.
  const int separator = std::max(path.Find('/', true), path.Find('\\', true));
  // The root keeps its separator: "/usr" gives "/" and "usr", while "/srv/data" gives "/srv" and
  // "data".
  if (separator == 0) {
    finish(true, path.Left(1), path.Mid(1));
  } else if (separator < 0) {
    finish(true, wxString(), path);
  } else {
    finish(true, path.Left(std::size_t(separator)), path.Mid(std::size_t(separator) + 1));
  }
}

void LocatorPopup::dismiss() { finish(false, wxString(), wxString()); }

void LocatorPopup::finish(bool accepted, const wxString& directory, const wxString& name) {
  if (finished_) return;
  // Set before hiding and before the callback, so a dismiss arriving from either returns at once
  // and the owner hears one result.
  finished_ = true;
  if (IsShown()) hidePopup();
  // Copies: the owner may schedule this popup's destruction from inside the callback.
  DoneCallback done = onDone_;
  const wxString directoryCopy = directory;
  const wxString nameCopy = name;
  // Stays the last step, and callers return without touching members afterwards.
  if (done) done(accepted, directoryCopy, nameCopy);
}

// --- window -------------------------------------------------------------------------------

int LocatorPopup::lineThickness(bool always) const {
  // Layout asks for the line between list and query, which does not exist without rows; painting
  // passes true because the caret and the frame need a width even then.
  if (!always && visibleRows_ < 1) return 0;
  return frameLineWidth(this);
}

void LocatorPopup::updateLayout() {
  font_ = makeMonoFont(scaledPointSize(FontScope::Panels, basePointSize()));
  int charHeight = 0;
  {
    wxClientDC dc(this);
    dc.SetFont(font_);
    // At least 1, as the width is a divisor here and in onPaint.
    charWidth_ = std::max(1, dc.GetCharWidth());
    charHeight = dc.GetCharHeight();
  }
  rowHeight_ = charHeight + FromDIP(6);
  textLeft_ = FromDIP(6);
  listTop_ = FromDIP(4);

  const int anchorWidth = anchorWidth_ < 1 ? FromDIP(600) : anchorWidth_;
  // With 8-pixel characters at 100 % scaling, an anchor 900 wide allows 500 / 8 = 62 columns and
  // one 300 wide allows 200 / 8 = 25.
  const int limit =
      std::max(kLocatorMinColumns, std::min(FromDIP(500), anchorWidth * 2 / 3) / charWidth_);
  int widest = static_cast<int>(query_.length());
  for (const Candidate& candidate : candidates_) {
    // Entries of a listing are painted with a "/" after directories, which takes one more column;
    // tree labels are not.
    const int width = static_cast<int>(candidate.label.length()) +
                      (candidate.isDirectory && candidate.fullPath.empty() ? 1 : 0);
    widest = std::max(widest, width);
  }
  const int count = static_cast<int>(candidates_.size());
  // Rows 22 pixels high at 100 % scaling would allow 11, so the cap of 10 applies; rows 30 high
  // allow 8. No candidates give 0.
  visibleRows_ = std::min({kMaxRows, count, std::max(1, FromDIP(250) / rowHeight_)});
  // The extra column leaves room for the caret behind the longest text.
  const int columns = widest >= limit ? limit : std::max(kLocatorMinColumns, widest + 1);
  scrollbarWidth_ = (visibleRows_ >= 1 && visibleRows_ < count) ? FromDIP(9) : 0;
  const int line = lineThickness(false);
  // The additional row holds the query below the list.
  SetSize(wxSize(columns * charWidth_ + scrollbarWidth_ + 2 * textLeft_,
                 2 * listTop_ + line + rowHeight_ * (visibleRows_ + 1)));
  // The number of rows may have changed, so the scroll position is fitted again.
  ensureVisible();
}

void LocatorPopup::placeNearAnchor() {
  if (anchorWidth_ < 1) return;
  const wxRect anchor(anchorX_, anchorY_, anchorWidth_, anchorHeight_);
  const wxRect area = workAreaAt(anchor.GetBottomRight());
  Move(cornerInsideAnchor(anchor, GetSize(), FromDIP(16), area));
}

void LocatorPopup::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  const wxColour dim = blendColour(text, background, 0.55);
  dc.SetBackground(wxBrush(background));
  dc.Clear();
  dc.SetFont(font_);
  const int width = GetClientSize().x;
  const int charHeight = dc.GetCharHeight();
  const int count = static_cast<int>(candidates_.size());

  dc.SetPen(*wxTRANSPARENT_PEN);
  for (int i = 0; i < visibleRows_ && firstVisible_ + i < count; ++i) {
    const int index = firstVisible_ + i;
    const Candidate& candidate = candidates_[std::size_t(index)];
    const int top = listTop_ + i * rowHeight_;
    wxColour rowText = text;
    if (index == selected_) {
      dc.SetBrush(wxBrush(accent_));
      // The highlight ends where the scroll bar begins.
      dc.DrawRectangle(0, top, width - scrollbarWidth_, rowHeight_);
      rowText = contrastingTextColour(accent_);
    }
    dc.SetTextForeground(rowText);
    const wxString label = candidate.isDirectory && candidate.fullPath.empty()
                               ? candidate.label + "/"
                               : candidate.label;
    dc.DrawText(displayFileName(label), textLeft_, top + (rowHeight_ - charHeight) / 2);
  }

  if (scrollbarWidth_ > 0) {
    const int track = visibleRows_ * rowHeight_;
    // With a track of 220 and 10 of 50 rows visible the thumb is 44 high; at first row 20 of a
    // range of 40 it starts 88 below the list's top. count cannot be 0 here, since the bar has a
    // width only when it exceeds the visible rows.
    const int thumbHeight = std::min(track, std::max(FromDIP(18), track * visibleRows_ / count));
    const int range = std::max(1, count - visibleRows_);
    const int first = std::clamp(firstVisible_, 0, range);
    const int thumbTop = listTop_ + (track - thumbHeight) * first / range;
    const wxRect trackRect(width - scrollbarWidth_, listTop_, scrollbarWidth_, track);
    const wxRect thumbRect(trackRect.x + FromDIP(1), thumbTop, scrollbarWidth_ - FromDIP(2),
                           thumbHeight);
    drawScrollIndicator(dc, trackRect, thumbRect, scrollbarWidth_, FromDIP(1), text, background);
  }

  const int line = lineThickness(true);
  int queryTop = listTop_;
  if (visibleRows_ >= 1) {
    const int separatorY = listTop_ + visibleRows_ * rowHeight_;
    dc.SetBrush(wxBrush(dim));
    dc.DrawRectangle(0, separatorY, width, line);
    queryTop = separatorY + line;
  }

  // The end of a long query stays in view, caret and completion shifted with it.
  const int fits = std::max(2, (GetSize().x - 2 * textLeft_) / charWidth_);
  wxString shown = query_;
  int caret = caret_;
  const int length = static_cast<int>(query_.length());
  if (length >= fits) {
    // One column is kept for the caret: with room for 20 and a query of 30, the first 11
    // characters go and a caret at 25 moves to 14.
    const int cut = length - (fits - 1);
    shown = query_.Mid(std::size_t(cut));
    caret -= cut;
  }
  caret = std::clamp(caret, 0, static_cast<int>(shown.length()));
  // Names may carry control characters; their symbols take one place each, as the characters
  // do, so the caret stays where it was.
  const wxString typed = displayFileName(shown.Left(std::size_t(caret)));
  const wxString completion = displayFileName(shown.Mid(std::size_t(caret)));
  // The warning colour covers both a directory that could not be listed and a query without
  // matches.
  const wxColour queryColour = (queryValid_ && count > 0) ? text : unusableColour();
  const int textY = queryTop + (rowHeight_ - charHeight) / 2;
  dc.SetTextForeground(queryColour);
  dc.DrawText(typed, textLeft_, textY);
  // The caret and the completion start at the measured end of the typed part, not at a column
  // computed from charWidth_.
  const int typedWidth = typed.empty() ? 0 : dc.GetTextExtent(typed).x;
  if (!completion.empty()) {
    dc.SetTextForeground(dim);
    dc.DrawText(completion, textLeft_ + typedWidth, textY);
  }
  dc.SetBrush(wxBrush(queryColour));
  dc.DrawRectangle(textLeft_ + typedWidth, textY + FromDIP(1), line,
                   std::max(1, charHeight - 2 * FromDIP(1)));

  drawFrame(dc, wxRect(GetClientSize()), dim, line);
}

void LocatorPopup::onMouse(wxMouseEvent& event) {
  const bool press = event.GetEventType() == wxEVT_LEFT_DOWN;
  const wxPoint position = event.GetPosition();
  if (!press && !event.ButtonIsDown(wxMOUSE_BTN_ANY)) {
    // Screen coordinates are compared because the popup moves and resizes while typing, which
    // changes the client position under a resting pointer.
    const wxPoint screen = ClientToScreen(position);
    if (screen.x == lastMouseX_ && screen.y == lastMouseY_) return;
    lastMouseX_ = screen.x;
    lastMouseY_ = screen.y;
  }
  if (position.y < listTop_) return;
  const int row = (position.y - listTop_) / rowHeight_;
  // Positions below the last visible row belong to the query line and select nothing.
  if (row >= visibleRows_) return;
  const int index = firstVisible_ + row;
  if (index >= static_cast<int>(candidates_.size())) return;
  if (index != selected_) {
    selected_ = index;
    Refresh();
  }
  if (press) acceptSelection();
}

void LocatorPopup::onWheel(wxMouseEvent& event) {
  if (candidates_.empty()) return;
  // Small rotations add up: with a delta of 120, three turns of 50 make one step and leave 30 for
  // the next event.
  const int total = wheelRemainder_ + event.GetWheelRotation();
  const int step = event.GetWheelDelta() == 0 ? 1 : event.GetWheelDelta();
  wheelRemainder_ = total % step;
  const int steps = total / step;
  if (steps == 0) return;
  // A positive rotation moves the selection towards the top; the view follows through
  // ensureVisible.
  selected_ = std::clamp(selected_ - steps, 0, static_cast<int>(candidates_.size()) - 1);
  ensureVisible();
  Refresh();
}

}  // namespace tsl
