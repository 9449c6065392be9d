// A filter in the form listing models evaluate: masks already turned into name matchers,
// dates into milliseconds and sizes into byte counts. Made by compileFilter
// (filter_compiler.h), shared read-only by the panel and its model.
#pragma once

#include "core/rgb.h"
#include "model/name_mask.h"

#include <wx/string.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace tsl {

struct FileEntry;

// Whether an entry is shown and the colour of its row; without a colour the row keeps its
// normal colour.
struct FilterVerdict {
  bool visible = true;
  std::optional<Rgb> colour;
};

struct CompiledCondition {
  int32_t kind = 0;
  NameMatcher nameMatcher;
  int32_t dateMode = 1;
  bool hasDateFrom = false;
  bool hasDateTo = false;
  int64_t dateFrom = std::numeric_limits<int64_t>::min();
  int64_t dateTo = std::numeric_limits<int64_t>::min();
  int32_t sizeMode = 1;
  bool hasSizeFrom = false;
  bool hasSizeTo = false;
  uint64_t sizeFrom = 0;
  uint64_t sizeTo = 0;
  uint32_t permHas = 0;
  uint32_t permLacks = 0;
  std::vector<wxString> types;
  int32_t linkMode = 1;
  int32_t linkMin = 0;
  int32_t linkMax = 0;
  int32_t linkState = 1;
  bool linkAbsolute = false;
  bool linkRelative = false;

  bool matches(const FileEntry& entry) const;
};

struct CompiledRule {
  int32_t action = 1;
  std::optional<Rgb> colour;
  std::vector<CompiledCondition> conditions;
};

struct CompiledFilter {
  bool hasRules = false;
  std::vector<CompiledRule> rules;  // the enabled rules, in order

  // The verdict of this filter alone: the first rule whose conditions all hold decides.
  FilterVerdict evaluate(const FileEntry& entry) const;
};

}  // namespace tsl
