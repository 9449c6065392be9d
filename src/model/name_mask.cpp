#include "model/name_mask.h"

#include "core/text.h"
#include "model/regex.h"

#include <cstdint>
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

// Buffers one thread reuses from name to name, so that matching a listing of 100,000 names
// allocates nothing per name.
struct MatchScratch {
  MatchScratch() : data(pcre2_match_data_create(1, nullptr)) {}
  ~MatchScratch() { pcre2_match_data_free(data); }
  MatchScratch(const MatchScratch&) = delete;
  MatchScratch& operator=(const MatchScratch&) = delete;

  pcre2_match_data* data;
  std::string subject;
};

MatchScratch& matchScratch() {
  thread_local MatchScratch scratch;
  return scratch;
}

// The name as UTF-8 in `out`, exactly as toUtf8 gives it, without allocating once the buffer
// has grown. A byte of a name that is not UTF-8 arrives as a private-use character; keeping it
// one (valid) character lets "*" and "?" match across it, as they do for any other.
void utf8Into(const wxString& name, std::string& out) {
  out.clear();
  const wchar_t* chars = name.wc_str();
  const size_t count = name.length();
  for (size_t i = 0; i < count; ++i) {
    const auto c = static_cast<std::uint32_t>(chars[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000 && (c < 0xD800 || c > 0xDFFF)) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c >= 0x10000 && c <= 0x10FFFF) {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      // Not a character at all: whatever the strict converter makes of it.
      out = toUtf8(name);
      return;
    }
  }
}

// PCRE2's answer: a match (>= 0), no match, or an error such as a limit reached.
int matchWithPcre(const pcre2_code* code, const wxString& name) {
  MatchScratch& scratch = matchScratch();
  if (scratch.data == nullptr) return PCRE2_ERROR_NOMEMORY;
  utf8Into(name, scratch.subject);
  return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(scratch.subject.data()),
                     scratch.subject.size(), 0, 0, scratch.data, limitedMatchContext());
}

NameVerdict verdictOf(int rc) {
  if (rc >= 0) return NameVerdict::match;
  if (rc == PCRE2_ERROR_NOMATCH) return NameVerdict::noMatch;
  // The match or depth limit, or memory: whether the name matches is not known.
  return NameVerdict::tooCostly;
}

// A glob of printable ASCII whose only wildcards are "*" and "?": the usual masks ("*.txt",
// "IMG_*"), which most names can be compared with directly.
bool isSimpleGlob(const std::string& glob) {
  for (const char c : glob) {
    if (c < 0x20 || c > 0x7E || c == '[' || c == ']' || c == '`' || c == '/') return false;
  }
  return true;
}

enum class Verdict { match, noMatch, undecided };

char32_t foldAscii(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Only ASCII names without "/" are judged here: there every character is one code unit, case
// folding is plain ASCII folding, and a run of stars is the one "*" it is for PCRE2's glob.
Verdict matchSimpleGlob(const std::wstring& glob, const wxString& name, bool matchCase) {
  const wchar_t* text = name.wc_str();
  const size_t length = name.length();
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<std::uint32_t>(text[i]);
    if (c >= 0x80 || c == '/') return Verdict::undecided;
  }
  auto same = [matchCase](char32_t p, char32_t t) {
    return matchCase ? p == t : foldAscii(p) == foldAscii(t);
  };
  // The classic single-backtrack wildcard walk: on a mismatch, let the last star take one
  // more character.
  size_t g = 0;
  size_t t = 0;
  size_t starG = std::wstring::npos;
  size_t starT = 0;
  while (t < length) {
    if (g < glob.size() && glob[g] == L'*') {
      starG = ++g;
      starT = t;
    } else if (g < glob.size() && (glob[g] == L'?' || same(static_cast<char32_t>(glob[g]),
                                                           static_cast<char32_t>(text[t])))) {
      ++g;
      ++t;
    } else if (starG != std::wstring::npos) {
      g = starG;
      t = ++starT;
    } else {
      return Verdict::noMatch;
    }
  }
  while (g < glob.size() && glob[g] == L'*') ++g;
  return g == glob.size() ? Verdict::match : Verdict::noMatch;
}

// A compiled pattern and, for a plain glob, the glob itself for the direct comparison.
struct CompiledName {
  std::shared_ptr<pcre2_code> code;
  std::shared_ptr<const std::wstring> simpleGlob;
  bool matchCase = false;
};

bool compileName(const wxString& pattern, bool isRegex, bool matchCase, CompiledName& out) {
  if (pattern.empty()) return false;
  std::string utf8 = toUtf8(pattern);
  if (utf8.empty()) return false;
  const bool simple = !isRegex && isSimpleGlob(utf8);
  if (!isRegex) {
    utf8 = globToPattern(utf8);
    if (utf8.empty()) return false;
  }
  uint32_t options = kRegexCompileOptions;
  if (!matchCase) options |= PCRE2_CASELESS;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(),
                                       options, &errorCode, &errorOffset, nullptr);
  if (compiled == nullptr) return false;
  out.code.reset(compiled, pcre2_code_free);
  // Compiled all the same: a name the direct comparison cannot judge goes to PCRE2.
  if (simple)
    out.simpleGlob = std::make_shared<const std::wstring>(pattern.wc_str(), pattern.length());
  out.matchCase = matchCase;
  return true;
}

// The forgiving form behind select-by-mask: always ignores case; "/" starts a regular
// expression; a glob that does not compile is retried with a closing "]" and then matched as
// literal text.
bool compileMask(const wxString& mask, CompiledName& out) {
  if (mask.empty()) return false;
  const bool isRegex = mask[0] == '/';
  const wxString text = isRegex ? mask.Mid(1) : mask;
  if (text.empty()) return false;
  if (compileName(text, isRegex, false, out)) return true;
  if (isRegex) return false;
  if (mask.Find('[') != wxNOT_FOUND && compileName(mask + "]", false, false, out)) return true;
  wxString literal = mask;
  literal.Replace("\\E", "\\E\\\\E\\Q");
  return compileName("^\\Q" + literal + "\\E$", true, false, out);
}

NameMatcher matcherOf(CompiledName compiled) {
  if (compiled.simpleGlob) {
    return [code = std::move(compiled.code), glob = std::move(compiled.simpleGlob),
            matchCase = compiled.matchCase](const wxString& name) {
      switch (matchSimpleGlob(*glob, name, matchCase)) {
        case Verdict::match:
          return true;
        case Verdict::noMatch:
          return false;
        case Verdict::undecided:
          break;
      }
      return matchWithPcre(code.get(), name) >= 0;
    };
  }
  return [code = std::move(compiled.code)](const wxString& name) {
    return matchWithPcre(code.get(), name) >= 0;
  };
}

}  // namespace

NameMatcher makeNameMatcher(const wxString& pattern, bool isRegex, bool matchCase, bool& ok) {
  CompiledName compiled;
  ok = compileName(pattern, isRegex, matchCase, compiled);
  return ok ? matcherOf(std::move(compiled)) : NameMatcher();
}

NameMatcher makeMaskMatcher(const wxString& mask, bool& ok) {
  CompiledName compiled;
  ok = compileMask(mask, compiled);
  return ok ? matcherOf(std::move(compiled)) : NameMatcher();
}

NameJudge makeMaskJudge(const wxString& mask, bool& ok) {
  CompiledName compiled;
  ok = compileMask(mask, compiled);
  if (!ok) return {};
  return [compiled = std::move(compiled)](const wxString& name) {
    if (compiled.simpleGlob) {
      switch (matchSimpleGlob(*compiled.simpleGlob, name, compiled.matchCase)) {
        case Verdict::match:
          return NameVerdict::match;
        case Verdict::noMatch:
          return NameVerdict::noMatch;
        case Verdict::undecided:
          break;
      }
    }
    return verdictOf(matchWithPcre(compiled.code.get(), name));
  };
}

MaskMatches matchNames(const NameJudge& judge, const std::vector<wxString>& names,
                       const CancelToken& cancel) {
  MaskMatches result;
  if (!judge) return result;
  for (const wxString& name : names) {
    if (!cancel.keepGoing()) return result;
    switch (judge(name)) {
      case NameVerdict::match:
        ++result.count;
        result.matched.insert(name);
        break;
      case NameVerdict::noMatch:
        break;
      case NameVerdict::tooCostly:
        // One name the limits cut off makes the count a guess; the rest would take as long.
        result.tooCostly = true;
        return result;
    }
  }
  result.complete = true;
  return result;
}

}  // namespace tsl
