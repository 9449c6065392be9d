#include "panel/archive_locator_source.h"

#include "archive/archive_location.h"
#include "archive/archive_model.h"
#include "core/file_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

// A staged index as an opening builds it: docs/img/a.png, docs/readme.txt, src/main.c,
// top.txt; "later" is a directory whose own rows have not been read yet.
class ArchiveLocatorSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.setLocation(ArchiveLocation(wxString("/nowhere/t.tar")));
    model.applyDelta({row("", "docs", true), row("docs", "img", true),
                      row("docs", "readme.txt", false), row("docs/img", "a.png", false),
                      row("", "src", true), row("src", "main.c", false),
                      row("", "top.txt", false)});
  }

  static ArchiveFileSystemModel::DeltaItem row(const char* parent, const char* name, bool dir) {
    FileEntry entry;
    entry.name = name;
    entry.isDirectory = dir;
    return {parent, entry};
  }

  ArchiveLocatorSource source(const wxString& base) {
    return ArchiveLocatorSource([this] { return &model; }, base);
  }

  static std::vector<std::string> names(const LocatorEntries& entries) {
    std::vector<std::string> out;
    for (const LocatorEntry& e : *entries)
      out.push_back(e.name.ToStdString() + (e.isDirectory ? "/" : ""));
    return out;
  }

  ArchiveFileSystemModel model;
};

TEST_F(ArchiveLocatorSourceTest, TypedTextResolvesInsideTheArchiveNeverAboveItsTop) {
  struct Case {
    const char* base;
    const char* typed;
    bool rooted;
    const char* resolved;
  };
  const Case cases[] = {
      {"docs", "img", false, "docs/img"},      // below the shown directory
      {"docs", "/img", true, "img"},           // from the top
      {"docs", "../src", false, "src"},        // up and across
      {"", "a/./b//c", false, "a/b/c"},        // "." and empty components drop out
      {"", "../../..", false, ""},             // the top is as high as it goes
      {"docs", "../../../src", false, "src"},  // climbing past the top stays at it
      {"docs", "img", true, "img"},            // rooted text is taken from the top
      {"docs", "", false, "docs"},
      {"", "", false, ""},
  };
  for (const Case& c : cases) {
    bool ok = false;
    EXPECT_EQ(source(c.base).resolveDirectory(c.typed, c.rooted, ok), c.resolved)
        << c.base << " + " << c.typed;
    EXPECT_TRUE(ok);
  }
}

TEST_F(ArchiveLocatorSourceTest, ListsWhatTheIndexHoldsWithoutTheParentRow) {
  ArchiveLocatorSource docs = source("docs");
  bool ok = false;
  EXPECT_EQ(names(docs.listDirectory("docs", false, ok)),
            (std::vector<std::string>{"img/", "readme.txt"}));
  EXPECT_TRUE(ok);
  EXPECT_EQ(names(docs.listDirectory("docs", true, ok)), std::vector<std::string>{"img/"});
  EXPECT_EQ(names(docs.listDirectory("", false, ok)),
            (std::vector<std::string>{"docs/", "src/", "top.txt"}));

  // A directory the index does not hold (yet) offers nothing and is not found.
  const LocatorEntries none = docs.listDirectory("later", false, ok);
  EXPECT_FALSE(ok);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->empty());

  // Rows that arrive later are offered at once: the source reads the model as it stands.
  model.applyDelta({row("", "later", true), row("later", "x.bin", false)});
  EXPECT_EQ(names(docs.listDirectory("later", false, ok)), std::vector<std::string>{"x.bin"});
  EXPECT_TRUE(ok);

  // Once the panel shows no archive, nothing is offered.
  ArchiveLocatorSource gone([] { return nullptr; }, "docs");
  EXPECT_TRUE(gone.listDirectory("docs", false, ok)->empty());
  EXPECT_FALSE(ok);
  EXPECT_FALSE(gone.isLocal());
}

}  // namespace
}  // namespace tsl
