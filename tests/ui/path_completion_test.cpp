/*
 * Builds a name index from a hand-written listing, queries it by prefix and gathers candidates
 * from the history lists, comparing names, order and keys. Matches come back as positions in the
 * index, so the two are read together. The history lists outlive a test, so the one that fills
 * them empties them at its end.
 */
#include "ui/path_completion.h"

#include "core/paths.h"
#include "core/text.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

std::vector<wxString> texts(const std::vector<CompletionCandidate>& candidates) {
  std::vector<wxString> out;
  for (const CompletionCandidate& c : candidates) out.push_back(c.text);
  return out;
}

// Names compare folded to lower case: "_" (0x5F) sorts before "d" (0x64) but would sort after "D"
// (0x44). Dogs.TXT and dogs.txt fold to the same text, and the tie puts the capital first although
// the listing has them the other way round.
TEST(PathCompletionIndexTest, DirectoriesFirstThenNamesIgnoringCase) {
  const std::vector<LocatorEntry> listed = {{"dogs.txt", false}, {"Docs", true},      {"b", false},
                                            {"data", true},      {"Dogs.TXT", false}, {"ÉTÉ", true},
                                            {"été2", false},     {"_x", true}};
  const auto index = buildNameIndex(listed, false);
  std::vector<wxString> names;
  for (const NameIndexEntry& e : index) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<wxString>{"_x", "data", "Docs", "ÉTÉ", "b", "Dogs.TXT", "dogs.txt",
                                          "été2"}));
  EXPECT_EQ(index[3].lowerName, "été");

  const auto matched = [&](const wxString& partial) {
    const NameMatches matches = matchNames(index, partial);
    std::vector<wxString> names;
    for (std::size_t i = 0; i < matches.size(); ++i) names.push_back(index[matches.at(i)].name);
    return names;
  };
  // The directories sit at positions 1 and 2 and the files at 5 and 6, with ÉTÉ and b between
  // them, so the matches for one prefix can form two separate runs.
  EXPECT_EQ(matched("d"), (std::vector<wxString>{"data", "Docs", "Dogs.TXT", "dogs.txt"}));
  EXPECT_EQ(matched("DOGS."), (std::vector<wxString>{"Dogs.TXT", "dogs.txt"}));
  EXPECT_EQ(matched("ÉT"), (std::vector<wxString>{"ÉTÉ", "été2"}));
  EXPECT_EQ(matched("_"), (std::vector<wxString>{"_x"}));
  EXPECT_EQ(matched("").size(), index.size());
  EXPECT_TRUE(matched("zz").empty());
  EXPECT_TRUE(matched("dogs.txtx").empty());
  EXPECT_EQ(matchNames({}, "").size(), 0u);

  EXPECT_EQ(completionRow({"/x/data", "data", "", true}, false), "/x/data/");
  EXPECT_EQ(completionRow({"/x/data", "data", "", true}, true), "/x/data");
  EXPECT_EQ(completionRow({fromFileName("/x/a\xff"), "", "", false}, false),
            wxString::FromUTF8("/x/a\xef\xbf\xbd"));

  // A directories-only listing marks everything a directory.
  for (const NameIndexEntry& e : buildNameIndex(listed, true)) EXPECT_TRUE(e.isDirectory);
}

TEST(PathCompletionIndexTest, HistoryEntriesUnderTheTypedDirectory) {
  const wxString home = expandTilde("~");
  // Entries are assigned oldest first: /x/docs-archive comes last here and is offered first below.
  HistoryList::get(HistoryKind::ChangeDir)
      .assign({"/x/Documents/Old", "Drives", "", "/x/Documents", "/x/Documents/Work/",
               "/elsewhere/Documents", "/X/Documents/Upper", "/x/docs-archive"});
  HistoryList::get(HistoryKind::Directories)
      .assign({"/x/Documents/Work", "~/Projects", "/x/documents2", "/x/Dox"});
  const std::vector<HistoryKind> kinds = {HistoryKind::ChangeDir, HistoryKind::Directories};
  const auto index = buildNameIndex({{"Documents", true}, {"Downloads", true}}, true);

  std::vector<CompletionCandidate> out;
  appendHistoryCandidates("/x", "Doc", kinds, index, out);
  // Newest first per kind; the listed Documents and repeats are not offered again; another
  // directory (/X differs from /x) is not offered; the name part matches ignoring case.
  EXPECT_EQ(texts(out), (std::vector<wxString>{"/x/docs-archive", "/x/Documents/Work/",
                                               "/x/Documents/Old", "/x/documents2"}));
  // The key drops the trailing slash that the text keeps, so /x/Documents/Work from the second
  // list counts as a repeat.
  EXPECT_EQ(out[1].key, "/x/Documents/Work");
  EXPECT_FALSE(out[0].isDirectory);
  EXPECT_TRUE(out[3].isDirectory);
  EXPECT_TRUE(out[0].lowerName.empty());

  out.clear();
  appendHistoryCandidates(home, "pro", kinds, {}, out);
  // The text keeps the tilde as it was recorded, while the key holds the expanded path.
  EXPECT_EQ(texts(out), (std::vector<wxString>{"~/Projects"}));
  EXPECT_EQ(out[0].key, home + "/Projects");

  out.clear();
  appendHistoryCandidates("/", "", {HistoryKind::ChangeDir}, {}, out);
  // Eight entries less Drives and the empty one leave six.
  EXPECT_EQ(out.size(), 6u) << "every absolute entry lies under the root; Drives never";

  HistoryList::get(HistoryKind::ChangeDir).assign({});
  HistoryList::get(HistoryKind::Directories).assign({});
}

TEST(PathCompletionIndexTest, CompletionKeysKeepCaseAndDropTrailingSeparators) {
  // Both trailing slashes go, the root keeps its only one, and a backslash counts as part of the
  // name.
  EXPECT_EQ(completionKey("/A/b//"), "/A/b");
  EXPECT_EQ(completionKey("/"), "/");
  EXPECT_EQ(completionKey("a\\"), "a\\");
}

}  // namespace
}  // namespace tsl
