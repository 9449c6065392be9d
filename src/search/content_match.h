// The text tests of a search's contents: one pattern compiled once for the whole walk and
// tried on whole mapped files, or fed the pieces of an archive member as they stream out.
//
// The answers are those of the viewers' text search: a plain text is found in the raw bytes
// with only A to Z folded when case is ignored; a regular expression is tried on one line at
// a time (the bytes between two line feeds), each line cut to its first kMaxLineBytes.
#pragma once

#include "core/cancel_token.h"
#include "model/regex.h"
#include "search/search_criteria.h"

#include <cstdint>
#include <string>

namespace tsl {

class ContentPattern {
 public:
  // The longest part of a line a regular expression sees.
  static constexpr std::int64_t kMaxLineBytes = 4 * 1024 * 1024;

  // An empty text, or a regular expression that does not compile, finds nothing.
  explicit ContentPattern(const SearchForm::Pattern& pattern);

  bool isRegex() const { return regex_; }
  // Bytes of a plain needle; 0 for a regular expression.
  std::int64_t needleLength() const { return static_cast<std::int64_t>(needle_.size()); }

  // Whether the text occurs in the bytes. cancel is asked between lines and between large
  // stretches of bytes; a cancelled search answers false.
  bool find(const char* bytes, std::int64_t length, const CancelToken& cancel) const;

  // A regular expression on one line (no line feed inside), which is cut to kMaxLineBytes.
  bool findInLine(const char* line, std::int64_t length) const;

 private:
  bool findPlain(const char* bytes, std::int64_t length, const CancelToken& cancel) const;
  bool findPlainIn(const unsigned char* text, std::size_t span) const;
  bool equalsAt(const unsigned char* at) const;

  bool regex_ = false;
  bool usable_ = false;
  bool ignoreCase_ = false;
  std::string needle_;  // folded to lower case when case is ignored
  // Two needle positions whose bytes are rare in text: the scan looks at those two bytes of
  // every candidate place, many places at once, before it compares the whole needle. A
  // letter's byte is compared with its 0x20 bit set when case is ignored, so both of its
  // forms (and a few other bytes, which the full comparison turns away) pass.
  std::size_t rareFirst_ = 0;
  std::size_t rareSecond_ = 0;
  unsigned char firstMask_ = 0;
  unsigned char secondMask_ = 0;
  mutable Regex compiled_;
};

// One pattern fed the pieces of a stream (an archive member): the answer is the one the whole
// stream would give, while only what can still be part of a match is kept between pieces.
// A plain text keeps its length less one byte; a regular expression keeps the unfinished
// line, and only up to the part the line window still shows it, so no byte is searched twice.
class StreamTextMatcher {
 public:
  explicit StreamTextMatcher(const ContentPattern& pattern) : pattern_(pattern) {}

  // True once the text was found in what was fed since the last reset.
  bool feed(const char* bytes, std::size_t length, const CancelToken& cancel);
  // The stream ended: an unfinished last line is searched now.
  bool finish();
  bool matched() const { return matched_; }
  // Starts a new stream (no match spans two members).
  void reset();

  // Bytes handed to the engine so far, over every stream; for tests of the carry.
  std::int64_t bytesSearched() const { return searched_; }
  std::size_t carried() const { return carry_.size(); }

 private:
  void searchLine(const char* line, std::int64_t length);

  const ContentPattern& pattern_;
  std::string carry_;
  // The current line has shown the engine all it may; the rest of it up to the next line
  // feed is skipped.
  bool lineExhausted_ = false;
  bool matched_ = false;
  std::int64_t searched_ = 0;
};

}  // namespace tsl
