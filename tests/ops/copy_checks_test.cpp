/*
 * Checks the rules that refuse a copy or move before it starts, and the path at which an item
 * would land. A small in-memory disk answers the questions about identity, existence and
 * directories, so no real files are needed. Each case combines marked items, the kind of set they
 * came from and the user's answer, then compares the exact message or path. The first test goes
 * through the disk probe, while the second works on paths alone.
 */
#include "ops/copy_checks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tsl {
namespace {

// A file system of a few paths: what exists, what is a directory (links followed) and which
// paths name one file.
struct FakeDisk {
  // A path missing here reports identity 0, meaning unknown. Two unknown paths therefore both
  // yield 0 and must not be taken for one file, which the "/s/unknown" case checks.
  std::map<wxString, std::uint64_t> identities;
  std::vector<wxString> directories;
  std::vector<wxString> others;

  // The three callbacks answer identity, existence and is-a-directory, in that order. They capture
  // this, so the probe must not outlive the disk. Existence is looked up in both path lists and
  // never in identities, so a path with an identity still has to be listed to exist.
  CopyCheckProbe probe() const {
    return CopyCheckProbe{
        [this](const wxString& path) {
          const auto found = identities.find(path);
          return found == identities.end() ? std::uint64_t{0} : found->second;
        },
        [this](const wxString& path) {
          for (const auto& list : {directories, others})
            for (const wxString& p : list)
              if (p == path) return true;
          return false;
        },
        [this](const wxString& path) {
          for (const wxString& p : directories)
            if (p == path) return true;
          return false;
        },
    };
  }
};

MarkedItem file(const wxString& path) {
  MarkedItem item;
  item.path = path;
  item.name = path.AfterLast('/');
  return item;
}

MarkedItem folder(const wxString& path) {
  MarkedItem item = file(path);
  item.isDirectory = true;
  item.attributes = 0x10;
  return item;
}

// Keeps isDirectory set as well as isLink, so whether it counts as a folder depends on the follow
// flag of the answer.
MarkedItem linkToFolder(const wxString& path) {
  MarkedItem item = folder(path);
  item.isLink = true;
  item.attributes = 0x10 | 0x400;
  return item;
}

struct CheckCase {
  const char* name;
  std::vector<MarkedItem> items;
  // Decides how an item is placed under the target: by its path below the source folder, or by its
  // name alone.
  std::int32_t kind;
  CopyChoice answer;
  // An empty text means that nothing is refused and the copy may start.
  const char* expected;
};

// Refusals are tried item by item in set order. With "/s/f" and "/s/d" going into "/s/d/x", the
// file would land at "/s/d/x/f" and passes, so the message names the folder.
TEST(CopyChecks, EachRefusalNamesTheFirstFailingItemExactly) {
  FakeDisk disk;
  // "/s/f" and "/s/hard" share identity 7, which makes them two names of one file; the other two
  // entries have numbers of their own.
  disk.identities = {{"/s/f", 7}, {"/s/hard", 7}, {"/s/d", 9}, {"/s/other", 8}};
  disk.directories = {"/s", "/s/d", "/s/linked", "/s/existingdir", "/t"};
  disk.others = {"/s/f", "/s/hard", "/s/plain", "/s/other"};

  // The target is a folder that receives the items; the three flags are new name, follow links and
  // move, all off here.
  const auto copyTo = [](const char* target, const char* source = "/s") {
    return CopyChoice{target, false, false, false, source};
  };
  // Here the target is the full new path of the item itself, not a folder to put it in.
  const auto newName = [](const char* target, bool follow = false, bool move = false) {
    return CopyChoice{target, true, follow, move, "/s"};
  };
  // Spelled out because copyTo leaves the move flag off; the flag changes "copied" to "moved" in
  // the message.
  const CopyChoice moveInto{"/s/d/deeper", false, false, true, "/s"};

  // Containment goes by whole path parts: "/s/dd" begins with the text "/s/d" but is not inside
  // it. The set kind matters as well: the hit "/s/d/hit" sent to "/s" lands at "/s/hit", a
  // different path, whereas sent to "/s/d" it would land on itself.
  const std::vector<CheckCase> cases = {
      {"a folder into itself",
       {folder("/s/d")},
       MarkedSet::kListing,
       copyTo("/s/d"),
       "/s/d cannot be copied into a folder inside itself."},
      {"a folder into a folder below it, moved",
       {folder("/s/d")},
       MarkedSet::kListing,
       moveInto,
       "/s/d cannot be moved into a folder inside itself."},
      {"a sibling whose name starts the same is not inside",
       {folder("/s/d")},
       MarkedSet::kListing,
       copyTo("/s/dd"),
       ""},
      {"into the folder they are in: the first item",
       {file("/s/f"), file("/s/plain")},
       MarkedSet::kListing,
       copyTo("/s"),
       "/s/f is already there."},
      {"a trailing separator is the same folder",
       {file("/s/plain")},
       MarkedSet::kListing,
       copyTo("/s/"),
       "/s/plain is already there."},
      {"items without a path are passed over",
       {file(""), file("/s/plain")},
       MarkedSet::kListing,
       copyTo("/s"),
       "/s/plain is already there."},
      {"the first failing item wins",
       {file("/s/f"), folder("/s/d")},
       MarkedSet::kListing,
       copyTo("/s/d/x"),
       "/s/d cannot be copied into a folder inside itself."},
      {"search hits are placed by their own folder",
       {file("/s/d/hit")},
       MarkedSet::kSearchResults,
       copyTo("/s/d"),
       "/s/d/hit is already there."},
      {"search hits into the search root are not already there",
       {file("/s/d/hit")},
       MarkedSet::kSearchResults,
       copyTo("/s"),
       ""},
      {"a plain copy elsewhere passes",
       {file("/s/f"), folder("/s/d")},
       MarkedSet::kListing,
       copyTo("/t"),
       ""},
      {"a new name equal to the item",
       {file("/s/f")},
       MarkedSet::kListing,
       newName("/s/f"),
       "/s/f is already there."},
      {"a new name that is another hard link of the file",
       {file("/s/f")},
       MarkedSet::kListing,
       newName("/s/hard"),
       "/s/f and /s/hard are the same file."},
      {"a new name that is the same folder spelled otherwise",
       {folder("/s/d")},
       MarkedSet::kListing,
       newName("/s/d/"),
       "/s/d cannot be copied into a folder inside itself."},
      {"a folder over a file",
       {folder("/s/d")},
       MarkedSet::kListing,
       newName("/s/other"),
       "/s/other already exists, and a folder cannot be copied over it."},
      {"a folder moved over a file",
       {folder("/s/d")},
       MarkedSet::kListing,
       newName("/s/other", false, true),
       "/s/other already exists, and a folder cannot be moved over it."},
      {"a folder onto an existing folder starts",
       {folder("/s/d")},
       MarkedSet::kListing,
       newName("/s/existingdir"),
       ""},
      {"a followed link to a folder over a file",
       {linkToFolder("/s/linked")},
       MarkedSet::kListing,
       newName("/s/plain", true),
       "/s/plain already exists, and a folder cannot be copied over it."},
      {"an unfollowed link to a folder may replace a file",
       {linkToFolder("/s/linked")},
       MarkedSet::kListing,
       newName("/s/plain"),
       ""},
      {"unreadable identities are never the same file",
       {file("/s/unknown")},
       MarkedSet::kListing,
       newName("/s/unknown2"),
       ""},
      {"a file under a new name where a file exists starts",
       {file("/s/f")},
       MarkedSet::kListing,
       newName("/s/plain"),
       ""},
  };
  for (const CheckCase& c : cases) {
    MarkedSet set;
    set.kind = c.kind;
    set.items = c.items;
    EXPECT_EQ(copyCheckMessage(set, c.answer, disk.probe()).utf8_string(), c.expected) << c.name;
  }
}

// The first two cases differ only in the set kind. For a listing, "/s/a/b" loses its source folder
// "/s" and keeps "a/b", giving "/t/a/b"; for a search hit just "b" remains, giving "/t/b".
TEST(CopyChecks, DestinationFollowsTheItemsBase) {
  struct Case {
    const char* name;
    std::int32_t kind;
    CopyChoice answer;
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"a listing keeps the path below the source folder",
       MarkedSet::kListing,
       {"/t", false, false, false, "/s"},
       "/s/a/b",
       "/t/a/b"},
      {"a search hit goes by its name",
       MarkedSet::kSearchResults,
       {"/t", false, false, false, "/s"},
       "/s/a/b",
       "/t/b"},
      {"dropped paths go by their name",
       MarkedSet::kDroppedPaths,
       {"/t", false, false, false, ""},
       "/x/y",
       "/t/y"},
      {"a new name is the destination itself",
       MarkedSet::kListing,
       {"/t/renamed", true, false, false, "/s"},
       "/s/a",
       "/t/renamed"},
  };
  for (const Case& c : cases) {
    MarkedSet set;
    set.kind = c.kind;
    // The set's item list stays empty: the item is passed on its own, and the set supplies only
    // its kind.
    EXPECT_EQ(copyDestinationOf(file(c.path), set, c.answer).utf8_string(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tsl
