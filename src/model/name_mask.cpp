#include "model/name_mask.h"

#include "core/text.h"
#include "model/regex.h"

#include <memory>
#include <string>

namespace tsl {

namespace {

// The glob conversion turns a glob into an anchored expression; empty when it cannot.
std::string globToPattern(const std::string& glob) {
    pcre2_convert_context* context = pcre2_convert_context_create(nullptr);
    if (context == nullptr) return {};
    pcre2_set_glob_separator(context, '/');
    pcre2_set_glob_escape(context, '`');
    PCRE2_UCHAR* converted = nullptr;
    PCRE2_SIZE convertedLength = 0;
    const int rc = pcre2_pattern_convert(reinterpret_cast<PCRE2_SPTR>(glob.data()), glob.size(),
                                         PCRE2_CONVERT_GLOB, &converted, &convertedLength, context);
    pcre2_convert_context_free(context);
    if (rc != 0 || converted == nullptr) return {};
    std::string pattern(reinterpret_cast<const char*>(converted), convertedLength);
    pcre2_converted_pattern_free(converted);
    return pattern;
}

}  // namespace

NameMatcher makeNameMatcher(const wxString& pattern, bool isRegex, bool matchCase, bool& ok) {
    ok = false;
    if (pattern.empty()) return {};
    std::string utf8 = toUtf8(pattern);
    if (utf8.empty()) return {};
    if (!isRegex) {
        utf8 = globToPattern(utf8);
        if (utf8.empty()) return {};
    }
    uint32_t options = kRegexCompileOptions;
    if (!matchCase) options |= PCRE2_CASELESS;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), options,
                                         &errorCode, &errorOffset, nullptr);
    if (compiled == nullptr) return {};
    std::shared_ptr<pcre2_code> code(compiled, pcre2_code_free);
    ok = true;
    return [code](const wxString& name) {
        // A byte of a name that is not UTF-8 arrives as a private-use character; keeping it one
        // (valid) character lets "*" and "?" match across it, as they do for any other.
        const std::string subject = toUtf8(name);
        pcre2_match_data* data = pcre2_match_data_create_from_pattern(code.get(), nullptr);
        if (data == nullptr) return false;
        const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                                   data, limitedMatchContext());
        pcre2_match_data_free(data);
        return rc >= 0;
    };
}

NameMatcher makeMaskMatcher(const wxString& mask, bool& ok) {
    ok = false;
    if (mask.empty()) return {};
    const bool isRegex = mask[0] == '/';
    const wxString text = isRegex ? mask.Mid(1) : mask;
    if (text.empty()) return {};
    NameMatcher matcher = makeNameMatcher(text, isRegex, false, ok);
    if (isRegex || ok) return matcher;
    if (mask.Find('[') != wxNOT_FOUND) {
        matcher = makeNameMatcher(mask + "]", false, false, ok);
        if (ok) return matcher;
    }
    wxString literal = mask;
    literal.Replace("\\E", "\\E\\\\E\\Q");
    return makeNameMatcher("^\\Q" + literal + "\\E$", true, false, ok);
}

}  // namespace tsl
