// Turns filter records into their compiled form and checks them on the way: the first
// problem found is reported in words the filter dialog shows as they are.
#pragma once

#include "model/filter.h"
#include "model/filter_compiled.h"

#include <cstdint>
#include <memory>

namespace tsl {

// Compiles the enabled rules. On failure `ok` is false, `message` names the first faulty
// condition and the result is null; on success the message is empty.
std::shared_ptr<const CompiledFilter> compileFilter(const ListingFilter& filter, bool& ok,
                                                    wxString& message);

// A byte count such as "10240", "10K", "5.5M", "1.5 GB" or "2kb" (units K, M, G, T of 1024;
// a trailing "b" or "B" is allowed). False for anything else, negative or 2^64 and more.
bool parseSizeText(const wxString& text, uint64_t& bytes);

// Local time as "YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD" (which stands for
// noon of that day), in milliseconds since 1970. Blanks around the text are ignored.
bool parseDateText(const wxString& text, int64_t& millisecondsSince1970);

// How compile messages name a condition: Rule 3 of "Photos" for the third condition of
// the rule named Photos.
wxString ruleLabel(const FilterRule& rule, size_t conditionIndex);

}  // namespace tsl
