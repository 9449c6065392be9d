/*
 * Turns the editable filter records into the form that is matched against entries, checking the
 * user's text on the way. compileFilter hands each condition of an enabled rule to a
 * ConditionCompiler, which fills one CompiledCondition or writes a message naming the rule. Size
 * and date texts go through parseSizeText and parseDateText, which report failure by returning
 * false. The first problem ends the whole compilation, so a caller gets a complete filter or none.
 */
#include "model/filter_compiler.h"

#include "core/text.h"
#include "model/search_query.h"

#include <wx/datetime.h>

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <string_view>
#include <utility>

namespace tsl {

namespace {

// Compiles one condition; on a problem returns false with `problem` set.
class ConditionCompiler {
 public:
  // Keeps references to the rule and the message, so both must outlive the compiler; compileFilter
  // makes a fresh one for each condition.
  ConditionCompiler(const FilterRule& rule, size_t index, wxString& problem)
      : rule_(rule), index_(index), problem_(problem) {}

  // On failure out may be half filled, and the caller must discard it.
  bool compile(const FilterCondition& source, CompiledCondition& out) {
    out.kind = source.kind;
    switch (source.kind) {
      case FilterCondition::Name:
        return compileName(source, out);
      case FilterCondition::Modified:
        return compileDates(source, out);
      case FilterCondition::Size:
        return compileSizes(source, out);
      case FilterCondition::Permissions:
        // Keeps the low 12 bits, so octal 0100644 becomes 0644. A value with none of those bits
        // set counts as nothing chosen.
        out.permHas = source.permHas & 0xFFF;
        out.permLacks = source.permLacks & 0xFFF;
        if (out.permHas == 0 && out.permLacks == 0) return fail("{} has no permission bits chosen");
        return true;
      case FilterCondition::FileType:
        out.types = source.types;
        if (out.types.empty()) return fail("{} has no file types chosen");
        return true;
      case FilterCondition::HardLinks:
        out.linkMode = source.linkMode;
        out.linkMin = source.linkMin;
        out.linkMax = source.linkMax;
        if (out.linkMin <= 0 && out.linkMax <= 0)
          return fail("{} needs a minimum or a maximum number of names");
        // An unset maximum also fails here: a minimum of 2 with a maximum of 0 is a reversed
        // range, while 0 to 3 passes.
        if (out.linkMode == FilterCondition::Between && out.linkMax < out.linkMin)
          return failRange();
        return true;
      case FilterCondition::Symlink:
        out.linkState = source.linkState;
        out.linkAbsolute = source.absolute;
        out.linkRelative = source.relative;
        return true;
      default:
        // Kept with its kind: "others" always holds, unknown kinds never do.
        return true;
    }
  }

 private:
  bool compileName(const FilterCondition& source, CompiledCondition& out) {
    if (source.mask.empty()) return fail("{} has no file mask");
    // The parsed query separates the pattern from its regex and case options; the error text below
    // quotes the mask as typed.
    const SearchQuery query = parseSearchQuery(source.mask);
    bool ok = false;
    out.nameMatcher = makeNameMatcher(query.text, query.regex, query.matchCase, ok);
    if (ok) return true;
    problem_ = fromUtf8(fmt::format("{}: \"{}\" is not a valid {}", label(), source.mask,
                                    query.regex ? "regular expression" : "file mask"));
    return false;
  }

  bool compileDates(const FilterCondition& source, CompiledCondition& out) {
    out.dateMode = source.dateMode;
    // A bound the mode does not use is not parsed, so leftover text in that field cannot make the
    // condition fail.
    if (out.dateMode != FilterCondition::Under)
      out.hasDateFrom = parseDateText(source.dateFrom, out.dateFrom);
    if (out.dateMode != FilterCondition::Over)
      out.hasDateTo = parseDateText(source.dateTo, out.dateTo);
    if (!wellFormed(out.dateMode, out.hasDateFrom, out.hasDateTo))
      return fail("{} needs a date as YYYY-MM-DD");
    if (out.dateMode == FilterCondition::Between && out.dateTo < out.dateFrom) return failRange();
    return true;
  }

  bool compileSizes(const FilterCondition& source, CompiledCondition& out) {
    out.sizeMode = source.sizeMode;
    if (out.sizeMode != FilterCondition::Under)
      out.hasSizeFrom = parseSizeText(source.sizeFrom, out.sizeFrom);
    if (out.sizeMode != FilterCondition::Over)
      out.hasSizeTo = parseSizeText(source.sizeTo, out.sizeTo);
    if (!wellFormed(out.sizeMode, out.hasSizeFrom, out.hasSizeTo)) {
      return fail("{} needs a size such as 10K or 5.5M");
    }
    // Compared in bytes, after units are applied: 10K to 5K is 10240 to 5120 and is refused, while
    // equal bounds pass.
    if (out.sizeMode == FilterCondition::Between && out.sizeTo < out.sizeFrom) return failRange();
    return true;
  }

  // Under needs only the upper bound, over only the lower one, any other mode both.
  static bool wellFormed(int32_t mode, bool hasFrom, bool hasTo) {
    return (mode == FilterCondition::Under || hasFrom) && (mode == FilterCondition::Over || hasTo);
  }

  bool failRange() { return fail("{} has a range that ends before it starts"); }

  // The template has one placeholder, filled with the rule label. Returning false lets callers
  // report and leave in one statement.
  bool fail(fmt::format_string<wxString> templ) {
    problem_ = fromUtf8(fmt::format(templ, label()));
    return false;
  }

  wxString label() const { return ruleLabel(rule_, index_); }

  const FilterRule& rule_;
  size_t index_;
  wxString& problem_;
};

}  // namespace

wxString ruleLabel(const FilterRule& rule, size_t conditionIndex) {
  // The index counts from zero and the text from one; the number is the condition's place within
  // the rule.
  return fromUtf8(fmt::format("Rule {} of \"{}\"", conditionIndex + 1, rule.name));
}

std::shared_ptr<const CompiledFilter> compileFilter(const ListingFilter& filter, bool& ok,
                                                    wxString& message) {
  ok = true;
  message.clear();
  auto compiled = std::make_shared<CompiledFilter>();
  for (const FilterRule& rule : filter.rules) {
    // Skipped before its conditions are looked at, so a bad mask in a disabled rule does not stop
    // the filter from compiling.
    if (!rule.enabled) continue;
    CompiledRule out;
    out.action = rule.action;
    out.colour = rule.colour;
    for (size_t i = 0; i < rule.conditions.size(); ++i) {
      CompiledCondition condition;
      if (!ConditionCompiler(rule, i, message).compile(rule.conditions[i], condition)) {
        ok = false;
        return nullptr;
      }
      out.conditions.push_back(std::move(condition));
    }
    compiled->rules.push_back(std::move(out));
  }
  // With no enabled rule the result is still a filter, not null; null is kept for failure.
  compiled->hasRules = !compiled->rules.empty();
  return compiled;
}

// Reads a number with an optional unit and an optional final B, leaving bytes untouched on
// failure. "5.5MB" loses its B, M gives 1048576, and 5.5 times that is 5767168.
bool parseSizeText(const wxString& text, uint64_t& bytes) {
  wxString rest = text;
  rest.Trim(true).Trim(false);
  if (rest.empty()) return false;
  if (rest.Last() == 'b' || rest.Last() == 'B') {
    rest.RemoveLast();
    if (rest.empty()) return false;
  }
  double factor = 1.0;
  switch (static_cast<wxChar>(rest.Last())) {
    case 'K':
    case 'k':
      factor = 1024.0;
      break;
    case 'M':
    case 'm':
      factor = 1048576.0;
      break;
    case 'G':
    case 'g':
      factor = 1073741824.0;
      break;
    case 'T':
    case 't':
      factor = 1099511627776.0;
      break;
    default:
      break;
  }
  // A factor of 1 means no unit letter was found, so there is nothing to remove.
  if (factor != 1.0) rest.RemoveLast();
  rest.Trim(true).Trim(false);
  if (rest.empty()) return false;
  double value = 0.0;
  // ToCDouble expects a decimal point whatever the locale. The finite check turns away texts such
  // as "inf" that parse as numbers.
  if (!rest.ToCDouble(&value) || !std::isfinite(value) || value < 0.0) return false;
  const double product = value * factor;
  // Checked while still a double, because converting an out-of-range value to an integer is
  // undefined. 16777216T is exactly the limit and is refused. The cast below drops fractions: 1.3K
  // is 1331.2 and gives 1331.
  if (product >= 18446744073709551616.0) return false;  // 2^64
  bytes = static_cast<uint64_t>(product);
  return true;
}

bool parseDateText(const wxString& text, int64_t& millisecondsSince1970) {
  wxString trimmed = text;
  trimmed.Trim(true).Trim(false);
  if (trimmed.empty()) return false;
  for (const char* format : {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d"}) {
    wxDateTime when;
    wxString::const_iterator end;
    // The whole text must be consumed, or a shorter format would accept a date and ignore what
    // follows it. "2024-03-10 08:30" fails the first format for lack of seconds and matches the
    // second.
    if (!when.ParseFormat(trimmed, format, &end) || end != trimmed.end() || !when.IsValid())
      continue;
    // The date-only format is the one with 8 characters. Such a date becomes 12:00 local time, not
    // midnight, which code comparing the result has to allow for.
    const bool dateOnly = std::string_view(format).size() == 8;
    // The system's own conversion: the toolkit's ignores summer time before 1970.
    std::tm parts{};
    parts.tm_year = when.GetYear() - 1900;
    parts.tm_mon = static_cast<int>(when.GetMonth());
    parts.tm_mday = when.GetDay();
    parts.tm_hour = dateOnly ? 12 : when.GetHour();
    parts.tm_min = dateOnly ? 0 : when.GetMinute();
    parts.tm_sec = dateOnly ? 0 : when.GetSecond();
    // A negative value lets mktime work out whether summer time applies on that date.
    parts.tm_isdst = -1;
    errno = 0;
    const std::time_t seconds = std::mktime(&parts);
    // -1 is also a real time, one second before 1970 began in UTC, so errno, cleared above, tells
    // it from a failure.
    if (seconds == static_cast<std::time_t>(-1) && errno != 0) return false;
    millisecondsSince1970 = static_cast<int64_t>(seconds) * 1000;
    return true;
  }
  return false;
}

}  // namespace tsl
