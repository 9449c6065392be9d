#include "compare/line_diff.h"

#include "core/codec.h"
#include "core/text.h"
#include "platform/memory_hint.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace tsl {

namespace {

using Index = std::int32_t;

// One line of a text: where it starts, where its bytes end (before the line feed) and where
// the next line starts.
struct Line {
  std::size_t begin;
  std::size_t end;
  std::size_t next;
};

// The line starting at pos (pos < text.size()).
Line lineAt(std::string_view text, std::size_t pos) {
  const void* lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
  if (lf == nullptr) return {pos, text.size(), text.size()};
  const std::size_t end = static_cast<const char*>(lf) - text.data();
  return {pos, end, end + 1};
}

// The line that ends just before next (next > 0 and next is a line's end).
Line lineBefore(std::string_view text, std::size_t next) {
  const std::size_t end = text[next - 1] == '\n' ? next - 1 : next;
  std::size_t begin = end;
  while (begin > 0 && text[begin - 1] != '\n') {
    const void* lf = memrchr(text.data(), '\n', begin);
    begin = lf == nullptr ? 0 : static_cast<const char*>(lf) - text.data() + 1;
  }
  return {begin, end, next};
}

// What is compared of a line: its bytes without one carriage return before the line feed.
std::string_view content(std::string_view text, const Line& line) {
  std::size_t end = line.end;
  if (end > line.begin && text[end - 1] == '\r') --end;
  return text.substr(line.begin, end - line.begin);
}

bool sameLine(std::string_view a, const Line& la, std::string_view b, const Line& lb) {
  const std::string_view x = content(a, la), y = content(b, lb);
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size()) == 0;
}

std::size_t countLineFeeds(std::string_view text) {
  return std::count(text.begin(), text.end(), '\n');
}

std::size_t commonPrefixBytes(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  constexpr std::size_t kBlock = 4096;
  std::size_t i = 0;
  while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

std::size_t commonSuffixBytes(std::string_view a, std::string_view b, std::size_t limit) {
  constexpr std::size_t kBlock = 4096;
  std::size_t i = 0;
  while (i + kBlock <= limit && std::memcmp(a.data() + a.size() - i - kBlock,
                                            b.data() + b.size() - i - kBlock, kBlock) == 0)
    i += kBlock;
  while (i < limit && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
  return i;
}

// Linear-space search for a shortest edit between two sequences of line numbers (Myers'
// middle snake, divided and conquered). Past a cost that grows with the square root of the
// input the search settles for the furthest diagonal reached, so that two long texts with
// little in common finish in time; the result is then a correct edit that may be longer than
// the shortest one.
class SnakeSearch {
 public:
  SnakeSearch(const std::vector<std::uint32_t>& x, const std::vector<std::uint32_t>& y,
              std::vector<std::uint8_t>& changedX, std::vector<std::uint8_t>& changedY)
      : x_(x.data()), y_(y.data()), cx_(changedX.data()), cy_(changedY.data()) {
    // Left uninitialised: a search writes each diagonal before it reads it, and one with few
    // differences touches only the pages around the middle diagonals.
    const std::size_t diagonals = x.size() + y.size() + 3;
    fdv_.reset(new Index[diagonals]);
    bdv_.reset(new Index[diagonals]);
    fd_ = fdv_.get() + y.size() + 1;
    bd_ = bdv_.get() + y.size() + 1;
    tooExpensive_ = 1;
    for (std::size_t d = diagonals; d != 0; d >>= 2) tooExpensive_ <<= 1;
    tooExpensive_ = std::max(4096, tooExpensive_);
  }

  void compare(Index xoff, Index xlim, Index yoff, Index ylim) {
    while (xoff < xlim && yoff < ylim && x_[xoff] == y_[yoff]) ++xoff, ++yoff;
    while (xlim > xoff && ylim > yoff && x_[xlim - 1] == y_[ylim - 1]) --xlim, --ylim;
    if (xoff == xlim) {
      std::fill(cy_ + yoff, cy_ + ylim, 1);
      return;
    }
    if (yoff == ylim) {
      std::fill(cx_ + xoff, cx_ + xlim, 1);
      return;
    }
    const auto [xmid, ymid] = split(xoff, xlim, yoff, ylim);
    if ((xmid == xoff && ymid == yoff) || (xmid == xlim && ymid == ylim)) {
      // No progress is possible from here: call the whole rest changed.
      std::fill(cx_ + xoff, cx_ + xlim, 1);
      std::fill(cy_ + yoff, cy_ + ylim, 1);
      return;
    }
    compare(xoff, xmid, yoff, ymid);
    compare(xmid, xlim, ymid, ylim);
  }

 private:
  std::pair<Index, Index> split(Index xoff, Index xlim, Index yoff, Index ylim) {
    const Index dmin = xoff - ylim, dmax = xlim - yoff;
    const Index fmid = xoff - yoff, bmid = xlim - ylim;
    Index fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
    const bool odd = ((fmid - bmid) & 1) != 0;
    fd_[fmid] = xoff;
    bd_[bmid] = xlim;
    for (int c = 1;; ++c) {
      if (fmin > dmin)
        fd_[--fmin - 1] = -1;
      else
        ++fmin;
      if (fmax < dmax)
        fd_[++fmax + 1] = -1;
      else
        --fmax;
      for (Index d = fmax; d >= fmin; d -= 2) {
        const Index lo = fd_[d - 1], hi = fd_[d + 1];
        Index x = lo >= hi ? lo + 1 : hi;
        Index y = x - d;
        while (x < xlim && y < ylim && x_[x] == y_[y]) ++x, ++y;
        fd_[d] = x;
        if (odd && bmin <= d && d <= bmax && bd_[d] <= x) return {x, y};
      }
      if (bmin > dmin)
        bd_[--bmin - 1] = INT_MAX;
      else
        ++bmin;
      if (bmax < dmax)
        bd_[++bmax + 1] = INT_MAX;
      else
        --bmax;
      for (Index d = bmax; d >= bmin; d -= 2) {
        const Index lo = bd_[d - 1], hi = bd_[d + 1];
        Index x = lo < hi ? lo : hi - 1;
        Index y = x - d;
        while (x > xoff && y > yoff && x_[x - 1] == y_[y - 1]) --x, --y;
        bd_[d] = x;
        if (!odd && fmin <= d && d <= fmax && x <= fd_[d]) return {x, y};
      }
      if (c >= tooExpensive_) {
        std::int64_t fxybest = -1, fxbest = 0;
        for (Index d = fmax; d >= fmin; d -= 2) {
          Index x = std::min(fd_[d], xlim), y = x - d;
          if (ylim < y) x = ylim + d, y = ylim;
          if (fxybest < std::int64_t{x} + y) fxybest = std::int64_t{x} + y, fxbest = x;
        }
        std::int64_t bxybest = INT64_MAX, bxbest = 0;
        for (Index d = bmax; d >= bmin; d -= 2) {
          Index x = std::max(xoff, bd_[d]), y = x - d;
          if (y < yoff) x = yoff + d, y = yoff;
          if (std::int64_t{x} + y < bxybest) bxybest = std::int64_t{x} + y, bxbest = x;
        }
        if (std::int64_t{xlim} + ylim - bxybest < fxybest - (std::int64_t{xoff} + yoff))
          return {static_cast<Index>(fxbest), static_cast<Index>(fxybest - fxbest)};
        return {static_cast<Index>(bxbest), static_cast<Index>(bxybest - bxbest)};
      }
    }
  }

  const std::uint32_t* x_;
  const std::uint32_t* y_;
  std::uint8_t* cx_;
  std::uint8_t* cy_;
  std::unique_ptr<Index[]> fdv_, bdv_;
  Index* fd_;
  Index* bd_;
  int tooExpensive_;
};

std::uint64_t lineHash(std::string_view line) { return std::hash<std::string_view>{}(line); }

// Runs the work of the two sides, side by side when they are large enough to pay for a thread:
// reading and indexing a side is a pass over its bytes that owes nothing to the other side.
template <typename SideA, typename SideB>
void bothSides(std::size_t bytes, SideA&& sideA, SideB&& sideB) {
  constexpr std::size_t kParallelBytes = 1 << 20;
  if (bytes >= kParallelBytes) {
    std::thread other;
    try {
      other = std::thread(std::forward<SideB>(sideB));
    } catch (const std::system_error&) {
      sideA();
      sideB();
      return;
    }
    sideA();
    other.join();
    return;
  }
  sideA();
  sideB();
}

// Gives every distinct line of the two middles one number, so that the search compares
// numbers. A slot holds half a hash and a number, never a copy of a line; the table is probed
// a few lines ahead of its use, as its slots are scattered over more memory than the caches
// hold.
class LineNumbering {
 public:
  explicit LineNumbering(std::size_t lines) {
    std::size_t capacity = 16;
    while (capacity < lines + lines / 2) capacity <<= 1;
    slots_.reserve(capacity);
    prepareForFilling(slots_.data(), capacity * sizeof(Slot));
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    distinct_.reserve(lines);
    prepareForFilling(distinct_.data(), lines * sizeof(std::string_view));
  }

  void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

  std::uint32_t number(std::uint64_t hash, std::string_view line) {
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.id == 0) {
        distinct_.push_back(line);
        slot = {tag, static_cast<std::uint32_t>(distinct_.size())};
        return slot.id - 1;
      }
      if (slot.tag == tag && distinct_[slot.id - 1] == line) return slot.id - 1;
    }
  }

  std::size_t count() const { return distinct_.size(); }

 private:
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t id = 0;  // number + 1; 0 is a free slot
  };
  std::vector<Slot> slots_;
  std::vector<std::string_view> distinct_;
  std::size_t mask_;
};

// The middle lines of one side, between the bytes from and to: where each starts, and the
// hash of what is compared of it.
void indexMiddle(std::string_view text, std::size_t from, std::size_t to,
                 std::vector<std::uint32_t>& starts, std::vector<std::uint64_t>& hashes) {
  // Reserved for lines of a usual length, not counted first: a pass over the whole text just
  // to count its lines cost as much as the hashing.
  const std::size_t lines = (to - from) / 32 + 1;
  starts.reserve(lines);
  hashes.reserve(lines);
  prepareForFilling(starts.data(), lines * sizeof(std::uint32_t));
  prepareForFilling(hashes.data(), lines * sizeof(std::uint64_t));
  for (std::size_t pos = from; pos < to;) {
    const Line line = lineAt(text, pos);
    starts.push_back(static_cast<std::uint32_t>(pos));
    hashes.push_back(lineHash(content(text, line)));
    pos = line.next;
  }
}

// Numbers the middle lines of one side in order.
std::vector<std::uint32_t> numberLines(std::string_view text, std::size_t to,
                                       const std::vector<std::uint32_t>& starts,
                                       const std::vector<std::uint64_t>& hashes,
                                       LineNumbering& numbering) {
  constexpr std::size_t kAhead = 8;
  const std::size_t n = starts.size();
  std::vector<std::uint32_t> ids(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) numbering.prefetch(hashes[i + kAhead]);
    const std::size_t next = i + 1 < n ? starts[i + 1] : to;
    const std::size_t end = text[next - 1] == '\n' ? next - 1 : next;
    ids[i] = numbering.number(hashes[i], content(text, {starts[i], end, next}));
  }
  return ids;
}

// Two texts compared: the common head and tail by count, the middle as an edit script whose
// indices are those of the whole texts, and where each side's middle lines start.
struct Comparison {
  Index head = 0;
  Index tail = 0;
  std::size_t headEndA = 0, headEndB = 0;  // byte where the middle starts
  std::size_t tailStartA = 0, tailStartB = 0;
  std::vector<std::uint32_t> startsA, startsB;
  std::vector<DiffOp> middle;
  Index linesA() const { return head + static_cast<Index>(startsA.size()) + tail; }
  Index linesB() const { return head + static_cast<Index>(startsB.size()) + tail; }
};

Comparison compareTexts(std::string_view a, std::string_view b) {
  Comparison cmp;
  // Identical bytes give identical lines up to the last line feed before the first difference.
  std::size_t same = commonPrefixBytes(a, b);
  while (same > 0 && a[same - 1] != '\n') --same;
  std::size_t pa = same, pb = same;
  Index head = static_cast<Index>(countLineFeeds(a.substr(0, same)));
  while (pa < a.size() && pb < b.size()) {
    const Line la = lineAt(a, pa), lb = lineAt(b, pb);
    if (!sameLine(a, la, b, lb)) break;
    pa = la.next, pb = lb.next, ++head;
  }

  std::size_t ea = a.size(), eb = b.size();
  Index tail = 0;
  const std::size_t sameTail = commonSuffixBytes(a, b, std::min(a.size() - pa, b.size() - pb));
  if (sameTail > 0) {
    // Only lines starting inside the shared tail, after one of its line feeds, are whole on
    // both sides.
    const std::string_view shared = a.substr(a.size() - sameTail);
    const std::size_t lf = shared.find('\n');
    if (lf != std::string_view::npos && lf + 1 < shared.size()) {
      const std::string_view whole = shared.substr(lf + 1);
      tail = static_cast<Index>(countLineFeeds(whole) + (whole.back() == '\n' ? 0 : 1));
      ea = a.size() - whole.size();
      eb = b.size() - whole.size();
    }
  }
  while (ea > pa && eb > pb) {
    const Line la = lineBefore(a, ea), lb = lineBefore(b, eb);
    if (!sameLine(a, la, b, lb)) break;
    ea = la.begin, eb = lb.begin, ++tail;
  }

  cmp.head = head;
  cmp.tail = tail;
  cmp.headEndA = pa, cmp.headEndB = pb;
  cmp.tailStartA = ea, cmp.tailStartB = eb;
  std::vector<std::uint64_t> hashesA, hashesB;
  bothSides((ea - pa) + (eb - pb), [&] { indexMiddle(a, pa, ea, cmp.startsA, hashesA); },
            [&] { indexMiddle(b, pb, eb, cmp.startsB, hashesB); });
  const Index n = static_cast<Index>(cmp.startsA.size());
  const Index m = static_cast<Index>(cmp.startsB.size());
  if (n == 0 && m == 0) return cmp;

  LineNumbering numbering(static_cast<std::size_t>(n) + m);
  std::vector<std::uint32_t> idsA = numberLines(a, ea, cmp.startsA, hashesA, numbering);
  std::vector<std::uint64_t>().swap(hashesA);
  std::vector<std::uint32_t> idsB = numberLines(b, eb, cmp.startsB, hashesB, numbering);
  std::vector<std::uint64_t>().swap(hashesB);

  // A line that has no equal on the other side is changed whatever the search finds; leaving
  // such lines out keeps the search short when two texts have little in common, and does not
  // change the longest common sequence.
  std::vector<std::uint8_t> inA(numbering.count()), inB(numbering.count());
  for (const std::uint32_t id : idsA) inA[id] = 1;
  for (const std::uint32_t id : idsB) inB[id] = 1;
  std::vector<std::uint8_t> changedA(n, 1), changedB(m, 1);
  std::vector<Index> keptA, keptB;
  std::vector<std::uint32_t> x, y;
  keptA.reserve(n), keptB.reserve(m), x.reserve(n), y.reserve(m);
  for (Index i = 0; i < n; ++i)
    if (inB[idsA[i]]) keptA.push_back(i), x.push_back(idsA[i]);
  for (Index j = 0; j < m; ++j)
    if (inA[idsB[j]]) keptB.push_back(j), y.push_back(idsB[j]);
  {
    std::vector<std::uint32_t>().swap(idsA);
    std::vector<std::uint32_t>().swap(idsB);
    std::vector<std::uint8_t> cx(x.size()), cy(y.size());
    if (!x.empty() || !y.empty()) {
      SnakeSearch search(x, y, cx, cy);
      search.compare(0, static_cast<Index>(x.size()), 0, static_cast<Index>(y.size()));
    }
    for (std::size_t k = 0; k < x.size(); ++k) changedA[keptA[k]] = cx[k];
    for (std::size_t k = 0; k < y.size(); ++k) changedB[keptB[k]] = cy[k];
  }

  // Between two kept pairs the removed lines come first, then the added ones.
  cmp.middle.reserve(static_cast<std::size_t>(n) + m);
  prepareForFilling(cmp.middle.data(), cmp.middle.capacity() * sizeof(DiffOp));
  Index i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && changedA[i])
      cmp.middle.push_back({'-', head + i++, -1});
    else if (j < m && changedB[j])
      cmp.middle.push_back({'+', -1, head + j++});
    else
      cmp.middle.push_back({'=', head + i++, head + j++});
  }
  return cmp;
}

// Reads lines of one side by their index in the whole text, for the hunks: the middle through
// its starts, the few context lines of the head and tail found by walking from the middle.
class SideLines {
 public:
  SideLines(std::string_view text, const Comparison& cmp, bool first, int context)
      : text_(text),
        head_(cmp.head),
        starts_(first ? cmp.startsA : cmp.startsB),
        lines_(first ? cmp.linesA() : cmp.linesB()) {
    std::size_t pos = first ? cmp.headEndA : cmp.headEndB;
    for (int k = 0; k < context && pos > 0; ++k) {
      pos = lineBefore(text, pos).begin;
      before_.insert(before_.begin(), pos);
    }
    pos = first ? cmp.tailStartA : cmp.tailStartB;
    for (int k = 0; k < context && pos < text.size(); ++k) {
      after_.push_back(pos);
      pos = lineAt(text, pos).next;
    }
  }

  // The line's bytes as written in the file, without the line feed.
  std::string_view line(Index index) const {
    std::size_t start;
    const Index middle = static_cast<Index>(starts_.size());
    if (index < head_)
      start = before_[before_.size() - (head_ - index)];
    else if (index < head_ + middle)
      start = starts_[index - head_];
    else
      start = after_[index - head_ - middle];
    const Line l = lineAt(text_, start);
    return text_.substr(l.begin, l.end - l.begin);
  }

  // The last line of a text that does not end with a line feed.
  bool lacksLineFeed(Index index) const {
    return index == lines_ - 1 && !text_.empty() && text_.back() != '\n';
  }

 private:
  std::string_view text_;
  Index head_;
  const std::vector<std::uint32_t>& starts_;
  Index lines_;
  std::vector<std::size_t> before_, after_;
};

std::vector<std::string> hunks(std::string_view a, std::string_view b, const Comparison& cmp,
                               int context) {
  std::vector<std::string> out;
  const Index head = cmp.head;
  const Index middle = static_cast<Index>(cmp.middle.size());
  const Index length = head + middle + cmp.tail;
  const Index middleA = static_cast<Index>(cmp.startsA.size());
  const Index middleB = static_cast<Index>(cmp.startsB.size());
  std::vector<Index> changes;
  for (Index k = 0; k < middle; ++k)
    if (cmp.middle[k].kind != '=') changes.push_back(head + k);
  if (changes.empty()) return out;
  context = std::max(context, 0);

  // The entry at script index i, and how many lines of each side come before it.
  const auto entry = [&](Index i) -> DiffOp {
    if (i < head) return {'=', i, i};
    if (i < head + middle) return cmp.middle[i - head];
    const Index n = i - head - middle;
    return {'=', head + middleA + n, head + middleB + n};
  };
  std::vector<Index> beforeA(middle + 1), beforeB(middle + 1);
  for (Index k = 0; k < middle; ++k) {
    beforeA[k + 1] = beforeA[k] + (cmp.middle[k].kind != '+');
    beforeB[k + 1] = beforeB[k] + (cmp.middle[k].kind != '-');
  }
  const auto linesBefore = [&](Index i, const std::vector<Index>& inMiddle, Index sideMiddle) {
    if (i <= head) return i;
    if (i <= head + middle) return head + inMiddle[i - head];
    return head + sideMiddle + (i - head - middle);
  };

  const SideLines linesA(a, cmp, true, context), linesB(b, cmp, false, context);
  std::size_t c = 0;
  while (c < changes.size()) {
    const Index first = changes[c];
    Index last = first;
    while (c + 1 < changes.size() && changes[c + 1] - last - 1 <= 2 * context) last = changes[++c];
    ++c;
    const Index start = std::max(first - context, 0);
    const Index end = std::min(last + context + 1, length);
    const Index countA = linesBefore(end, beforeA, middleA) - linesBefore(start, beforeA, middleA);
    const Index countB = linesBefore(end, beforeB, middleB) - linesBefore(start, beforeB, middleB);
    const Index startA = linesBefore(start, beforeA, middleA) + (countA > 0 ? 1 : 0);
    const Index startB = linesBefore(start, beforeB, middleB) + (countB > 0 ? 1 : 0);
    out.push_back(fmt::format("@@ -{},{} +{},{} @@", startA, countA, startB, countB));
    for (Index i = start; i < end; ++i) {
      const DiffOp op = entry(i);
      const bool added = op.kind == '+';
      const SideLines& side = added ? linesB : linesA;
      const Index index = added ? op.bIndex : op.aIndex;
      const std::string_view text = side.line(index);
      std::string& line = out.emplace_back();
      line.reserve(text.size() + 1);
      line.push_back(op.kind == '=' ? ' ' : op.kind);
      line.append(text);
      if (side.lacksLineFeed(index)) out.emplace_back("\\ No newline at end of file");
    }
  }
  return out;
}

std::vector<std::string> report(std::string_view label, std::vector<std::string> hunkLines) {
  std::vector<std::string> out;
  if (hunkLines.empty()) return out;
  out.reserve(hunkLines.size() + 3);
  out.push_back(fmt::format("diff --git a/{} b/{}", label, label));
  out.push_back(fmt::format("--- a/{}", label));
  out.push_back(fmt::format("+++ b/{}", label));
  std::move(hunkLines.begin(), hunkLines.end(), std::back_inserter(out));
  return out;
}

std::vector<std::string> message(std::string_view label, bool binary) {
  std::vector<std::string> out;
  out.push_back(fmt::format("diff --git a/{} b/{}", label, label));
  out.push_back(binary ? fmt::format("Binary file {} differs", label)
                       : fmt::format("File {} differs (too large to diff)", label));
  return out;
}

bool hasNul(std::string_view bytes) {
  return bytes.substr(0, kBinaryProbeBytes).find('\0') != std::string_view::npos;
}

// UTF-16 with a byte order mark is text, whatever zero bytes its characters hold: the viewer
// and the editor read it so. FF FE 00 00 starts UTF-32, which stays binary.
bool hasUtf16Mark(std::string_view bytes) {
  if (bytes.size() < 2) return false;
  const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
  if (b0 == 0xFE && b1 == 0xFF) return true;
  return b0 == 0xFF && b1 == 0xFE && !(bytes.size() >= 4 && bytes[2] == 0 && bytes[3] == 0);
}

bool looksBinary(std::string_view bytes) { return !hasUtf16Mark(bytes) && hasNul(bytes); }

// The text of a side as its lines are compared: UTF-16 with a mark as UTF-8, anything else as
// it is. Returns the side's bytes, or the decoded copy kept in storage.
std::string_view comparedText(std::string_view bytes, std::string& storage) {
  if (!hasUtf16Mark(bytes) || !decodeIfUtf16(bytes, storage)) return bytes;
  return storage;
}

// The encoding a side was compared in, named for the report. A side that is not UTF-16 with a
// mark was compared as it is and matched a decoded UTF-16 side, so it is UTF-8.
const char* encodingName(std::string_view raw, std::string_view compared) {
  if (compared.data() == raw.data()) return "UTF-8";
  return static_cast<unsigned char>(raw[0]) == 0xFE ? "UTF-16 BE" : "UTF-16 LE";
}

std::size_t countCrLf(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
       at = text.find("\r\n", at + 2))
    ++count;
  return count;
}

// Two sides whose lines are all equal can still differ in their bytes: in the encoding, in a
// carriage return before the line feeds, or in the line feed at the very end. An empty report
// would say "no differences", so these say how they differ, as diff does with its "No newline
// at end of file".
std::vector<std::string> lineEndReport(std::string_view label, std::string_view rawA,
                                       std::string_view rawB, std::string_view textA,
                                       std::string_view textB) {
  if (rawA == rawB) return {};
  std::vector<std::string> out;
  out.push_back(fmt::format("diff --git a/{} b/{}", label, label));
  if (textA == textB) {
    out.push_back(fmt::format("File {} differs only in its encoding: {} in a/{}, {} in b/{}", label,
                              encodingName(rawA, textA), label, encodingName(rawB, textB), label));
    return out;
  }
  const bool feedA = !textA.empty() && textA.back() == '\n';
  const bool feedB = !textB.empty() && textB.back() == '\n';
  if (feedA != feedB)
    out.push_back(fmt::format("File {} differs at its end: {}/{} has no newline at end of file",
                              label, feedA ? 'b' : 'a', label));
  const std::size_t crA = countCrLf(textA), crB = countCrLf(textB);
  if (crA != crB || out.size() == 1)
    out.push_back(fmt::format("File {} differs in its line ends: {} CR LF in a/{}, {} in b/{}",
                              label, crA, label, crB, label));
  return out;
}

// The report of two whole texts read from their sides.
std::vector<std::string> textReport(std::string_view label, std::string_view rawA,
                                    std::string_view rawB) {
  std::string storageA, storageB;
  const std::string_view textA = comparedText(rawA, storageA);
  const std::string_view textB = comparedText(rawB, storageB);
  std::vector<std::string> out = report(label, diffLines(textA, textB, kDiffContextLines));
  if (out.empty()) out = lineEndReport(label, rawA, rawB, textA, textB);
  return out;
}

// A regular file opened for reading; anything else (FIFO, device, socket, folder) is refused
// before a read could block.
class ReadFile {
 public:
  explicit ReadFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) size_ = st.st_size;
  }
  ~ReadFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  std::int64_t size() const { return size_; }

  // Up to count bytes, fewer only at the end of the file; -1 on an error.
  std::int64_t read(char* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got = ::read(fd_, buffer + done, count - done);
      if (got < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
  }

 private:
  int fd_;
  std::int64_t size_ = -1;
};

// The size of a regular file, or -1 when it is unknown.
std::int64_t fileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

enum class Bytes { same, different, unreadable };

// Compares two files a chunk at a time, without holding either whole. A file that cannot be
// read is not the same as the other: calling it equal would hide a pair nobody compared.
Bytes compareBytes(const std::string& pathA, const std::string& pathB) {
  ReadFile a(pathA), b(pathB);
  if (!a.isOpen() || !b.isOpen()) return Bytes::unreadable;
  constexpr std::size_t kChunk = 65536;
  std::vector<char> bufA(kChunk), bufB(kChunk);
  for (;;) {
    const std::int64_t gotA = a.read(bufA.data(), kChunk);
    const std::int64_t gotB = b.read(bufB.data(), kChunk);
    if (gotA < 0 || gotB < 0) return Bytes::unreadable;
    if (gotA != gotB) return Bytes::different;
    if (gotA == 0) return Bytes::same;
    if (std::memcmp(bufA.data(), bufB.data(), static_cast<std::size_t>(gotA)) != 0)
      return Bytes::different;
  }
}

std::vector<std::string> unreadable(std::string_view label) {
  return {fmt::format("diff --git a/{} b/{}", label, label),
          fmt::format("File {} differs (unreadable)", label)};
}

}  // namespace

std::vector<DiffOp> diffScript(std::string_view a, std::string_view b) {
  const Comparison cmp = compareTexts(a, b);
  std::vector<DiffOp> script;
  script.reserve(static_cast<std::size_t>(cmp.head) + cmp.middle.size() + cmp.tail);
  for (Index i = 0; i < cmp.head; ++i) script.push_back({'=', i, i});
  script.insert(script.end(), cmp.middle.begin(), cmp.middle.end());
  const Index tailA = cmp.linesA() - cmp.tail, tailB = cmp.linesB() - cmp.tail;
  for (Index n = 0; n < cmp.tail; ++n) script.push_back({'=', tailA + n, tailB + n});
  return script;
}

std::vector<std::string> diffLines(std::string_view a, std::string_view b, int context) {
  return hunks(a, b, compareTexts(a, b), context);
}

std::vector<std::string> diffTexts(std::string_view textA, std::string_view textB,
                                   std::int64_t sizeA, std::int64_t sizeB, bool truncatedA,
                                   bool truncatedB, std::string_view label) {
  const bool binary = looksBinary(textA) || looksBinary(textB);
  if (truncatedA || truncatedB || sizeA > kLineDiffMaxBytes || sizeB > kLineDiffMaxBytes ||
      binary) {
    if (sizeA == sizeB && textA == textB) return {};
    return message(label, binary);
  }
  return textReport(label, textA, textB);
}

namespace {

// A file's bytes in a buffer that is never zeroed first: filling 32 MiB with zeros before the
// read writes over them cost as much processor time as the line diff itself. Its pages, and
// those of the large tables the comparison fills, are backed at once (prepareForFilling): one
// page fault per 4 KiB of fresh memory cost more than reading and comparing the two texts on
// a virtual machine.
struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

bool readFileBytes(const std::string& path, FileBytes& out) {
  out = {};
  ReadFile file(path);
  if (!file.isOpen() || file.size() < 0) return false;
  const auto capacity = static_cast<std::size_t>(std::min(file.size(), kLineDiffMaxBytes));
  if (capacity == 0) return true;
  out.data = std::make_unique_for_overwrite<char[]>(capacity);
  prepareForFilling(out.data.get(), capacity);
  const std::int64_t got = file.read(out.data.get(), capacity);
  if (got < 0) {
    out = {};
    return false;
  }
  out.size = static_cast<std::size_t>(got);
  return true;
}

}  // namespace

std::vector<std::string> diffFiles(const std::string& pathA, const std::string& pathB,
                                   std::string_view label) {
  std::int64_t sizeA = fileSize(pathA), sizeB = fileSize(pathB);
  if (sizeA < 0 || sizeB < 0) sizeA = sizeB = 0;
  const bool binary = looksBinary(readFileHead(pathA)) || looksBinary(readFileHead(pathB));
  if (sizeA > kLineDiffMaxBytes || sizeB > kLineDiffMaxBytes || binary) {
    if (sizeA != sizeB) return message(label, binary);
    switch (compareBytes(pathA, pathB)) {
      case Bytes::same:
        return {};
      case Bytes::different:
        return message(label, binary);
      case Bytes::unreadable:
        break;
    }
    return unreadable(label);
  }
  FileBytes textA, textB;
  bool readA = false, readB = false;
  bothSides(
      static_cast<std::size_t>(sizeA + sizeB), [&] { readA = readFileBytes(pathA, textA); },
      [&] { readB = readFileBytes(pathB, textB); });
  if (!readA || !readB) return unreadable(label);
  return textReport(label, textA.view(), textB.view());
}

std::vector<std::string> diffFiles(const wxString& pathA, const wxString& pathB,
                                   const wxString& name) {
  return diffFiles(toFileName(pathA), toFileName(pathB), toUtf8(name));
}

std::string readFileHead(const std::string& path) {
  ReadFile file(path);
  if (!file.isOpen()) return {};
  std::string head(kBinaryProbeBytes, '\0');
  const std::int64_t got = file.read(head.data(), head.size());
  head.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
  return head;
}

bool readFileCapped(const std::string& path, std::string& out) {
  out.clear();
  ReadFile file(path);
  if (!file.isOpen() || file.size() < 0) return false;
  out.resize(static_cast<std::size_t>(std::min(file.size(), kLineDiffMaxBytes)));
  if (out.empty()) return true;
  const std::int64_t got = file.read(out.data(), out.size());
  if (got < 0) {
    out.clear();
    return false;
  }
  out.resize(static_cast<std::size_t>(got));
  return true;
}

}  // namespace tsl
