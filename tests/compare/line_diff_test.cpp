/*
 * Tests the line diff engine at each of its levels: diffScript gives the raw edit, diffLines the
 * hunks, diffTexts the whole report for two texts in memory, and diffFiles the same for files.
 * Small cases spell out the expected lines, while larger ones are checked against the diff and
 * patch programs, with helpers that reduce both reports to comparable parts. The other cases cover
 * pairs that get a one-line answer instead of hunks: binary, too large, unreadable, or differing
 * only in line ends or encoding.
 */
#include "compare/line_diff.h"

#include "core/text.h"

#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tsl {
namespace {

using Lines = std::vector<std::string>;

std::string numbered(int count, const char* stem = "line ") {
  std::string text;
  for (int i = 1; i <= count; ++i) text += stem + std::to_string(i) + "\n";
  return text;
}

// Content lines in a report start with a space, '-' or '+', so text that itself begins with "@@ "
// is not taken for a heading.
Lines hunkHeads(const Lines& lines) {
  Lines heads;
  for (const std::string& line : lines)
    if (line.rfind("@@ ", 0) == 0) heads.push_back(line);
  return heads;
}

// The removed and added lines, sorted: two minimal diffs may place them differently, never
// change which they are.
Lines changedLines(const Lines& lines) {
  Lines changed;
  for (const std::string& line : lines) {
    // Leaves out the two file headings, which name different paths in the two reports. A removed
    // line that begins with "-- " would look the same, so texts compared this way must not contain
    // one.
    if (line.rfind("--- ", 0) == 0 || line.rfind("+++ ", 0) == 0) continue;
    if (!line.empty() && (line[0] == '-' || line[0] == '+')) changed.push_back(line);
  }
  std::sort(changed.begin(), changed.end());
  return changed;
}

std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

Lines splitOutput(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    // Without a further line feed the length is far too large, and substr cuts it at the end of
    // the text. A final line feed adds no empty line: "a\n" gives one entry.
    lines.push_back(text.substr(start, lf - start));
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return lines;
}

bool have(const char* tool) {
  // The shell's command -v exits with 0 only when it finds the tool.
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Keeps spaces and the like away from the shell. The path itself must not contain a single quote,
// which would end the quoting.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

TEST(LineDiff, WritesTheHunksOfTheUsualShapes) {
  const std::string twenty = numbered(20);
  std::string changed10 = twenty;
  changed10.replace(changed10.find("line 10\n"), 8, "LINE 10\n");
  EXPECT_EQ(diffLines(twenty, changed10),
            (Lines{"@@ -7,7 +7,7 @@", " line 7", " line 8", " line 9", "-line 10", "+LINE 10",
                   " line 11", " line 12", " line 13"}));
  // An empty side is written as 0,0, and a count of one is written out as 1,1 further down.
  EXPECT_EQ(diffLines("", "x\ny\n"), (Lines{"@@ -0,0 +1,2 @@", "+x", "+y"}));
  EXPECT_EQ(diffLines("x\ny\n", ""), (Lines{"@@ -1,2 +0,0 @@", "-x", "-y"}));
  EXPECT_EQ(diffLines("a\n", "b\n"), (Lines{"@@ -1,1 +1,1 @@", "-a", "+b"}));
  // A change in the first line has nothing before it, so the hunk holds 1 + 3 lines instead of 7.
  EXPECT_EQ(diffLines("a\nb\nc\nd\ne\n", "A\nb\nc\nd\ne\n"),
            (Lines{"@@ -1,4 +1,4 @@", "-a", "+A", " b", " c", " d"}));
  // Six equal lines between two changes share a hunk; seven part them.
  const auto withChanges = [](int gap) {
    std::string text = "x\n";
    for (int i = 0; i < gap; ++i) text += "same\n";
    return text + "y\n";
  };
  const auto changedBoth = [](int gap) {
    std::string text = "X\n";
    for (int i = 0; i < gap; ++i) text += "same\n";
    return text + "Y\n";
  };
  EXPECT_EQ(hunkHeads(diffLines(withChanges(6), changedBoth(6))), (Lines{"@@ -1,8 +1,8 @@"}));
  EXPECT_EQ(hunkHeads(diffLines(withChanges(7), changedBoth(7))),
            (Lines{"@@ -1,4 +1,4 @@", "@@ -6,4 +6,4 @@"}));
}

// Line ends are not compared as content: CR LF against LF, or a missing last line feed, give
// no hunks. The report still says how the two differ, never nothing (which reads as "no
// differences").
TEST(LineDiff, LineEndsAloneGiveNoHunksButAreReported) {
  EXPECT_TRUE(diffLines("a\r\nb\r\n", "a\nb\n").empty());
  EXPECT_TRUE(diffLines("a\nb", "a\nb\n").empty());
  const std::string head = "diff --git a/f b/f";
  const struct {
    const char* a;
    const char* b;
    Lines says;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n", {head, "File f differs in its line ends: 2 CR LF in a/f, 0 in b/f"}},
      {"a\nb\r\n", "a\nb\n", {head, "File f differs in its line ends: 1 CR LF in a/f, 0 in b/f"}},
      {"a\nb", "a\nb\n", {head, "File f differs at its end: a/f has no newline at end of file"}},
      {"a\nb\n", "a\nb", {head, "File f differs at its end: b/f has no newline at end of file"}},
      {"a\r\nb\r\n",
       "a\nb",
       {head, "File f differs at its end: b/f has no newline at end of file",
        "File f differs in its line ends: 2 CR LF in a/f, 0 in b/f"}},
      {"a\nb\n", "a\nb\n", {}},
      {"", "", {}},
  };
  // Where both notices apply, the one about the end of the file comes first. Pairs that are really
  // equal give an empty report, without even the heading.
  for (const auto& c : cases) {
    const std::string a = c.a, b = c.b;
    EXPECT_EQ(diffTexts(a, b, static_cast<std::int64_t>(a.size()),
                        static_cast<std::int64_t>(b.size()), false, false, "f"),
              c.says)
        << a << " | " << b;
  }
  // The files say the same.
  test::TempDir dir;
  const std::string crlf = dir.writeFile("crlf", "one\r\ntwo\r\n");
  const std::string lf = dir.writeFile("lf", "one\ntwo");
  EXPECT_EQ(diffFiles(crlf, lf, "f"),
            (Lines{head, "File f differs at its end: b/f has no newline at end of file",
                   "File f differs in its line ends: 2 CR LF in a/f, 0 in b/f"}));
  // A carriage return elsewhere stays in the line; a lone one at the end is an empty line.
  EXPECT_FALSE(diffLines("a\rb\n", "ab\n").empty());
  // Two steps mean that both lines matched. Had the lone carriage return counted as content, there
  // would be three: one equal, one removed and one added.
  EXPECT_EQ(diffScript("a\n\r", "a\n\n").size(), 2u);
}

// UTF-16 with a byte order mark is text: its lines are compared as the viewer reads them, and
// the same text in another encoding is said to differ in that only. Without a mark, and as
// UTF-32, zero bytes still make it binary.
TEST(LineDiff, Utf16WithAMarkIsComparedAsText) {
  const auto utf16le = [](const std::string& text) {
    // The mark FF FE comes first, then each character with a zero byte after it. This holds for
    // ASCII text only, which is all the cases use.
    std::string out = "\xFF\xFE";
    for (char c : text) out += std::string{c, '\0'};
    return out;
  };
  const auto utf16be = [](const std::string& text) {
    std::string out = "\xFE\xFF";
    for (char c : text) out += std::string{'\0', c};
    return out;
  };
  test::TempDir dir;
  const auto file = [&](const char* name, const std::string& bytes) {
    return dir.writeFile(name, bytes);
  };
  const std::string a = file("a", utf16le("one\ntwo\nthree\n"));
  const std::string b = file("b", utf16le("one\nTWO\nthree\n"));
  const std::string big = file("big", utf16be("one\nTWO\nthree\n"));
  const std::string plain = file("plain", "one\ntwo\nthree\n");
  const Lines expected{"diff --git a/f b/f",
                       "--- a/f",
                       "+++ b/f",
                       "@@ -1,3 +1,3 @@",
                       " one",
                       "-two",
                       "+TWO",
                       " three"};
  EXPECT_EQ(diffFiles(a, b, "f"), expected);
  // The two files differ in byte order as well, but once there are changed lines the report speaks
  // only of those.
  EXPECT_EQ(diffFiles(a, big, "f"), expected);
  // The report names the encoding of each side, as the diff window shows it.
  const std::string aBig = file("aBig", utf16be("one\ntwo\nthree\n"));
  const struct {
    const std::string& first;
    const std::string& second;
    const char* said;
  } onlyEncoding[] = {
      {plain, a, "File f differs only in its encoding: UTF-8 in a/f, UTF-16 LE in b/f"},
      {a, plain, "File f differs only in its encoding: UTF-16 LE in a/f, UTF-8 in b/f"},
      {a, aBig, "File f differs only in its encoding: UTF-16 LE in a/f, UTF-16 BE in b/f"},
      {aBig, plain, "File f differs only in its encoding: UTF-16 BE in a/f, UTF-8 in b/f"},
  };
  for (const auto& c : onlyEncoding)
    EXPECT_EQ(diffFiles(c.first, c.second, "f"), (Lines{"diff --git a/f b/f", c.said}));
  const std::string bytesA = utf16le("x\n"), bytesB = utf16le("y\n");
  // The size 6 counts bytes, not characters: two for the mark, two for the letter and two for the
  // line feed.
  EXPECT_EQ(hunkHeads(diffTexts(bytesA, bytesB, 6, 6, false, false, "f")),
            (Lines{"@@ -1,1 +1,1 @@"}));
  // No mark, or the mark of UTF-32: binary as before.
  EXPECT_EQ(diffFiles(file("bare", utf16le("one\n").substr(2)),
                      file("bare2", utf16le("two\n").substr(2)), "f"),
            (Lines{"diff --git a/f b/f", "Binary file f differs"}));
  // The length 8 is needed because the literal contains zero bytes and would otherwise end after
  // FF FE. Those two bytes alone are the UTF-16 mark; the two zeros after them make it that of
  // UTF-32.
  EXPECT_EQ(diffFiles(file("u32", std::string("\xFF\xFE\0\0o\0\0\0", 8)),
                      file("u32b", std::string("\xFF\xFE\0\0t\0\0\0", 8)), "f"),
            (Lines{"diff --git a/f b/f", "Binary file f differs"}));
}

TEST(LineDiff, TheScriptVisitsEveryLineOnceInOrder) {
  const std::string a = "a\nb\nc\nd\ne\nf\n", b = "b\nc\nX\ne\nf\ng\n";
  const std::vector<DiffOp> script = diffScript(a, b);
  std::int32_t nextA = 0, nextB = 0;
  std::string kinds;
  // A '-' step moves on in a only, a '+' step in b only and '=' in both, so each index must be the
  // next one of its side.
  for (const DiffOp& op : script) {
    kinds += op.kind;
    if (op.kind != '+') {
      EXPECT_EQ(op.aIndex, nextA++);
    }
    if (op.kind != '-') {
      EXPECT_EQ(op.bIndex, nextB++);
    }
  }
  EXPECT_EQ(nextA, 6);
  EXPECT_EQ(nextB, 6);
  // Removes a, keeps b and c, replaces d by X, keeps e and f, and adds g.
  EXPECT_EQ(kinds, "-==-+==+");
}

// Two long texts of the same two lines in random order: the search stops looking for the
// shortest edit long before the end and must still give a correct one.
TEST(LineDiff, LongTextsWithLittleInCommonStillGiveACorrectEdit) {
  // A fixed seed makes every run use the same texts. It is captured by reference, so the second
  // text continues the sequence instead of repeating the first.
  std::uint32_t seed = 12345;
  const auto randomText = [&seed] {
    std::string text;
    for (int i = 0; i < 30000; ++i) {
      seed = seed * 1664525u + 1013904223u;
      text += (seed >> 16) & 1 ? "a\n" : "b\n";
    }
    return text;
  };
  const std::string a = randomText(), b = randomText();
  std::string rebuilt;
  std::size_t changes = 0;
  for (const DiffOp& op : diffScript(a, b)) {
    if (op.kind != '=') ++changes;
    // Each line is two bytes long, so line n starts at byte 2n. The kept and added steps together
    // must spell out b.
    if (op.kind != '-') rebuilt += b.substr(static_cast<std::size_t>(op.bIndex) * 2, 2);
    if (op.kind == '=') {
      EXPECT_EQ(a[static_cast<std::size_t>(op.aIndex) * 2],
                b[static_cast<std::size_t>(op.bIndex) * 2]);
    }
  }
  EXPECT_EQ(rebuilt, b);
  // Removing all of a and adding all of b would also be correct but takes 60000 changes; giving up
  // on the shortest edit must still stay below half of that.
  EXPECT_LT(changes, 30000u);
}

TEST(LineDiff, BinaryAndOversizedPairsGetOneLine) {
  std::string nulAtEdge(8192, 'x'), nulPast(8193, 'x');
  // Only the first 8192 bytes are searched for a zero byte. At index 8191 it is the last one
  // inside and makes the text binary; at index 8192 it lies just outside, and the pair is diffed
  // as text.
  nulAtEdge[8191] = '\0';
  nulPast[8192] = '\0';
  const std::string other(8193, 'y');
  EXPECT_EQ(diffTexts(nulAtEdge, other, 8192, 8193, false, false, "f"),
            (Lines{"diff --git a/f b/f", "Binary file f differs"}));
  EXPECT_EQ(diffTexts(nulPast, other, 8193, 8193, false, false, "f").at(1), "--- a/f");
  // Equality comes before the binary verdict: the same binary text on both sides gives no line.
  EXPECT_TRUE(diffTexts(nulAtEdge, nulAtEdge, 8192, 8192, false, false, "f").empty());
  // The stated size decides, not the length of the text passed in, which is one byte here.
  EXPECT_EQ(diffTexts("a", "b", kLineDiffMaxBytes + 1, 1, false, false, "f"),
            (Lines{"diff --git a/f b/f", "File f differs (too large to diff)"}));
  EXPECT_EQ(diffTexts("a", "a", 5, 5, true, false, "f").size(), 0u);
}

TEST(LineDiff, FilesAtTheSizeLimitAreDiffedAndPastItCompared) {
  test::TempDir dir;
  std::string big(kLineDiffMaxBytes, '\n');
  const std::string atLimit = dir.writeFile("a", big);
  // Replaces a line feed, so two empty lines become one line x. A file of exactly the limit still
  // gets real hunks.
  big[kLineDiffMaxBytes / 2] = 'x';
  const std::string atLimitChanged = dir.writeFile("b", big);
  EXPECT_EQ(hunkHeads(diffFiles(atLimit, atLimitChanged, "f")).size(), 1u);

  // One byte past the limit. Such files are no longer diffed, but their contents still have to be
  // compared: a copy gives no line, a change of one byte gives the notice.
  big.push_back('\n');
  const std::string over = dir.writeFile("c", big);
  const std::string overCopy = dir.writeFile("d", big);
  big[1] = 'y';
  const std::string overChanged = dir.writeFile("e", big);
  const Lines tooLarge{"diff --git a/f b/f", "File f differs (too large to diff)"};
  EXPECT_TRUE(diffFiles(over, overCopy, "f").empty());
  EXPECT_EQ(diffFiles(over, overChanged, "f"), tooLarge);
  // One side past the limit is enough, even though the other could still be diffed.
  EXPECT_EQ(diffFiles(over, atLimit, "f"), tooLarge);
}

// A FIFO or a vanished file must neither block the worker nor pass for equal to a file.
TEST(LineDiff, FilesThatCannotBeReadAreSaidSo) {
  test::TempDir dir;
  const std::string file = dir.writeFile("file", "a\n");
  const std::string fifo = dir / "fifo";
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Lines unreadable{"diff --git a/n b/n", "File n differs (unreadable)"};
  EXPECT_EQ(diffFiles(file, fifo, "n"), unreadable);
  EXPECT_EQ(diffFiles(dir / "missing", file, "n"), unreadable);
  EXPECT_EQ(readFileHead(fifo), "");
  std::string out = "left over";
  EXPECT_FALSE(readFileCapped(fifo, out));
}

// Two binary files of one size, one of them closed to the reader: the pair was never compared
// and must not pass for equal.
TEST(LineDiff, AnUnreadableFileIsNeverEqual) {
  test::TempDir dir;
  // The other user has to get into the folder first; otherwise the open file would be out of reach
  // too, and the case would not test the closed one.
  dir.openToEveryone();
  const std::string bytes("\0\1\2\3", 4);
  const std::string closed = dir / "closed", open = dir / "open";
  // The contents are the same, so only the failed read can produce the expected line. Size alone
  // would call the pair equal.
  test::writeBytes(closed, bytes, 0000);
  test::writeBytes(open, bytes, 0644);
  // Root can read a file whatever its mode, so the check has to run as another user. The result
  // comes back as a status, with 0 for a match.
  const int status = test::runAsUnprivileged([&] {
    const Lines expected{"diff --git a/n b/n", "File n differs (unreadable)"};
    return diffFiles(closed, open, "n") == expected ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(LineDiff, TheLabelComesFromTheLosslessName) {
  test::TempDir dir;
  // These names are not valid UTF-8. The converted paths must still open the files, or the report
  // would say unreadable instead of listing the change.
  const std::string a = dir.writeFile("a\xff", "1\n"), b = dir.writeFile("b\xff", "2\n");
  const Lines out = diffFiles(fromFileName(a), fromFileName(b), wxString::FromUTF8("n\u00e9"));
  // The six lines are the heading, the two file lines, the hunk heading, one removed line and one
  // added line.
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0], "diff --git a/n\xc3\xa9 b/n\xc3\xa9");
  EXPECT_EQ(out[4], "-1");
}

// A pair to run through both engines. Keep more than one line on each side of a hunk, or none:
// diff leaves out a count of one while this engine writes 1,1, so the headings would not match.
struct AgreementCase {
  const char* name;
  std::string a;
  std::string b;
};

std::vector<AgreementCase> agreementCases() {
  std::string lineFeeds(kLineDiffMaxBytes, '\n');
  std::string lineFeedsChanged = lineFeeds;
  lineFeedsChanged.replace(kLineDiffMaxBytes / 2, 1, "changed\n");
  // Writing "changed\n" over one line feed makes the text 7 bytes longer. Cutting it back keeps it
  // at the limit; otherwise the report would only say that the pair is too large.
  lineFeedsChanged.resize(kLineDiffMaxBytes);
  std::string scattered = numbered(2000), edited = scattered;
  // Goes from the last line to the first, and n % 3 picks the kind of edit: 1500 is erased, 1003
  // gets a new line in front.
  for (int n : {1990, 1500, 1003, 1002, 640, 7, 1}) {
    const std::string line = "line " + std::to_string(n) + "\n";
    const std::size_t at = edited.find("\n" + line) + 1;
    if (n % 3 == 0)
      edited.erase(at, line.size());
    else if (n % 3 == 1)
      edited.insert(at, "new before " + line);
    else
      edited.replace(at, line.size(), "replaced " + line);
  }
  // Cutting numbered(8) at 50 bytes keeps seven lines of 7 bytes and the letter l, so its last
  // line becomes "lx" without a line feed.
  return {
      {"empty against lines", "", "x\ny\n"},
      {"lines against empty", "x\ny\n", ""},
      {"both without a last line feed", "a\nb\nc\nd", "a\nB\nc\nd"},
      {"last line changed without line feed", "a\nb\nc", "a\nb\nC"},
      {"last line feed lost with a change", numbered(8), numbered(8).substr(0, 50) + "x"},
      {"CR LF", "a\r\nb\r\nc\r\nd\r\n", "a\r\nB\r\nc\r\nd\r\n"},
      {"identical", numbered(50), numbered(50)},
      {"all different", numbered(100, "left "), numbered(100, "right ")},
      {"twenty lines, one changed", numbered(20),
       numbered(9) + "ten\n" + numbered(20).substr(numbered(10).size())},
      {"scattered edits", scattered, edited},
      {"16 MiB of line feeds, one changed", lineFeeds, lineFeedsChanged},
      {"16 MiB of line feeds, identical", lineFeeds, lineFeeds},
  };
}

// The hunks and changed lines are those of diff -u, and patch turns the first file into the
// second from the saved report.
TEST(LineDiff, AgreesWithDiffAndPatch) {
  if (!have("diff") || !have("patch")) GTEST_SKIP() << "diff or patch is not installed";
  for (const AgreementCase& c : agreementCases()) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string a = dir.writeFile("a", c.a), b = dir.writeFile("b", c.b);
    const Lines ours = diffFiles(a, b, "f");
    const std::string theirsFile = dir / "theirs";
    const int status = std::system(
        ("diff -u " + quoted(a) + " " + quoted(b) + " > " + quoted(theirsFile)).c_str());
    const Lines theirs = splitOutput(test::readFile(theirsFile));
    // diff exits with 0 for equal files and 1 for different ones; system returns a wait status,
    // from which the exit code must be taken.
    EXPECT_EQ(ours.empty(), WEXITSTATUS(status) == 0);
    EXPECT_EQ(hunkHeads(ours), hunkHeads(theirs));
    EXPECT_EQ(changedLines(ours), changedLines(theirs));
    // Nothing to patch when the two files are equal.
    if (ours.empty()) continue;

    const std::string patchFile = dir.writeFile("f.diff", joined(ours));
    const std::string result = dir / "result";
    // The report names its files a/f and b/f, which do not exist here, so the file to patch is
    // given by name and the result goes to a file of its own.
    ASSERT_EQ(
        std::system(("patch -s -o " + quoted(result) + " " + quoted(a) + " < " + quoted(patchFile))
                        .c_str()),
        0);
    // Compared inside EXPECT_TRUE so that a failure does not print both texts, which can be 16 MiB
    // each.
    EXPECT_TRUE(test::readFile(result) == c.b) << "patch did not give the second file back";
  }
}

TEST(LineDiff, BinaryFilesAgreeWithDiff) {
  if (!have("diff")) GTEST_SKIP() << "diff is not installed";
  test::TempDir dir;
  // The explicit length of 10 keeps the zero byte and what follows it. File b has a space in its
  // place, so the sizes match and only the contents differ.
  const std::string a = dir.writeFile("a", std::string("text\0more\n", 10));
  const std::string b = dir.writeFile("b", "text more\n");
  const std::string c = dir.writeFile("c", std::string("text\0more\n", 10));
  EXPECT_EQ(diffFiles(a, b, "f"), (Lines{"diff --git a/f b/f", "Binary file f differs"}));
  // Any exit code but 0 counts as different here, since only the verdict is compared and not the
  // wording.
  EXPECT_NE(std::system(("diff -u " + quoted(a) + " " + quoted(b) + " >/dev/null").c_str()), 0);
  EXPECT_TRUE(diffFiles(a, c, "f").empty());
  EXPECT_EQ(std::system(("diff -u " + quoted(a) + " " + quoted(c) + " >/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace tsl
