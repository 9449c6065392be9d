// Two texts through the line diff engine. The first byte picks the context width and whether
// the texts are drawn from a four-letter alphabet (a, b, CR, LF), where equal lines are common
// and the search has real choices; the next two bytes split the rest into the two texts.
// The property is the one a saved diff must have: applied to the first text, the hunks give
// the second, line for line; and the edit script visits every line of both once, in order,
// pairing only equal lines.
#include "compare/line_diff.h"
#include "fuzz_targets.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tsl {

namespace {

// The lines of a text as the engine splits them, with the bytes as written (a CR kept).
std::vector<std::string_view> rawLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string_view compared(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void check(bool condition) {
  if (!condition) std::abort();
}

int number(const std::string& text, std::size_t& pos) {
  check(pos < text.size() && text[pos] >= '0' && text[pos] <= '9');
  int value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    value = value * 10 + (text[pos++] - '0');
  return value;
}

// A small patch: every context and removed line must be the first text's, in place, and the
// counts of every head must be those of its body.
std::vector<std::string> applyHunks(const std::vector<std::string_view>& a,
                                    const std::vector<std::string>& hunks) {
  std::vector<std::string> out;
  std::size_t nextA = 0;  // index of the first line of a not yet copied
  std::size_t h = 0;
  while (h < hunks.size()) {
    const std::string& head = hunks[h++];
    check(head.rfind("@@ -", 0) == 0);
    std::size_t pos = 4;
    const int startA = number(head, pos);
    check(head.compare(pos, 1, ",") == 0);
    ++pos;
    const int countA = number(head, pos);
    check(head.compare(pos, 2, " +") == 0);
    pos += 2;
    const int startB = number(head, pos);
    check(head.compare(pos, 1, ",") == 0);
    ++pos;
    const int countB = number(head, pos);
    check(head.compare(pos, std::string::npos, " @@") == 0);
    const std::size_t first = countA > 0 ? static_cast<std::size_t>(startA - 1) : startA;
    check(first >= nextA && first <= a.size());
    while (nextA < first) out.emplace_back(a[nextA++]);
    check(countB == 0 ? static_cast<std::size_t>(startB) == out.size()
                      : static_cast<std::size_t>(startB) == out.size() + 1);
    int seenA = 0, seenB = 0;
    while (h < hunks.size() && hunks[h].rfind("@@ ", 0) != 0) {
      const std::string& line = hunks[h++];
      check(!line.empty());
      const std::string_view body = std::string_view(line).substr(1);
      if (line[0] == '\\') continue;
      if (line[0] == ' ' || line[0] == '-') {
        check(nextA < a.size() && a[nextA] == body);
        ++nextA, ++seenA;
        if (line[0] == ' ') out.emplace_back(body), ++seenB;
      } else {
        check(line[0] == '+');
        out.emplace_back(body);
        ++seenB;
      }
    }
    check(seenA == countA && seenB == countB);
  }
  while (nextA < a.size()) out.emplace_back(a[nextA++]);
  return out;
}

}  // namespace

int fuzzLineDiff(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int context = data[0] & 7;
  std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  if ((data[0] & 0x80) != 0)
    for (char& c : bytes) c = "ab\r\n"[static_cast<unsigned char>(c) & 3];
  const std::size_t split = ((data[1] << 8) | data[2]) % (bytes.size() + 1);
  const std::string_view a = std::string_view(bytes).substr(0, split);
  const std::string_view b = std::string_view(bytes).substr(split);
  const std::vector<std::string_view> linesA = rawLines(a), linesB = rawLines(b);

  std::int32_t nextA = 0, nextB = 0;
  for (const DiffOp& op : diffScript(a, b)) {
    if (op.kind != '+') check(op.aIndex == nextA++);
    if (op.kind != '-') check(op.bIndex == nextB++);
    if (op.kind == '=') check(compared(linesA[op.aIndex]) == compared(linesB[op.bIndex]));
    check(op.kind == '=' || op.kind == '-' || op.kind == '+');
  }
  check(nextA == static_cast<std::int32_t>(linesA.size()));
  check(nextB == static_cast<std::int32_t>(linesB.size()));

  const std::vector<std::string> hunks = diffLines(a, b, context);
  const std::vector<std::string> patched = applyHunks(linesA, hunks);
  check(patched.size() == linesB.size());
  for (std::size_t i = 0; i < patched.size(); ++i)
    check(compared(patched[i]) == compared(linesB[i]));
  // With nothing to report the texts must split alike.
  if (hunks.empty()) check(linesA.size() == linesB.size());
  return 0;
}

}  // namespace tsl
