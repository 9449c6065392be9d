// The marks of a panel's listing, as commands and keys change them; each is a no-op without a
// listing (a content presentation). GUI thread only; owned by the panel.
#pragma once

#include <wx/string.h>

#include <functional>
#include <unordered_set>

namespace tsl {

class ListingView;

class PanelMarks {
 public:
  using NameMatcher = std::function<bool(const wxString&)>;
  // listing: the listing shown now; it may give null.
  explicit PanelMarks(std::function<ListingView*()> listing) : listing_(std::move(listing)) {}

  // How many names the matcher takes; every name the listing would try is offered to it.
  int countMatching(const NameMatcher& matcher) const;
  void markMatching(const NameMatcher& matcher, bool mark);
  void invert();
  // Esc: true when marks were removed, so the key is used up.
  bool clear();
  void markNames(const std::unordered_set<wxString>& names);

 private:
  std::function<ListingView*()> listing_;
};

}  // namespace tsl
