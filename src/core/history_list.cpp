#include "core/history_list.h"

#include "core/path_key.h"

#include <wx/debug.h>
#include <wx/thread.h>

#include <array>
#include <memory>

namespace tsl {
namespace {

wxString identity(const wxString& text) { return text; }

// Find Files records its linked fields joined by line feeds; the name mask alone decides.
wxString firstLine(const wxString& text) {
  const int newline = text.Find('\n');
  return newline == wxNOT_FOUND ? text : text.Left(static_cast<size_t>(newline));
}

struct KindInfo {
  HistoryList::Normaliser::result_type (*normaliser)(const wxString&);
  const char* sessionKey;
};

const std::array<KindInfo, kHistoryKindCount> kKinds = {{
    {pathKey, "history"},
    {identity, "textSearchHistory"},
    {identity, "hexSearchHistory"},
    {identity, "textReplaceHistory"},
    {identity, "selectMaskHistory"},
    {pathKey, "changeDirHistory"},
    {pathKey, "makeDirHistory"},
    {pathKey, "newFileHistory"},
    {firstLine, "findNameHistory"},
    {identity, "saveAsHistory"},
    {identity, "hexGotoHistory"},
    {pathKey, "renameHistory"},
    {pathKey, "linkHistory"},
    {identity, nullptr},
}};

std::int32_t kindIndex(HistoryKind kind) {
  const auto index = static_cast<std::int32_t>(kind);
  return index >= 0 && index < kHistoryKindCount ? index : 0;
}

}  // namespace

HistoryList& HistoryList::get(HistoryKind kind) {
  static std::array<std::unique_ptr<HistoryList>, kHistoryKindCount> lists = [] {
    std::array<std::unique_ptr<HistoryList>, kHistoryKindCount> made;
    for (std::int32_t i = 0; i < kHistoryKindCount; ++i) {
      made[i] = std::make_unique<HistoryList>(kKinds[i].normaliser, kMaximum);
    }
    return made;
  }();
  return *lists[kindIndex(kind)];
}

const char* historySessionKey(HistoryKind kind) {
  const auto index = static_cast<std::int32_t>(kind);
  if (index < 0 || index >= kHistoryKindCount) return nullptr;
  return kKinds[index].sessionKey;
}

HistoryList::HistoryList(Normaliser normaliser, std::uint64_t maximum)
    : normaliser_(normaliser ? std::move(normaliser) : Normaliser(identity)), maximum_(maximum) {}

void HistoryList::record(const wxString& text) {
  wxASSERT_MSG(wxThread::IsMain(), "HistoryList is GUI-thread only");
  if (text.empty()) return;
  const wxString key = normaliser_(text);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (normaliser_(entries_[i]) != key) continue;
    if (i + 1 == entries_.size()) {
      entries_[i] = text;
      cursor_ = static_cast<std::int32_t>(i);
      return;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  entries_.push_back(text);
  trimToMaximum();
  cursor_ = static_cast<std::int32_t>(entries_.size()) - 1;
}

void HistoryList::assign(std::vector<wxString> texts) {
  entries_ = std::move(texts);
  trimToMaximum();
  cursor_ = static_cast<std::int32_t>(entries_.size()) - 1;
}

void HistoryList::trimToMaximum() {
  if (entries_.size() > maximum_) {
    entries_.erase(entries_.begin(),
                   entries_.begin() + static_cast<std::ptrdiff_t>(entries_.size() - maximum_));
  }
}

wxString HistoryList::current() const {
  if (cursor_ < 0 || static_cast<size_t>(cursor_) >= entries_.size()) return {};
  return entries_[static_cast<size_t>(cursor_)];
}

void HistoryList::setCursor(std::int32_t index) {
  if (index >= 0 && static_cast<size_t>(index) < entries_.size()) cursor_ = index;
}

wxString HistoryList::previous() {
  if (cursor_ <= 0 || static_cast<size_t>(cursor_) >= entries_.size()) return {};
  --cursor_;
  return entries_[static_cast<size_t>(cursor_)];
}

wxString HistoryList::next() {
  if (cursor_ < 0 || static_cast<size_t>(cursor_) + 1 >= entries_.size()) return {};
  ++cursor_;
  return entries_[static_cast<size_t>(cursor_)];
}

bool HistoryList::firstUse() {
  const bool first = !used_;
  used_ = true;
  return first;
}

std::int32_t HistoryList::indexOf(const wxString& text) const {
  const wxString key = normaliser_(text);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (normaliser_(entries_[i]) == key) return static_cast<std::int32_t>(i);
  }
  return -1;
}

}  // namespace tsl
