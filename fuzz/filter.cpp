// Input: a filter as text. Rules are separated by empty lines; the first line of a rule is
// "action[,off][,#rrggbb] name", every further line one condition:
//   name MASK | size MODE FROM TO | date MODE FROM TO | perm HAS LACKS (octal)
//   type MIME... | links MODE MIN MAX | symlink STATE abs|rel|both
// Every field is also fed to the size and date parsers on its own.
#include "core/file_entry.h"
#include "core/text.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "model/filter.h"
#include "model/filter_compiler.h"
#include "model/filter_evaluation.h"
#include "ui/colours.h"

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace tsl {

namespace {

// Splits at blanks and drops the empty pieces between them, so "size  M  4k" gives three words and
// a line of blanks gives none. The words are views into line, whose bytes have to outlive them.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) {
      out.push_back(line.substr(at));
      break;
    }
    if (end > at) out.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// An operand the line leaves out reads as empty text, so a condition cut short still reaches the
// compiler.
wxString word(const std::vector<std::string_view>& w, std::size_t i) {
  return i < w.size() ? fromUtf8(w[i]) : wxString();
}

// from_chars leaves value alone when it fails, so a missing word, one that is no number and one
// beyond 32 bits give 0. It stops at the first character that does not fit: "12x" gives 12, and
// "789" in base 8 gives 7.
std::int32_t number(const std::vector<std::string_view>& w, std::size_t i, int base = 10) {
  std::int32_t value = 0;
  if (i < w.size()) std::from_chars(w[i].data(), w[i].data() + w[i].size(), value, base);
  return value;
}

std::int32_t mode(const std::vector<std::string_view>& w, std::size_t i) {
  return i < w.size() ? comparisonModeFromName(std::string(w[i])) : FilterCondition::Over;
}

FilterCondition condition(std::string_view line) {
  const std::vector<std::string_view> w = words(line);
  FilterCondition c;
  const std::string_view kind = w.empty() ? std::string_view() : w[0];
  if (kind == "name") {
    c.kind = FilterCondition::Name;
    const std::size_t space = line.find(' ');
    // The mask is the whole rest of the line and not the second word, as a mask may contain
    // blanks: "name a b.txt" gives "a b.txt".
    c.mask = space == std::string_view::npos ? wxString() : fromUtf8(line.substr(space + 1));
  } else if (kind == "size") {
    c.kind = FilterCondition::Size;
    c.sizeMode = mode(w, 1);
    c.sizeFrom = word(w, 2);
    c.sizeTo = word(w, 3);
  } else if (kind == "date") {
    c.kind = FilterCondition::Modified;
    c.dateMode = mode(w, 1);
    // Dates carry a blank between day and time: the rest of the line splits at "..".
    const std::size_t space = line.find(' ', 5);
    // The search began at 5, just past "date ", to find the blank after MODE: in "date M
    // 2024-01-02 10:00..2024-01-03" that is at 6, and the blank before 10:00 stays in the lower
    // bound.
    const std::string_view bounds =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    const std::size_t dots = bounds.find("..");
    // Without ".." the whole rest becomes the lower bound, as substr takes npos for its length,
    // and dateTo stays empty.
    c.dateFrom = fromUtf8(bounds.substr(0, dots));
    if (dots != std::string_view::npos) c.dateTo = fromUtf8(bounds.substr(dots + 2));
  } else if (kind == "perm") {
    c.kind = FilterCondition::Permissions;
    // Octal, so 644 arrives as 420. number reads a signed value, so "-1" leaves the cast as a mask
    // with all 32 bits set.
    c.permHas = static_cast<std::uint32_t>(number(w, 1, 8));
    c.permLacks = static_cast<std::uint32_t>(number(w, 2, 8));
  } else if (kind == "type") {
    c.kind = FilterCondition::FileType;
    for (std::size_t i = 1; i < w.size(); ++i) c.types.push_back(fromUtf8(w[i]));
  } else if (kind == "links") {
    c.kind = FilterCondition::HardLinks;
    c.linkMode = mode(w, 1);
    c.linkMin = number(w, 2);
    c.linkMax = number(w, 3);
  } else if (kind == "symlink") {
    c.kind = FilterCondition::Symlink;
    c.linkState = number(w, 1);
    const std::string_view form = w.size() > 2 ? w[2] : std::string_view();
    c.absolute = form == "abs" || form == "both";
    c.relative = form == "rel" || form == "both";
  } else {
    // Also takes the empty kind of a line with nothing but blanks.
    c.kind = conditionKindFromName(std::string(kind));
  }
  return c;
}

// Head and name part at the first blank. For "a,off,#ff0000 Old files" the loop finds "a" at 0,
// "off" at 2 and "#ff0000" at 6, then ends with at = 14, past the head's 13 characters.
FilterRule rule(std::string_view line) {
  FilterRule r;
  const std::size_t space = line.find(' ');
  const std::string_view head = line.substr(0, space);
  if (space != std::string_view::npos) r.name = fromUtf8(line.substr(space + 1));
  std::size_t at = 0;
  bool firstPart = true;
  // With <=, an empty head still runs once, so ruleActionFromName gets empty text too.
  while (at <= head.size()) {
    std::size_t comma = head.find(',', at);
    if (comma == std::string_view::npos) comma = head.size();
    const std::string_view part = head.substr(at, comma - at);
    if (firstPart)
      r.action = ruleActionFromName(std::string(part));
    else if (part == "off")
      r.enabled = false;
    else if (!part.empty() && part[0] == '#')
      r.colour = toRgb(wxColour(fromUtf8(part)));
    firstPart = false;
    at = comma + 1;
  }
  return r;
}

std::vector<FileEntry> sampleEntries() {
  std::vector<FileEntry> entries(5);
  entries[0].name = "notes.txt";
  entries[0].extension = "txt";
  entries[0].size = 10240;
  entries[0].modified = 1700000000000;
  entries[0].linkCount = 2;
  entries[0].hasPosixFacts = true;
  entries[0].posixWords = {0100644, 1000, 1000};
  entries[1].name = "photo.PNG";
  entries[1].extension = "png";
  entries[1].size = 5u << 20;
  entries[2].name = "link";
  entries[2].isLink = true;
  entries[2].isBrokenLink = true;
  entries[2].linkTarget = "../gone";
  entries[3].name = "dir";
  entries[3].isDirectory = true;
  entries[4].name = "..";
  entries[4].isParent = true;
  entries[4].isDirectory = true;
  return entries;
}

}  // namespace

int fuzzFilter(const std::uint8_t* data, std::size_t size) {
  ListingFilter filter;
  bool inRule = false;
  for (const std::string_view line : fuzzLines(data, size)) {
    std::uint64_t bytes = 0;
    std::int64_t millis = 0;
    (void)parseSizeText(fromUtf8(line), bytes);
    (void)parseDateText(fromUtf8(line), millis);
    if (line.empty()) {
      // A run of empty lines adds no rules: only the next line with text starts one.
      inRule = false;
      continue;
    }
    if (!inRule) {
      // The 65th rule ends the reading altogether, so later lines miss the size and date parsers
      // too. A 65th condition is merely dropped, and reading goes on.
      if (filter.rules.size() >= 64) break;
      filter.rules.push_back(rule(line));
      inRule = true;
      continue;
    }
    if (filter.rules.back().conditions.size() < 64)
      filter.rules.back().conditions.push_back(condition(line));
  }
  for (const FilterRule& r : filter.rules)
    for (std::size_t i = 0; i < r.conditions.size(); ++i) (void)ruleLabel(r, i);

  bool ok = false;
  wxString message;
  const auto compiled = compileFilter(filter, ok, message);
  // A null result leaves nothing to evaluate; the pruning and second compile below still run.
  if (compiled) {
    for (const FileEntry& entry : sampleEntries()) {
      (void)compiled->evaluate(entry);
      (void)evaluateEntry(compiled.get(), compiled.get(), entry);
    }
  }
  // What reading a stored filter does before it compiles it.
  pruneFilterRules(filter.rules);
  compileFilter(filter, ok, message);
  return 0;
}

}  // namespace tsl
