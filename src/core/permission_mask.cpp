/*
 * Formats permission bits as octal text and parses octal or chmod-style text into three masks:
 * bits to set, to clear and to set conditionally. Symbolic clauses run left to right over one
 * shared accumulator, so a later operator overrides an earlier one on the same bit. One bad clause
 * discards the whole result.
 */
#include "core/permission_mask.h"

#include <fmt/format.h>

#include <string_view>

namespace tsl {

namespace {

constexpr std::uint32_t kAllBits = 07777;
constexpr std::uint32_t kSticky = 01000;

// Bits that each letter stands for, gathered over the classes a clause names; assign holds what
// '=' may clear for them.
struct ClassMasks {
  std::uint32_t read = 0, write = 0, execute = 0, id = 0, assign = 0;
};

void addClass(ClassMasks& m, char who) {
  switch (who) {
    case 'u':
      m.read |= 0400, m.write |= 0200, m.execute |= 0100, m.id |= 04000, m.assign |= 04700;
      break;
    case 'g':
      m.read |= 040, m.write |= 020, m.execute |= 010, m.id |= 02000, m.assign |= 02070;
      break;
    case 'o':
      // Others have no id bit; the sticky bit belongs to their assignment.
      m.read |= 04, m.write |= 02, m.execute |= 01, m.assign |= 01007;
      break;
    default:
      break;
  }
}

bool isWho(char c) { return c == 'u' || c == 'g' || c == 'o' || c == 'a'; }
bool isOperator(char c) { return c == '+' || c == '-' || c == '='; }

std::string_view trimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

struct Accumulators {
  std::uint32_t set = 0, clear = 0, conditional = 0;
};

// The who letters come first and hold for every operator after them, so "u+r-w" sets 0400 and
// clears 0200. On failure acc may already be changed, so the caller must drop it.
bool parseClause(std::string_view clause, Accumulators& acc) {
  std::size_t pos = 0;
  ClassMasks masks;
  bool anyWho = false;
  for (; pos < clause.size() && isWho(clause[pos]); ++pos) {
    anyWho = true;
    if (clause[pos] == 'a') {
      for (char c : {'u', 'g', 'o'}) addClass(masks, c);
    } else {
      addClass(masks, clause[pos]);
    }
  }
  // No who letters means all three classes; no umask is applied.
  if (!anyWho)
    for (char c : {'u', 'g', 'o'}) addClass(masks, c);

  if (pos >= clause.size() || !isOperator(clause[pos])) return false;

  while (pos < clause.size()) {
    const char op = clause[pos++];
    std::uint32_t letters = 0;
    std::uint32_t conditionalX = 0;
    for (; pos < clause.size() && !isOperator(clause[pos]); ++pos) {
      switch (clause[pos]) {
        case 'r':
          letters |= masks.read;
          break;
        case 'w':
          letters |= masks.write;
          break;
        case 'x':
          letters |= masks.execute;
          break;
        case 's':
          letters |= masks.id;
          break;
        case 't':
          // Sticky does not depend on the who letters: "g+t" sets 01000 as well.
          letters |= kSticky;
          break;
        case 'X':
          conditionalX |= masks.execute;
          break;
        default:
          return false;
      }
    }
    std::uint32_t add = 0, remove = 0, cond = 0;
    if (op == '+') {
      add = letters;
      cond = conditionalX;
    } else if (op == '-') {
      remove = letters | conditionalX;  // removing "X" removes the execute bits
    } else {
      add = letters;
      cond = conditionalX;
      remove = masks.assign & ~(letters | cond);
    }
    // A bit ends in at most one mask, the latest operator winning, and plain x beats X within one
    // operator. "a=rX" sets 0444, makes 0111 conditional and clears 07222.
    const std::uint32_t c = cond & ~add;
    acc.set = (acc.set | add) & ~(remove | c);
    acc.conditional = (acc.conditional | c) & ~(remove | add);
    acc.clear = (acc.clear | remove) & ~(cond | add);
  }
  return true;
}

}  // namespace

std::string formatOctalMode(std::uint32_t mode) {
  const std::uint32_t m = mode & kAllBits;
  return (m & 07000) == 0 ? fmt::format("{:03o}", m) : fmt::format("{:o}", m);
}

PermissionSpec parsePermissionSpec(const std::string& input) {
  const std::string_view text = trimBlanks(input);
  if (text.empty()) return PermissionSpec{0, 0, 0, true};

  // Longer digit strings fall through to the clause parser, which rejects them for lack of an
  // operator.
  if (text.size() <= 4 && text.find_first_not_of("01234567") == std::string_view::npos) {
    std::uint32_t v = 0;
    for (char c : text) v = v * 8 + static_cast<std::uint32_t>(c - '0');
    // The octal form decides every bit: "644" sets 0644 and clears 07133.
    return PermissionSpec{v & kAllBits, ~v & kAllBits, 0, true};
  }

  Accumulators acc;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view clause = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // A trailing comma leaves an empty clause and so invalidates the text, as do blanks around an
    // inner comma.
    if (clause.empty() || !parseClause(clause, acc)) return PermissionSpec{};
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return PermissionSpec{acc.set, acc.clear, acc.conditional, true};
}

}  // namespace tsl
