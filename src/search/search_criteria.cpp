/*
 * Turns the filled-in search form into the criteria a walk reads, or into one error sentence.
 * compileSearchCriteria compiles the name and archive patterns, tries out the text expressions and
 * copies the plain conditions across. Beside each name matcher it keeps an AsciiNameGlob where the
 * pattern allows one; its judge settles ASCII names on raw bytes and answers undecided for the
 * rest, which then need the full matcher.
 */
#include "search/search_criteria.h"

#include "model/regex.h"
#include "model/search_query.h"

namespace tsl {

namespace {

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// A field that was not given succeeds and leaves out empty, which the criteria take as no
// condition.
bool compileName(const SearchForm::Pattern& pattern, NameMatcher& out) {
  if (!pattern.given) return true;
  bool ok = false;
  out = makeNameMatcher(pattern.text, pattern.regex, pattern.matchCase, ok);
  return ok;
}

// A plain text needs no checking: every text can be searched for.
bool checkText(const SearchForm::Pattern& pattern, wxString& message) {
  // The compiled expression is thrown away: only its success and the engine's message matter here,
  // as the pattern itself is what the criteria carry.
  if (!pattern.given || !pattern.regex) return true;
  Regex scratch;
  return compileSearchRegex(pattern.text, pattern.matchCase, scratch, message);
}

}  // namespace

std::shared_ptr<const AsciiNameGlob> AsciiNameGlob::of(const SearchForm::Pattern& pattern) {
  if (!pattern.given || pattern.regex || pattern.text.empty()) return nullptr;
  std::string glob;
  glob.reserve(pattern.text.length());
  for (const wxUniChar c : pattern.text) {
    const auto code = static_cast<std::uint32_t>(c.GetValue());
    // One character outside the accepted set turns the whole pattern away, so a glob never covers
    // just part of what the user typed.
    if (code < 0x20 || code > 0x7E || code == '[' || code == ']' || code == '`' || code == '/')
      return nullptr;
    const char byte = static_cast<char>(code);
    // Folding the pattern once here lets judge fold only the name: "IMG_*" is kept as "img_*" when
    // case is ignored.
    glob.push_back(pattern.matchCase ? byte : foldAscii(byte));
  }
  // The constructor is private, so make_shared could not reach it.
  return std::shared_ptr<const AsciiNameGlob>(
      new AsciiNameGlob(std::move(glob), pattern.matchCase));
}

AsciiNameGlob::Verdict AsciiNameGlob::judge(std::string_view name) const {
  // This has to come before the walk, where "?" takes one byte: a longer UTF-8 character would
  // count as several.
  for (const char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return Verdict::undecided;
  // The classic single-backtrack wildcard walk: on a mismatch, the last star takes one more
  // character. A run of stars is one star, as for the full matcher.
  const std::size_t length = name.size();
  std::size_t g = 0;
  std::size_t t = 0;
  std::size_t starG = std::string::npos;
  std::size_t starT = 0;
  // A star first takes nothing. With "*.txt" on "a.b.txt", the dot at 1 matches but "b" does not
  // match "t", so the walk returns to just after the star and starts again from 2, then 3, where
  // ".txt" fits to the end. Each return moves starT forward, so the loop ends.
  while (t < length) {
    if (g < glob_.size() && glob_[g] == '*') {
      starG = ++g;
      starT = t;
    } else if (g < glob_.size() &&
               (glob_[g] == '?' || glob_[g] == (matchCase_ ? name[t] : foldAscii(name[t])))) {
      ++g;
      ++t;
    } else if (starG != std::string::npos) {
      g = starG;
      t = ++starT;
    } else {
      return Verdict::noMatch;
    }
  }
  while (g < glob_.size() && glob_[g] == '*') ++g;
  // Stars left over match nothing, so "img*" accepts "img"; any other remainder, as in "a?" on
  // "a", is a mismatch.
  return g == glob_.size() ? Verdict::match : Verdict::noMatch;
}

SearchCriteria compileSearchCriteria(const SearchForm& form, bool& ok, wxString& error) {
  ok = true;
  error.clear();
  SearchCriteria c;
  // Hands back fresh criteria, so a half-filled set never leaves the function along with an error.
  const auto fail = [&](const wxString& message) {
    ok = false;
    error = message;
    return SearchCriteria{};
  };
  if (!compileName(form.nameMatch, c.nameMatch)) return fail("Invalid \"That match\" pattern.");
  if (!compileName(form.nameExclude, c.nameExclude))
    return fail("Invalid \"That don't match\" pattern.");
  // Null for a regular expression or a pattern not given, and no error either way: the matcher
  // compiled above remains the full answer.
  c.nameMatchGlob = AsciiNameGlob::of(form.nameMatch);
  c.nameExcludeGlob = AsciiNameGlob::of(form.nameExclude);
  if (!compileName(form.archInclude, c.archInclude))
    return fail("Invalid archive \"Including file\" pattern.");
  if (!compileName(form.archExclude, c.archExclude))
    return fail("Invalid archive \"Excluding file\" pattern.");
  wxString engine;
  if (!checkText(form.textInclude, engine))
    return fail("Invalid \"Including the text\" regex: " + engine);
  if (!checkText(form.textExclude, engine))
    return fail("Invalid \"Excluding the text\" regex: " + engine);

  c.textInclude = form.textInclude;
  c.textExclude = form.textExclude;
  c.typeFile = form.typeFile;
  c.typeDir = form.typeDir;
  c.typeArchive = form.typeArchive;
  c.archiveContent = form.archiveContent;
  c.hasDateFrom = form.hasDateFrom;
  c.dateFrom = form.dateFrom;
  c.hasDateTo = form.hasDateTo;
  c.dateTo = form.dateTo;
  c.hasSizeMin = form.hasSizeMin;
  c.sizeMin = form.sizeMin;
  c.hasSizeMax = form.hasSizeMax;
  c.sizeMax = form.sizeMax;
  c.hasPerms = form.hasPerms;
  c.permBits = form.permBits;
  c.permMask = form.permMask;
  c.followLinks = form.followLinks;

  // Following links or looking into archives narrows nothing by itself.
  const bool anyCriterion = c.nameMatch || c.nameExclude || c.textInclude.given ||
                            c.textExclude.given || c.archInclude || c.archExclude || c.typeFile ||
                            c.typeDir || c.typeArchive || c.hasDateFrom || c.hasDateTo ||
                            c.hasSizeMin || c.hasSizeMax || c.hasPerms;
  // Comes last because it looks at the compiled matchers, so a bad pattern is reported ahead of an
  // empty form. A form with only followLinks set ends here.
  if (!anyCriterion) return fail("Enter at least one search criterion.");
  return c;
}

}  // namespace tsl
