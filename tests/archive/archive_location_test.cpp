#include "archive/archive_location.h"

#include "core/text.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

TEST(ArchiveLocation, NestedLocationNamesEachLevel) {
  const ArchiveLocation loc = ArchiveLocation("/data/b.zip").child("inner/x.tar").child("y.iso");
  EXPECT_EQ(loc.joinedPath(), "/data/b.zip/inner/x.tar/y.iso");
  EXPECT_EQ(loc.leafName(), "y.iso");
  EXPECT_EQ(loc.innermostMember(), "y.iso");

  const ArchiveLocation parent = loc.parent();
  EXPECT_EQ(parent.members, std::vector<wxString>{"inner/x.tar"});
  EXPECT_EQ(parent.leafName(), "x.tar");  // the member's last component only
  EXPECT_EQ(parent.child("y.iso"), loc);
  EXPECT_EQ(parent.parent(), ArchiveLocation("/data/b.zip"));
}

TEST(ArchiveLocation, TopLevelLocationIsTheFileItself) {
  const ArchiveLocation loc("/data/b.zip");
  EXPECT_EQ(loc.leafName(), "b.zip");
  EXPECT_TRUE(loc.innermostMember().empty());
  EXPECT_EQ(loc.joinedPath(), "/data/b.zip");
  EXPECT_EQ(loc.parent(), ArchiveLocation());
  EXPECT_EQ(ArchiveLocation("/data/we\\ird.zip").leafName(),
            "we\\ird.zip");  // "\" is a name character
}

TEST(ArchiveLocation, CacheKeySeparatesLevelsWithNulBytes) {
  EXPECT_EQ(ArchiveLocation("/a/b.zip").child("x.tar").cacheKey(),
            std::string("/a/b.zip\0x.tar", 14));
  EXPECT_EQ(ArchiveLocation(wxString::FromUTF8("/\xc3\xa9.zip")).cacheKey(), "/\xc3\xa9.zip");

  // Display texts can coincide where keys do not: a directory inside a member, or the
  // next nested level.
  const ArchiveLocation deep = ArchiveLocation("/a.zip").child("b/c.zip");
  const ArchiveLocation nested = ArchiveLocation("/a.zip").child("b").child("c.zip");
  EXPECT_EQ(deep.joinedPath(), nested.joinedPath());
  EXPECT_NE(deep.cacheKey(), nested.cacheKey());

  // A file name that is not UTF-8 keeps its own bytes in the key.
  const wxString latin = fromFileName("/caf\xe9.zip");
  EXPECT_EQ(ArchiveLocation(latin).cacheKey(), "/caf\xe9.zip");
}

}  // namespace
}  // namespace tsl
