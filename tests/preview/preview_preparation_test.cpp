#include "preview/prepare/preview_preparation.h"

#include "core/text.h"
#include "preview/preview_fixtures.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

namespace tsl {
namespace {

using test::CollectingLoader;
using test::ScriptedInput;
using test::scriptedRequest;
using test::TempDir;

struct Prepared {
  std::shared_ptr<PreparedPreview> result;
  std::shared_ptr<std::string> text = std::make_shared<std::string>();
};

// What the file view of a panel asks for a local file: with the listing's facts, or (facts
// false) with none, so that the preparation finds them itself.
Prepared prepareFile(const std::string& path, bool withFacts = true, bool plain = false) {
  Prepared prepared;
  const wxString name = fromFileName(path.substr(path.rfind('/') + 1));
  EntryFacts facts;
  struct stat st {};
  if (withFacts && ::stat(path.c_str(), &st) == 0) {
    facts.valid = true;
    facts.isDirectory = S_ISDIR(st.st_mode);
    facts.size = static_cast<std::uint64_t>(st.st_size);
    facts.typeText = lowerExtension(name);
  }
  PreviewRequest request = requestForEntry(fromFileName(path), name, facts, plain, false, nullptr);
  request.loader = std::make_unique<CollectingLoader>(prepared.text);
  prepared.result = preparePreview(request, {});
  return prepared;
}

Prepared prepareBytes(const std::string& bytes, const wxString& name, bool plain = false) {
  Prepared prepared;
  PreviewRequest request = requestForMemberBytes(bytes, name, "a.zip/" + name, plain, false);
  request.loader = std::make_unique<CollectingLoader>(prepared.text);
  prepared.result = preparePreview(request, {});
  return prepared;
}

std::map<std::int32_t, std::int64_t> lineCounts(const PreparedPreview& result) {
  std::map<std::int32_t, std::int64_t> counts;
  for (const auto& entry : result.as<prepared::Text>().lineLengths)
    counts[entry.length] += entry.count;
  return counts;
}

TEST(SourceText, IsReadWithItsLanguageLinesAndDocument) {
  TempDir dir;
  const std::string text = "int main() {\r\n  return 0;\n}\n";
  const Prepared p = prepareFile(dir.writeFile("main.cpp", text));
  ASSERT_TRUE(p.result->is<prepared::Text>());
  EXPECT_EQ(*p.text, text);
  EXPECT_NE(p.result->as<prepared::Text>().document, nullptr);
  EXPECT_EQ(p.result->as<prepared::Text>().language.lexer, languageFor("main.cpp", "cpp").lexer);
  EXPECT_NE(p.result->as<prepared::Text>().language.lexer, kPlainTextLexer);
  // A carriage return and line feed end one line; the part after the last line feed is a line
  // of its own.
  EXPECT_EQ(p.result->as<prepared::Text>().longestLine, 12);
  EXPECT_EQ(lineCounts(*p.result),
            (std::map<std::int32_t, std::int64_t>{{12, 1}, {11, 1}, {1, 1}, {0, 1}}));
  // The plain presentation keeps the plain lexer.
  EXPECT_EQ(prepareFile(dir / "main.cpp", true, true).result->as<prepared::Text>().language.lexer,
            kPlainTextLexer);
}

// Lines end as the view ends them: a lone carriage return (classic Mac texts) and CR LF as well
// as a line feed. Only a line over 64 KiB is cut, however its neighbours end; copies go by the
// text kept beside the document, which is the text with its own line ends.
TEST(SourceText, EveryLineEndCountsAndOnlyLongLinesAreCut) {
  std::string shortLines;
  while (shortLines.size() < 100000) shortLines += "a short line\r";
  const std::string longLine(70000, 'x');
  struct Case {
    const char* what;
    std::string text;
    std::int32_t longest;
    bool cut;
  };
  const Case cases[] = {
      {"lone CR", shortLines, 12, false},
      {"CR LF", "one\r\n" + shortLines + "\r\nlast", 12, false},
      {"a long line among lone CRs", shortLines + longLine + "\r" + shortLines, 12, true},
      {"a long line ending in CR LF", longLine + "\r\nend", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Prepared p = prepareBytes(c.text, "mac.txt");
    ASSERT_TRUE(p.result->is<prepared::Text>());
    const auto& shown = p.result->as<prepared::Text>();
    EXPECT_EQ(shown.cuts.empty(), !c.cut);
    // The pieces of the long line are the longest lines when it is cut.
    EXPECT_EQ(shown.longestLine,
              c.cut ? std::min<std::int32_t>(shown.longestLine, 128) : c.longest);
    EXPECT_EQ(shown.cuts.textOf(*p.text, 0), c.text);
    ASSERT_NE(shown.text, nullptr);
    EXPECT_TRUE(*shown.text == c.text);
    if (c.cut) {
      // Every cut lies inside the long line.
      const auto from = static_cast<std::int64_t>(c.text.find(longLine));
      for (const std::int64_t cut : shown.cuts.before) {
        EXPECT_GT(cut, from);
        EXPECT_LT(cut, from + static_cast<std::int64_t>(longLine.size()));
      }
    }
  }
}

TEST(SourceText, EmptyTextIsOneEmptyLine) {
  const Prepared p = prepareBytes("", "empty.txt");
  ASSERT_TRUE(p.result->is<prepared::Text>());
  EXPECT_EQ(lineCounts(*p.result), (std::map<std::int32_t, std::int64_t>{{0, 1}}));
}

// The source view holds files below 16 MiB; from there on the large-text view maps the file,
// and nothing of it is read here.
TEST(SourceText, SixteenMebibytesGoToTheLargeTextView) {
  TempDir dir;
  const std::string below = dir / "below.txt";
  test::writeBytes(below, std::string(16777215, '\n'));
  const Prepared read = prepareFile(below);
  ASSERT_TRUE(read.result->is<prepared::Text>());
  EXPECT_EQ(read.text->size(), 16777215u);
  EXPECT_EQ(lineCounts(*read.result), (std::map<std::int32_t, std::int64_t>{{0, 16777216}}));

  const std::string at = dir / "at.txt";
  test::writeBytes(at, "");
  ASSERT_EQ(::truncate(at.c_str(), 16777216), 0);
  const Prepared handed = prepareFile(at);
  EXPECT_TRUE(handed.result->is<prepared::LargeText>());
  EXPECT_TRUE(handed.text->empty());
}

TEST(SourceText, BinaryIsANulAmongTheFirst8000Bytes) {
  struct Case {
    std::size_t nulAt;
    std::size_t kind;
  };
  for (const Case c :
       {Case{0, kPreparedIndex<prepared::Message>}, Case{7999, kPreparedIndex<prepared::Message>},
        Case{8000, kPreparedIndex<prepared::Text>}}) {
    std::string bytes(9000, 'a');
    bytes[c.nulAt] = '\0';
    const Prepared p = prepareBytes(bytes, "data.txt");
    EXPECT_EQ(p.result->shown.index(), c.kind) << c.nulAt;
    if (c.kind == kPreparedIndex<prepared::Message>) {
      EXPECT_EQ(p.result->as<prepared::Message>().text, "No preview available");
    }
  }
}

// Its zero bytes are half of every character: converted first, it is plain text.
TEST(SourceText, Utf16WithoutAMarkIsConvertedBeforeTheBinaryTest) {
  const std::string utf8 = "h\xC3\xA9llo, w\xC3\xB6rld\n";
  std::string little;
  for (char c : std::string("h\xE9llo, w\xF6rld\n")) {
    little.push_back(c);
    little.push_back('\0');
  }
  const Prepared p = prepareBytes(little, "note.txt");
  ASSERT_TRUE(p.result->is<prepared::Text>());
  EXPECT_EQ(*p.text, utf8);
}

TEST(SourceText, InvalidUtf8IsShownAsWindows1252) {
  const Prepared p = prepareBytes("caf\xE9\n", "menu.txt");
  ASSERT_TRUE(p.result->is<prepared::Text>());
  EXPECT_EQ(*p.text, "caf\xC3\xA9\n");
}

// Opening a FIFO for reading waits for a writer: the preparation must see what it is first.
TEST(SourceText, AFifoIsNeverOpened) {
  TempDir dir;
  const std::string fifo = dir / "pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const bool withFacts : {true, false}) {
    const Prepared p = prepareFile(fifo, withFacts);
    EXPECT_TRUE(p.result->is<prepared::Message>()) << withFacts;
    EXPECT_TRUE(p.text->empty());
  }
}

TEST(SourceText, AReadThatFailsOrARefusedDocumentShowsTheMessage) {
  auto text = std::make_shared<std::string>();
  auto input = std::make_shared<ScriptedInput>(std::string(3 << 20, 'x'), 1 << 20);
  PreviewRequest failing = scriptedRequest(input, "big.txt", text);
  failing.knownImage = false;  // no look for a picture: only the text's reads are counted
  EXPECT_TRUE(preparePreview(failing, {})->is<prepared::Message>());
  EXPECT_EQ(input->reads, 2);
  EXPECT_TRUE(text->empty());

  PreviewRequest refused =
      scriptedRequest(std::make_shared<ScriptedInput>(std::string(3 << 20, 'x')), "big.txt", text);
  refused.loader = std::make_unique<CollectingLoader>(text, 1);
  const auto result = preparePreview(refused, {});
  EXPECT_TRUE(result->is<prepared::Message>());
}

// The process file system reports size 0 for text of any length.
TEST(SourceText, AFileTheKernelMakesUpIsReadAsFarAsItGoes) {
  const std::string expected = "\nPid:\t" + std::to_string(::getpid()) + "\n";
  for (const bool withFacts : {true, false}) {
    const Prepared p = prepareFile("/proc/self/status", withFacts);
    ASSERT_TRUE(p.result->is<prepared::Text>()) << withFacts;
    EXPECT_EQ(p.text->rfind("Name:\t", 0), 0u) << *p.text;
    EXPECT_NE(p.text->find(expected), std::string::npos) << *p.text;
    EXPECT_GT(p.result->as<prepared::Text>().longestLine, 0);
  }
}

TEST(SourceText, AStopRequestEndsInTheMessage) {
  CancelSource stop;
  stop.cancel();
  auto text = std::make_shared<std::string>();
  PreviewRequest request =
      scriptedRequest(std::make_shared<ScriptedInput>("words\n"), "a.txt", text);
  EXPECT_TRUE(preparePreview(request, stop.token())->is<prepared::Message>());
  EXPECT_TRUE(text->empty());
}

TEST(Json, IsLaidOutWithoutItsComments) {
  const Prepared p =
      prepareBytes("// settings\n{\"b\": [1, 2], /* x */ \"a\": \"\xC3\xA9\"}", "s.json");
  ASSERT_TRUE(p.result->is<prepared::Text>());
  EXPECT_EQ(p.result->as<prepared::Text>().language.lexer, 120);
  EXPECT_EQ(*p.text, "{\n  \"a\": \"\xC3\xA9\",\n  \"b\": [\n    1,\n    2\n  ]\n}");
  EXPECT_EQ(p.result->as<prepared::Text>().longestLine, 12);
}

TEST(Json, StaysAsWrittenWhenInvalidOrPlain) {
  EXPECT_EQ(*prepareBytes("{\"a\": }", "bad.json").text, "{\"a\": }");
  EXPECT_EQ(*prepareBytes("{\"a\":1}", "ok.json", true).text, "{\"a\":1}");
}

// Laying out grows a text with the square of its depth, and the library's writer recurses once
// per level: such files are shown as they are, whole and at once.
TEST(Json, TooDeepOrTooLargeToLayOutIsShownAsItIs) {
  const auto nested = [](int depth, const std::string& inner = {}) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
  };
  std::string wide = "[";
  for (int i = 0; i < 100000; ++i) wide += "[0,0,0,0,0,0,0,0,0,0],";
  wide += "0]";
  const std::string cases[] = {
      nested(100000),  // 200 KB, crashed the writer
      nested(10000),   // 20 KB, grew to 200 MB
      nested(kJsonLayoutDepthLimit + 1),
      nested(400, wide),  // within the depth limit, but 5 GB laid out
  };
  for (const std::string& json : cases) {
    const Prepared p = prepareBytes(json, "deep.json");
    ASSERT_TRUE(p.result->is<prepared::Text>());
    // The text itself, its long lines shown in rows.
    EXPECT_EQ(p.result->as<prepared::Text>().cuts.textOf(*p.text, 0), json) << json.size();
  }
  // At the limit it is still laid out.
  const Prepared p = prepareBytes(nested(kJsonLayoutDepthLimit), "deep.json");
  EXPECT_GT(p.text->size(), 2u * kJsonLayoutDepthLimit);
}

TEST(Json, NestingDepthSkipsStringsAndComments) {
  EXPECT_EQ(jsonNestingDepth(R"({"a": "[[[\"[[", "b": [{}]})", 100), 3);
  EXPECT_EQ(jsonNestingDepth("// [[[\n/* {{{ */ [1]", 100), 1);
  EXPECT_EQ(jsonNestingDepth("[[[[[[", 3), 4);
  EXPECT_EQ(jsonNestingDepth("]]][", 100), 1);
}

TEST(Dispatch, FindsWhatTheNameAndTheFactsLeaveOpen) {
  TempDir dir;
  dir.makeDir("folder");
  ASSERT_EQ(::symlink((dir / "folder").c_str(), (dir / "link").c_str()), 0);
  // Without facts a directory is found by its status, a link to one with its target.
  EXPECT_TRUE(prepareFile(dir / "folder", false).result->is<prepared::Directory>());
  const Prepared link = prepareFile(dir / "link", false);
  EXPECT_TRUE(link.result->is<prepared::Directory>());
  EXPECT_EQ(link.result->as<prepared::Directory>().linkTarget, fromFileName(dir / "folder"));

  // A name that looks like a compressed tar but does not open as an archive is read as one
  // compressed member; the probe's answer travels back for the facts cache.
  const Prepared tar = prepareFile(dir.writeFile("x.tar.gz", "not really"));
  EXPECT_TRUE(tar.result->is<prepared::MemberContent>());
  EXPECT_TRUE(tar.result->as<prepared::MemberContent>().compressedStream);
  EXPECT_EQ(tar.result->isArchiveFact, std::optional<bool>(false));

  // A picture that does not load keeps the message instead of being read as text; a font or
  // a song its reader declines may still be readable text.
  const Prepared photo = prepareFile(dir.writeFile("photo.png", "plain words\n"));
  EXPECT_TRUE(photo.result->is<prepared::Message>());
  EXPECT_TRUE(photo.text->empty());
  for (const char* name : {"song.mp3", "font.ttf"}) {
    const Prepared p = prepareFile(dir.writeFile(name, "plain words\n"));
    EXPECT_TRUE(p.result->is<prepared::Text>()) << name;
  }
  EXPECT_TRUE(prepareFile(dir.writeFile("page.html", "<p>")).result->is<prepared::HtmlText>());
}

// A tar holding one small text member.
std::string tarWithNote() {
  std::string bytes;
  archive* writer = archive_write_new();
  archive_write_set_format_pax_restricted(writer);
  archive_write_set_bytes_per_block(writer, 0);
  archive_write_open(
      writer, &bytes, nullptr,
      [](archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
        static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
        return static_cast<la_ssize_t>(length);
      },
      nullptr);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, "note.txt");
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, 6);
  archive_write_header(writer, entry);
  archive_write_data(writer, "hello\n", 6);
  archive_entry_free(entry);
  archive_write_close(writer);
  archive_write_free(writer);
  return bytes;
}

// An archive is known by its content whatever its name, and the answer goes back for the
// facts cache; asked about a member, the preparation says whether it is an archive too.
TEST(Dispatch, ArchivesAreFoundByTheirContent) {
  TempDir dir;
  const std::string path = dir / "bundle.dat";
  test::writeBytes(path, tarWithNote());
  const Prepared p = prepareFile(path);
  EXPECT_TRUE(p.result->is<prepared::ArchiveListing>());
  EXPECT_EQ(p.result->isArchiveFact, std::optional<bool>(true));

  const ArchiveLocation location(fromFileName(path));
  PreviewRequest whole = requestForMemberCheck(location, "", "bundle.dat");
  const auto listed = preparePreview(whole, {});
  EXPECT_TRUE(listed->is<prepared::ArchiveListing>());
  EXPECT_TRUE(listed->inArchive);
  EXPECT_EQ(listed->archivePath, fromFileName(path));
  PreviewRequest member = requestForMemberCheck(location, "note.txt", "note.txt");
  const auto read = preparePreview(member, {});
  EXPECT_TRUE(read->is<prepared::MemberContent>());
  EXPECT_EQ(read->memberPath, "note.txt");
}

TEST(Dispatch, TheCachedArchiveAnswerSkipsTheProbe) {
  PreviewRequest request;
  request.path = "/nowhere/a.zip";
  request.name = "a.zip";
  request.extension = "zip";
  request.knownArchive = true;
  const auto result = preparePreview(request, {});
  EXPECT_TRUE(result->is<prepared::ArchiveListing>());
  EXPECT_FALSE(request.inputOpened);
  EXPECT_FALSE(result->isArchiveFact.has_value());
}

TEST(Dispatch, MemberBytesAreNeverOpenedAsAFile) {
  const Prepared p = prepareBytes("inside\n", "notes.txt");
  ASSERT_TRUE(p.result->is<prepared::Text>());
  EXPECT_EQ(*p.text, "inside\n");
  EXPECT_FALSE(p.result->isArchiveFact.has_value());
}

}  // namespace
}  // namespace tsl
