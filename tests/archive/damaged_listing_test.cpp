// A tar whose header fails its checksum is listed past it, as bsdtar lists it, and the model
// says after which member the archive is damaged; so does one that breaks off after members.
// A walk over its members, as a copy out makes it, passes over such a header too.
#include "archive/archive_model.h"
#include "archive/member_contents.h"
#include "archive/member_store.h"

#include "archive_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tsl {
namespace {
namespace damaged_listing {

std::vector<std::string> rootNames(ArchiveFileSystemModel& model) {
  std::vector<std::string> names;
  for (size_t row = 1; row < model.rowCount(); ++row)
    names.push_back(model.entry(row).name.utf8_string());
  std::sort(names.begin(), names.end());
  return names;
}

// What a walk over the archive's members, as a copy out makes it, hands over of the chosen
// ones; walked: whether it read to the end without a break, passed: whether a check that holds
// the members settled as passed.
std::map<std::string, std::string> walkedMembers(const ArchiveLocation& location,
                                                 const std::vector<std::string>& chosen,
                                                 bool& walked, bool& passed) {
  std::map<std::string, std::string> got;
  std::string current;
  std::string bytes;
  passed = false;
  MemberChecks checks;
  checks.settled = [&](bool ok, const MemberBreak&) {
    passed = ok;
    return true;
  };
  walked = forEachMemberContent(
      location,
      [&](const char* data, size_t length) {
        bytes.append(data, length);
        return true;
      },
      [&] {
        got[current] = bytes;
        return true;
      },
      CancelToken{},
      [&](const ArchiveMemberHeader& header) {
        current = header.path.utf8_string();
        bytes.clear();
        return std::find(chosen.begin(), chosen.end(), current) != chosen.end()
                   ? MemberAction::Read
                   : MemberAction::Skip;
      },
      [&](const MemberBreak& why) {
        ADD_FAILURE() << current << ": " << why.detail;
        return true;
      },
      &checks);
  return got;
}

// Once listed as a copy from the panel finds it, an archive whose third member follows the
// damaged header is walked too: the members past it come out whole, alone or with those
// before it (plain, and in a gzip stream whose check the walk holds its members for, and
// settles as passed).
TEST(DamagedListing, AHeaderThatFailsItsChecksumIsPassedOverAndNamed) {
  test::TempDir dir;
  ArchiveMemberStore::instance().clear();
  test::runPython(dir.path(), R"(
import random
for i in (1, 2, 3):
    open('r%d.bin' % i, 'wb').write(random.Random(i).randbytes(100000))
)");
  // Three members (100,000 bytes each, 196 blocks of data and one of header); the second
  // member's header starts at block 197. The cases flip a bit of its checksum field or of
  // its name, or of the first header's checksum, or cut the archive in the second member's
  // data (bsdtar: "Truncated input file").
  test::runIn(dir.path(),
              "(tar --format=gnu -cf t.tar r1.bin r2.bin r3.bin && tar --format=gnu -cf t.tar.gz "
              "r1.bin r2.bin r3.bin -z)");
  test::runPython(dir.path(), R"(
d = open('t.tar', 'rb').read()
second = 197 * 512
def flipped(at):
    e = bytearray(d)
    e[at] ^= 0x01
    return e
open('sum.tar', 'wb').write(flipped(second + 148))
open('name.tar', 'wb').write(flipped(second + 1))
open('first.tar', 'wb').write(flipped(148))
open('cut.tar', 'wb').write(d[:second + 512 + 50000])
import gzip
open('sum.tar.gz', 'wb').write(gzip.compress(bytes(flipped(second + 148)), mtime=0))
whole = gzip.compress(d, mtime=0)
open('cut.tar.gz', 'wb').write(whole[:second + 512 + 50000])
)");
  test::runIn(dir.path(), "(bsdtar -tf sum.tar 2>&1 | grep -q 'Damaged tar archive')");
  struct Case {
    const char* archive;
    bool opened;
    std::optional<std::string> damagedAfter;
    std::vector<std::string> names;
    bool walk = false;  // whether a copy's walk over r3.bin, and r1.bin with it, is checked
  };
  const std::vector<Case> cases = {
      {"t.tar", true, std::nullopt, {"r1.bin", "r2.bin", "r3.bin"}},
      {"t.tar.gz", true, std::nullopt, {"r1.bin", "r2.bin", "r3.bin"}},
      {"sum.tar", true, "r1.bin", {"r1.bin", "r3.bin"}, true},
      {"name.tar", true, "r1.bin", {"r1.bin", "r3.bin"}},
      {"sum.tar.gz", true, "r1.bin", {"r1.bin", "r3.bin"}, true},
      // No format knows an archive whose first header is damaged (bsdtar: "Unrecognized
      // archive format").
      {"first.tar", false, std::nullopt, {}},
      {"cut.tar", true, "r1.bin", {"r1.bin", "r2.bin"}},
      // Compressed, the cut is where the next header cannot be read: the listing fails, and
      // the panel keeps the rows it showed.
      {"cut.tar.gz", false, "r1.bin", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const ArchiveLocation location(wxString::FromUTF8(dir / c.archive));
    ArchiveFileSystemModel model;
    EXPECT_EQ(
        model.open(location, CancelToken{}, {}, {}, ArchiveFileSystemModel::OpenScope::Browse),
        c.opened);
    const std::optional<wxString>& after = model.damagedAfter();
    EXPECT_EQ(after.has_value(), c.damagedAfter.has_value());
    if (after && c.damagedAfter) {
      EXPECT_EQ(after->utf8_string(), *c.damagedAfter);
    }
    if (c.opened) {
      EXPECT_EQ(rootNames(model), c.names);
    }
    // Nothing past damage is handed to a copy as the archive's plan.
    EXPECT_EQ(ArchiveMemberStore::instance().plan(location) != nullptr,
              std::string(c.archive) == "t.tar.gz");
    if (!c.walk) continue;
    for (const std::vector<std::string>& chosen :
         {std::vector<std::string>{"r3.bin"}, std::vector<std::string>{"r1.bin", "r3.bin"}}) {
      SCOPED_TRACE(chosen.size() == 1 ? "r3.bin" : "r1.bin and r3.bin");
      bool walked = true;
      bool passed = false;
      std::map<std::string, std::string> got = walkedMembers(location, chosen, walked, passed);
      // Read to its end, the archive still had a header that could not be read.
      EXPECT_FALSE(walked);
      EXPECT_EQ(passed, std::string(c.archive) == "sum.tar.gz");
      EXPECT_EQ(got.size(), chosen.size());
      for (const std::string& member : chosen)
        EXPECT_TRUE(got[member] == test::readFile(dir / member)) << member;
    }
  }
}

}  // namespace damaged_listing
}  // namespace
}  // namespace tsl
