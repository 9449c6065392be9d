#include "search/search_criteria.h"

#include "model/regex.h"
#include "model/search_query.h"

namespace tsl {

namespace {

bool compileName(const SearchForm::Pattern& pattern, NameMatcher& out) {
  if (!pattern.given) return true;
  bool ok = false;
  out = makeNameMatcher(pattern.text, pattern.regex, pattern.matchCase, ok);
  return ok;
}

// A plain text needs no checking: every text can be searched for.
bool checkText(const SearchForm::Pattern& pattern, wxString& message) {
  if (!pattern.given || !pattern.regex) return true;
  Regex scratch;
  return compileSearchRegex(pattern.text, pattern.matchCase, scratch, message);
}

}  // namespace

SearchCriteria compileSearchCriteria(const SearchForm& form, bool& ok, wxString& error) {
  ok = true;
  error.clear();
  SearchCriteria c;
  const auto fail = [&](const wxString& message) {
    ok = false;
    error = message;
    return SearchCriteria{};
  };
  if (!compileName(form.nameMatch, c.nameMatch)) return fail("Invalid \"That match\" pattern.");
  if (!compileName(form.nameExclude, c.nameExclude))
    return fail("Invalid \"That don't match\" pattern.");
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
  if (!anyCriterion) return fail("Enter at least one search criterion.");
  return c;
}

}  // namespace tsl
