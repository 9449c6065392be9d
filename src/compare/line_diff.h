// The line diff engine: two texts, or two files, as the lines of a unified diff.
//
// Lines are never copied out of the texts: each side keeps offsets into its buffer and one
// equivalence number per line, so a 16 MiB file of empty lines costs a few bytes per line
// instead of a string object each. Common leading and trailing lines are walked off before
// anything is indexed, and the middle is compared in linear space (Myers' middle-snake
// search), so memory follows the size of the inputs, never the size of the edit.
//
// Two lines are equal when their bytes are, after one carriage return before the line feed
// is dropped; a text with and without a final line feed splits alike. Output lines carry the
// bytes of the line as they are in the file (a carriage return stays), and a line that ends a
// file without a line feed is followed by the "\ No newline at end of file" marker, so that a
// saved diff applied by patch gives the second file back byte for byte. Two sides whose lines
// are all equal but whose bytes are not (carriage returns, the final line feed, the encoding)
// get a report that says so instead of an empty one. UTF-16 with a byte order mark is compared
// as its text, not as binary.
//
// Every function is reentrant and keeps no state; the comparison job calls them on its worker.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsl {

// Texts or files larger than this are never split into lines.
inline constexpr std::int64_t kLineDiffMaxBytes = 16 * 1024 * 1024;
// A NUL byte in this many leading bytes of either side makes the pair binary.
inline constexpr std::size_t kBinaryProbeBytes = 8192;
inline constexpr int kDiffContextLines = 3;

struct DiffOp {
  char kind;            // '=' in both, '-' only in the first text, '+' only in the second
  std::int32_t aIndex;  // -1 for '+'
  std::int32_t bIndex;  // -1 for '-'
};

// The whole edit script: every line of both texts once, in order.
std::vector<DiffOp> diffScript(std::string_view a, std::string_view b);

// The hunks only (heads and body lines, no file header); empty when the texts are equal.
std::vector<std::string> diffLines(std::string_view a, std::string_view b,
                                   int context = kDiffContextLines);

// The complete report for two contents already read. The sizes are the full sizes of the two
// sides; a truncated text holds only the start of its side. The label names the pair (UTF-8).
std::vector<std::string> diffTexts(std::string_view textA, std::string_view textB,
                                   std::int64_t sizeA, std::int64_t sizeB, bool truncatedA,
                                   bool truncatedB, std::string_view label);

// The complete report for two files. The paths are file-system bytes; only regular files are
// opened, so a FIFO or device handed in by mistake cannot block the worker.
std::vector<std::string> diffFiles(const std::string& pathA, const std::string& pathB,
                                   std::string_view label);
// The same with toolkit strings from the lossless file-name conversions.
std::vector<std::string> diffFiles(const wxString& pathA, const wxString& pathB,
                                   const wxString& name);

// At most the first kBinaryProbeBytes of a regular file; empty when it cannot be read.
std::string readFileHead(const std::string& path);

// The regular file into out, at most kLineDiffMaxBytes of it; false when it cannot be read.
bool readFileCapped(const std::string& path, std::string& out);

}  // namespace tsl
