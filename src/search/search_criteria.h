// A Find Files query in its two shapes: the form the dialog fills in, and the criteria the
// search walk reads, with every pattern checked and the name patterns compiled.
#pragma once

#include "model/name_mask.h"

#include <wx/string.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace tsl {

struct SearchForm {
  // One text field as the query parser leaves it: trimmed, without the leading "/" of a
  // regular expression and without a case suffix.
  struct Pattern {
    bool given = false;  // the field held text that was not blank
    bool regex = false;
    bool matchCase = false;
    wxString text;
  };

  Pattern nameMatch;
  Pattern nameExclude;
  Pattern textInclude;
  Pattern textExclude;
  bool typeFile = false;
  bool typeDir = false;
  bool typeArchive = false;
  Pattern archInclude;          // at least one file member of an archive must match
  Pattern archExclude;          // no file member of an archive may match
  bool archiveContent = false;  // the text patterns also look inside archive members
  bool hasDateFrom = false;
  std::int64_t dateFrom = std::numeric_limits<std::int64_t>::min();  // ms since 1970
  bool hasDateTo = false;
  std::int64_t dateTo = std::numeric_limits<std::int64_t>::min();
  bool hasSizeMin = false;
  std::uint64_t sizeMin = 0;
  bool hasSizeMax = false;
  std::uint64_t sizeMax = 0;
  bool hasPerms = false;
  std::uint32_t permBits = 0;  // must be set
  std::uint32_t permMask = 0;  // must be clear
  bool followLinks = false;
};

// A name glob of printable ASCII whose only wildcards are "*" and "?" ("*.txt", "IMG_*"),
// tried on a name's file-system bytes as they come from the directory, so that a walk over a
// large tree neither converts nor allocates per name. It judges names of ASCII bytes alone;
// any other name is left to the full matcher, which answers the same for these.
class AsciiNameGlob {
 public:
  enum class Verdict { match, noMatch, undecided };

  // Null when the pattern is not such a glob (a regular expression, a class, an escape).
  static std::shared_ptr<const AsciiNameGlob> of(const SearchForm::Pattern& pattern);

  Verdict judge(std::string_view name) const;

 private:
  AsciiNameGlob(std::string glob, bool matchCase) : glob_(std::move(glob)), matchCase_(matchCase) {}

  std::string glob_;  // folded to lower case when case is ignored
  bool matchCase_;
};

// Read only once compiled; the matchers share their compiled expressions between copies and
// may be called from the search's worker thread.
struct SearchCriteria {
  NameMatcher nameMatch;  // empty: no condition
  NameMatcher nameExclude;
  // The same patterns on bytes, where they allow it (null otherwise); the walk asks these
  // first, so whoever replaces a matcher clears its glob.
  std::shared_ptr<const AsciiNameGlob> nameMatchGlob;
  std::shared_ptr<const AsciiNameGlob> nameExcludeGlob;
  SearchForm::Pattern textInclude;  // the walk compiles these itself
  SearchForm::Pattern textExclude;
  bool typeFile = false;
  bool typeDir = false;
  bool typeArchive = false;
  NameMatcher archInclude;  // member names (their last component)
  NameMatcher archExclude;
  bool archiveContent = false;
  bool hasDateFrom = false;
  std::int64_t dateFrom = std::numeric_limits<std::int64_t>::min();
  bool hasDateTo = false;
  std::int64_t dateTo = std::numeric_limits<std::int64_t>::min();
  bool hasSizeMin = false;
  std::uint64_t sizeMin = 0;
  bool hasSizeMax = false;
  std::uint64_t sizeMax = 0;
  bool hasPerms = false;
  std::uint32_t permBits = 0;
  std::uint32_t permMask = 0;
  bool followLinks = false;
};

// Checks the form in a fixed order and stops at the first problem: ok false and error the one
// sentence the dialog shows (the criteria are then not to be used).
SearchCriteria compileSearchCriteria(const SearchForm& form, bool& ok, wxString& error);

}  // namespace tsl
