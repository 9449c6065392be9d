/*
 * Turns each edit of a path field into a list of candidates. onTextChanged first settles any tail
 * filled in earlier, then splits the text, refreshes the candidates and shows or hides the list.
 * Candidates are ranges into a sorted name index followed by history entries, and one running
 * number covers both. Text the completion writes itself goes through setFieldText, whose flag
 * keeps it from being taken for a user edit.
 */
#include "ui/path_completion.h"

#include "core/paths.h"
#include "core/preferences.h"
#include "core/text.h"
#include "ui/completion_list.h"
#include "ui/dialog_metrics.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace tsl {

namespace {

bool isUpKey(int code) { return code == WXK_UP || code == WXK_NUMPAD_UP; }
bool isDownKey(int code) { return code == WXK_DOWN || code == WXK_NUMPAD_DOWN; }

// The binary searches below depend on this order: directories first lets partition_point find the
// group boundary, and lower-cased order within a group keeps names with a common prefix together.
bool indexOrder(const NameIndexEntry& a, const NameIndexEntry& b) {
  if (a.isDirectory != b.isDirectory) return a.isDirectory;
  if (const int byLower = a.lowerName.compare(b.lowerName)) return byLower < 0;
  return a.name.compare(b.name) < 0;
}

// The entries of one sorted group whose lower-cased name begins with lowerPrefix.
template <typename It>
std::pair<It, It> prefixRange(It first, It last, const wxString& lowerPrefix) {
  // For "do" among "bin", "docs", "downloads", "etc" the range is "docs" and "downloads". An empty
  // prefix takes the whole group.
  It begin = std::lower_bound(
      first, last, lowerPrefix,
      [](const NameIndexEntry& e, const wxString& p) { return e.lowerName.compare(p) < 0; });
  It end = begin;
  while (end != last && end->lowerName.StartsWith(lowerPrefix)) ++end;
  return {begin, end};
}

// Membership is exact in letter case. Names differing only in case are neighbours in the index, so
// the search lands on the first of them and compares each: "Readme" does not count as "README".
// Both groups are searched because a history entry does not say which one its name is in.
bool indexHoldsName(const std::vector<NameIndexEntry>& index, const wxString& name) {
  const wxString lower = name.Lower();
  const auto split = std::partition_point(index.begin(), index.end(),
                                          [](const NameIndexEntry& e) { return e.isDirectory; });
  for (auto [first, last] : {std::pair(index.begin(), split), std::pair(split, index.end())}) {
    auto it = std::lower_bound(first, last, lower, [](const NameIndexEntry& e, const wxString& p) {
      return e.lowerName.compare(p) < 0;
    });
    for (; it != last && it->lowerName == lower; ++it)
      if (it->name == name) return true;
  }
  return false;
}

}  // namespace

wxString completionKey(const wxString& text) { return trimTrailingSeparators(text); }

std::vector<NameIndexEntry> buildNameIndex(const std::vector<LocatorEntry>& entries,
                                           bool directoriesOnly) {
  std::vector<NameIndexEntry> unsorted;
  unsorted.reserve(entries.size());
  for (const LocatorEntry& e : entries)
    unsorted.push_back({e.name, e.name.Lower(), directoriesOnly || e.isDirectory});
  // Sorting positions rather than the entries: moving a toolkit string copies it.
  std::vector<std::uint32_t> order(unsorted.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return indexOrder(unsorted[a], unsorted[b]); });
  std::vector<NameIndexEntry> index(unsorted.size());
  // Each position occurs once in order, so no string is taken from an entry already emptied by a
  // swap.
  for (std::size_t k = 0; k < order.size(); ++k) {
    NameIndexEntry& from = unsorted[order[k]];
    index[k].name.swap(from.name);
    index[k].lowerName.swap(from.lowerName);
    index[k].isDirectory = from.isDirectory;
  }
  return index;
}

NameMatches matchNames(const std::vector<NameIndexEntry>& index, const wxString& partial) {
  const wxString lower = partial.Lower();
  const auto begin = index.begin();
  const auto split = std::partition_point(index.begin(), index.end(),
                                          [](const NameIndexEntry& e) { return e.isDirectory; });
  const auto dirs = prefixRange(begin, split, lower);
  const auto files = prefixRange(split, index.end(), lower);
  NameMatches matches;
  // Offsets count from the start of this index and mean nothing for another, so they are computed
  // again after every rebuild.
  matches.dirsBegin = static_cast<std::size_t>(dirs.first - begin);
  matches.dirsEnd = static_cast<std::size_t>(dirs.second - begin);
  matches.filesBegin = static_cast<std::size_t>(files.first - begin);
  matches.filesEnd = static_cast<std::size_t>(files.second - begin);
  return matches;
}

wxString completionRow(const CompletionCandidate& candidate, bool directoriesOnly) {
  // The added slash is for display only; taking the candidate puts its text into the field without
  // it.
  wxString row = displayFileName(candidate.text);
  if (candidate.isDirectory && !directoriesOnly) row += '/';
  return row;
}

void appendHistoryCandidates(const wxString& directory, const wxString& partial,
                             const std::vector<HistoryKind>& kinds,
                             const std::vector<NameIndexEntry>& index,
                             std::vector<CompletionCandidate>& out) {
  // The closing slash keeps "/srv/ab" from passing as an entry of "/srv/a"; the root already ends
  // in one.
  const wxString dirKey = directory.EndsWith("/") ? directory : directory + "/";
  const wxString lowerPartial = partial.Lower();
  // Repeats are looked for only among what this call appends.
  const std::size_t firstHistory = out.size();
  for (HistoryKind kind : kinds) {
    const std::vector<wxString>& entries = HistoryList::get(kind).entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      const wxString& entry = *it;
      if (entry.empty() || entry == "Drives") continue;
      const wxString key = completionKey(expandTilde(entry));
      if (!key.StartsWith(dirKey)) continue;
      const wxString rest = key.Mid(dirKey.length());
      if (!rest.Lower().StartsWith(lowerPartial)) continue;
      // In "/srv" with partial "da", the entry "/srv/data" is dropped when "data" is listed, but
      // "/srv/data/old" leaves "data/old", which is no listed name, and is offered. The entry "/"
      // under the root leaves an empty remainder, which is no name to look up.
      if (!rest.empty() && indexHoldsName(index, rest)) continue;
      const bool taken =
          std::any_of(out.begin() + static_cast<std::ptrdiff_t>(firstHistory), out.end(),
                      [&](const CompletionCandidate& c) { return c.key == key; });
      if (taken) continue;
      // The text stays as stored, so a "~" entry is offered in that form although repeats were
      // compared expanded. The newest spelling of a path wins.
      out.push_back({entry, wxString(), key, kind == HistoryKind::Directories});
    }
  }
}

PathCompletion::PathCompletion(wxWindow* parent, wxTextCtrl* field, LocatorSource* source,
                               bool directoriesOnly, std::vector<HistoryKind> historyKinds,
                               std::function<void()> onChange)
    : parent_(parent),
      field_(field),
      source_(source),
      directoriesOnly_(directoriesOnly),
      historyKinds_(std::move(historyKinds)),
      onChange_(std::move(onChange)) {}

PathCompletion::~PathCompletion() {
  // The list's handlers reach this object: the list must not outlive it.
  if (wxPopupWindow* window = listWindow_.get()) window->Destroy();
}

CompletionCandidate PathCompletion::candidate(std::size_t index) const {
  // Numbers below matches_.size() are listed names, the rest count on into history_. There is no
  // range check here: callers compare with candidateCount() first.
  if (index < matches_.size()) {
    const NameIndexEntry& e = nameIndex_[matches_.at(index)];
    return {head_ + e.name, e.lowerName, wxString(), e.isDirectory};
  }
  return history_[index - matches_.size()];
}

void PathCompletion::setFieldText(const wxString& text) {
  // The flag makes onTextChanged return at once if setting the text or caret leads back to it. It
  // is cleared before onChange_ runs, so that callback must not report this change as a user edit.
  updating_ = true;
  field_->ChangeValue(text);
  field_->SetInsertionPointEnd();
  updating_ = false;
  if (onChange_) onChange_();
}

void PathCompletion::onTextChanged(bool typed) {
  if (updating_) return;
  const bool backslash = backslashSeparates(source_);
  wxString text = field_->GetValue();

  if (!filledText_.empty()) {
    // Until this edit the field held the typed part plus a selected tail. With "/u" filled to
    // "/usr", typing "/" replaces the tail and gives "/u/", one character longer than the typed
    // part, which becomes "/usr/".
    const wxString typedPart = filledText_.Left(typedLength_);
    const bool endsInSeparator =
        !text.empty() && (text.Last() == '/' || (backslash && text.Last() == '\\'));
    if (typed && endsInSeparator && filledIsDirectory_ && text.length() == typedPart.length() + 1 &&
        text.StartsWith(typedPart)) {
      // A separator typed over the filled-in tail takes the whole name and goes inside.
      text = filledText_ + text.Last();
      setFieldText(text);
    } else if (!typed && text == typedPart) {
      // Deleting the tail leaves the typed part in the letter case of the listed name. With "/U"
      // filled to "/usr", the field now holds "/u", and lastText_ brings back "/U".
      text = lastText_;
      setFieldText(text);
    }
    filledText_.clear();
  }

  const PathParts parts = splitTypedPath(text, backslash);
  head_ = parts.prefix;
  // Stored before autoAccept runs, so it holds the text without a filled-in tail;
  // selectCandidate(-1) restores it.
  lastText_ = text;
  selected_ = -1;
  if (parts.hasSeparator || !parts.name.empty()) {
    refreshCandidates(parts.directory, parts.rooted, parts.name);
    // Only typing may fill in a tail: after a deletion it would put back what was just removed.
    if (typed && autoAcceptCompletion) autoAccept(text, parts.name);
    showList();
  } else {
    matches_ = {};
    history_.clear();
    hideList();
  }
}

void PathCompletion::refreshCandidates(const wxString& directory, bool rooted,
                                       const wxString& partial) {
  // Cleared first, so a directory that cannot be resolved leaves no candidates from the previous
  // one.
  matches_ = {};
  history_.clear();
  bool ok = false;
  const wxString resolved = source_->resolveDirectory(directory, rooted, ok);
  if (!ok || resolved.empty()) return;

  bool listed = false;
  // A failed listing is an empty list, not null, so the steps below still work and history entries
  // can be offered.
  LocatorEntries listing = source_->listDirectory(resolved, directoriesOnly_, listed);
  // Lists never change once handed out, so the same pointer means the index still fits.
  if (listing != listing_) {
    listing_ = std::move(listing);
    nameIndex_ = buildNameIndex(*listing_, directoriesOnly_);
  }
  matches_ = matchNames(nameIndex_, partial);
  appendHistoryCandidates(resolved, partial, historyKinds_, nameIndex_, history_);
}

void PathCompletion::autoAccept(const wxString& text, const wxString& partial) {
  // Only listed names must be down to one; history candidates do not prevent the fill. Without the
  // empty check, typing a separator would fill in the sole entry of a directory.
  if (matches_.size() != 1 || partial.empty()) return;
  if (field_->GetInsertionPoint() != field_->GetLastPosition()) return;
  const CompletionCandidate only = candidate(0);
  if (text.length() >= only.text.length()) return;
  filledText_ = only.text;
  typedLength_ = text.length();
  filledIsDirectory_ = only.isDirectory;
  setFieldText(filledText_);
  // Selecting the tail lets the next character replace it: "/u" filled to "/usr" selects from 2 to
  // 4. This must follow setFieldText, which moves the caret to the end.
  field_->SetSelection(static_cast<long>(typedLength_), field_->GetLastPosition());
}

void PathCompletion::showList() {
  const std::size_t count = candidateCount();
  if (count == 0) {
    hideList();
    return;
  }
  // The window is made on first use and then reused, or made again if the dialog has destroyed it.
  if (!listWindow_) {
    auto* window = new wxPopupWindow(parent_, wxBORDER_SIMPLE);
    list_ = new CompletionList(window);
    list_->SetFont(field_->GetFont());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list_, 1, wxEXPAND);
    window->SetSizer(sizer);
    list_->Bind(wxEVT_LEFT_DOWN, &PathCompletion::onListClick, this);
    // The first press has already taken the row; this empty handler consumes the second.
    list_->Bind(wxEVT_LEFT_DCLICK, [](wxMouseEvent&) {});
    listWindow_ = window;
  }
  const int rowHeight = list_->GetCharHeight() + dialogLength(6, list_);
  list_->setRowHeight(rowHeight);

  // The callback reads the candidates when it is called, and they may be fewer than count by then,
  // hence its own range check.
  list_->setRows(count, [this](std::size_t row) {
    return row < candidateCount() ? completionRow(candidate(row), directoriesOnly_) : wxString();
  });

  const int visible = static_cast<int>(std::min<std::size_t>(count, 8));
  const wxSize size(field_->GetSize().x, visible * rowHeight + dialogLength(4, list_));
  const wxPoint position = field_->ClientToScreen(wxPoint(0, field_->GetSize().y));
  listWindow_->SetSize(wxRect(position, size));
  listWindow_->Layout();
  listWindow_->Show();
}

void PathCompletion::onListClick(wxMouseEvent& event) {
  const int row = list_->rowAt(event.GetPosition());
  if (row < 0) return;
  // The choice must come before hiding: selectCandidate does nothing once the list is hidden.
  selectCandidate(row);
  hideList();
  field_->SetFocus();
}

void PathCompletion::selectCandidate(std::int32_t index) {
  if (!isListShown() || !list_) return;
  // Any number out of range becomes -1, which also clears the highlight and restores the typed
  // text.
  selected_ = index >= 0 && static_cast<std::size_t>(index) < candidateCount() ? index : -1;
  // A chosen candidate has no filled-in tail, so the next edit must not be compared with an old
  // one.
  filledText_.clear();
  list_->SetSelection(selected_ >= 0 ? selected_ : wxNOT_FOUND);
  setFieldText(selected_ >= 0 ? candidate(static_cast<std::size_t>(selected_)).text : lastText_);
}

bool PathCompletion::handleListKey(const wxKeyEvent& event) {
  if (!isListShown() || !list_) return false;
  const int code = event.GetKeyCode();
  // Tab is reported as unused although it closes the list, so the field can still move the focus.
  if (code == WXK_TAB) {
    hideList();
    return false;
  }
  if (code == WXK_ESCAPE) {
    hideList();
    return true;
  }
  // Alt+Up and Alt+Down open the history popup, Ctrl moves the caret: not the list's.
  if (event.AltDown() || event.ControlDown()) return false;
  const auto count = static_cast<std::int32_t>(candidateCount());
  if (isUpKey(code)) {
    // With five candidates and none selected, Up goes to 4; from 0 it goes to -1, the typed text,
    // so the cycle passes through it.
    selectCandidate((selected_ >= 0 ? selected_ : count) - 1);
    return true;
  }
  if (isDownKey(code)) {
    // From 4 of five, Down goes to -1, and from there to 0.
    selectCandidate(selected_ + 1 < count ? selected_ + 1 : -1);
    return true;
  }
  return false;
}

// list_ is a child of this window and has no weak reference of its own, so test this before using
// list_.
bool PathCompletion::isListShown() const { return listWindow_ && listWindow_->IsShown(); }

bool PathCompletion::listHasFocus() const {
  if (!listWindow_) return false;
  // Walks up the parents, so focus on the list inside the popup counts too.
  for (const wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
    if (w == listWindow_.get()) return true;
  return false;
}

void PathCompletion::hideList() {
  if (isListShown()) listWindow_->Hide();
}

}  // namespace tsl
