// The process-wide input histories: visited directories and the texts typed into each kind of
// field, oldest first, at most 50 each. GUI thread only.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace tsl {

enum class HistoryKind : std::int32_t {
  Directories = 0,
  TextSearch = 1,
  HexSearch = 2,
  TextReplace = 3,
  SelectMask = 4,
  ChangeDir = 5,
  MakeDir = 6,
  NewFile = 7,
  FindName = 8,
  SaveAs = 9,
  HexGoto = 10,
  Rename = 11,
  Link = 12,
  Other = 13,  // recorded by no window and never stored
};

inline constexpr std::int32_t kHistoryKindCount = 14;

class HistoryList {
 public:
  // Gives the comparison form of a text: two entries with equal forms are the same entry.
  using Normaliser = std::function<wxString(const wxString&)>;

  static constexpr std::uint64_t kMaximum = 50;

  // The list of a kind, created with the others on first use; a value outside the kinds gives
  // the Directories list.
  static HistoryList& get(HistoryKind kind);

  HistoryList(Normaliser normaliser, std::uint64_t maximum);

  HistoryList(const HistoryList&) = delete;
  HistoryList& operator=(const HistoryList&) = delete;

  // Makes text the newest entry: an entry with the same comparison form is replaced (the newest
  // one in place, an older one removed), the oldest entries beyond the maximum are dropped and
  // the cursor moves to the newest. An empty text changes nothing.
  void record(const wxString& text);

  // Replaces the entries as given, oldest first (the session restore); only the maximum is
  // enforced. The cursor moves to the newest.
  void assign(std::vector<wxString> texts);

  const std::vector<wxString>& entries() const { return entries_; }
  std::int32_t cursor() const { return cursor_; }

  // The entry at the cursor; empty when the cursor is not on an entry.
  wxString current() const;
  // Moves the cursor to index when that is an entry; otherwise does nothing.
  void setCursor(std::int32_t index);
  // One step towards the oldest and its entry; empty (cursor kept) at the oldest.
  wxString previous();
  // One step towards the newest and its entry; empty (cursor kept) at the newest.
  wxString next();

  // True on the first call for this list in the process, false afterwards.
  bool firstUse();

  // Index (from the oldest) of the first entry with the same comparison form, or -1.
  std::int32_t indexOf(const wxString& text) const;

 private:
  void trimToMaximum();

  Normaliser normaliser_;
  std::uint64_t maximum_;
  std::vector<wxString> entries_;
  std::int32_t cursor_ = -1;
  bool used_ = false;
};

// The session.json member a kind is stored under; null for Other, which is not stored.
const char* historySessionKey(HistoryKind kind);

}  // namespace tsl
