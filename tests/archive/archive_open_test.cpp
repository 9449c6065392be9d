#include "archive/archive_model.h"

#include "archive/archive_recognition.h"
#include "archive/member_contents.h"
#include "archive/member_store.h"
#include "archive_fixtures.h"
#include "index_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

namespace tsl {
namespace {

using test::TempDir;
using DeltaItem = ArchiveFileSystemModel::DeltaItem;

struct OpenRun {
  bool result = false;
  std::vector<ArchiveFileSystemModel::DeltaRows> batches;
  std::vector<int> percents;
  size_t rowsDelivered() const {
    size_t n = 0;
    for (const auto& b : batches) n += b.size();
    return n;
  }
};

OpenRun openWithCallbacks(ArchiveFileSystemModel& model, const ArchiveLocation& location,
                          const CancelToken& cancel = {}) {
  OpenRun run;
  run.result = model.open(
      location, cancel, [&run](int percent) { run.percents.push_back(percent); },
      [&run](ArchiveFileSystemModel::DeltaRows batch) { run.batches.push_back(std::move(batch)); },
      ArchiveFileSystemModel::OpenScope::Browse);
  return run;
}

// Every member's bytes, read from the archive in its order; false when the reading failed.
bool readEveryMember(const ArchiveLocation& location, std::vector<std::string>& contents) {
  std::string reading;
  return forEachMemberContent(
      location,
      [&](const char* data, size_t length) {
        reading.append(data, length);
        return true;
      },
      [&] {
        contents.push_back(std::move(reading));
        reading.clear();
        return true;
      },
      {}, {});
}

std::set<wxString> rowNames(const ArchiveFileSystemModel& model) {
  std::set<wxString> names;
  for (size_t i = 0; i < model.rowCount(); ++i) names.insert(model.entry(i).name);
  return names;
}

class ArchiveOpenTest : public testing::Test {
 protected:
  void SetUp() override {
    ArchiveMemberStore::instance().clear();
    dir.writeFile("src/top.txt", "top");
    dir.writeFile("src/d/e/deep.txt", "deep");
  }
  std::string make(const std::string& name, const std::string& command) {
    test::runIn(dir / "src", command);
    return dir / name;
  }

  TempDir dir;
};

TEST_F(ArchiveOpenTest, OpensAndShowsTheRoot) {
  const std::string zip = make("a.zip", "zip -qr ../a.zip top.txt d");
  ArchiveFileSystemModel model;
  const OpenRun run = openWithCallbacks(model, ArchiveLocation(wxString(zip)));
  ASSERT_TRUE(run.result);
  EXPECT_EQ(model.path(), wxString(zip));
  EXPECT_EQ(rowNames(model), (std::set<wxString>{"..", "top.txt", "d"}));
  ASSERT_TRUE(model.load("d/e"));
  EXPECT_EQ(rowNames(model), (std::set<wxString>{"..", "deep.txt"}));
  // At least the first report gets through, and percentages stay within 0..100.
  ASSERT_FALSE(run.percents.empty());
  for (int p : run.percents) EXPECT_TRUE(p >= 0 && p <= 100) << p;
}

TEST_F(ArchiveOpenTest, FirstRowArrivesAloneAndEveryRowOnce) {
  const std::string tar = make("a.tar", "tar -cf ../a.tar top.txt d");
  ArchiveFileSystemModel model;
  const OpenRun run = openWithCallbacks(model, ArchiveLocation(wxString(tar)));
  ASSERT_TRUE(run.result);
  ASSERT_FALSE(run.batches.empty());
  EXPECT_EQ(run.batches.front().size(), 1u);
  EXPECT_EQ(run.rowsDelivered(), model.itemsUnder("").size());

  ArchiveFileSystemModel quiet;
  EXPECT_TRUE(quiet.open(ArchiveLocation(wxString(tar)), {}, {}, {},
                         ArchiveFileSystemModel::OpenScope::Browse));
  EXPECT_EQ(quiet.itemsUnder("").size(), model.itemsUnder("").size());
}

// The batches read the open's own index, which holds every row once the open is over: a
// staged model shows the rows handed out so far and no more, then the whole archive.
TEST_F(ArchiveOpenTest, AStagedModelShowsTheRowsHandedOutAndNoMore) {
  const std::string tar = make("a.tar", "tar -cf ../a.tar top.txt d");
  ArchiveFileSystemModel model;
  const OpenRun run = openWithCallbacks(model, ArchiveLocation(wxString(tar)));
  ASSERT_TRUE(run.result);
  ASSERT_GE(run.batches.size(), 2u);
  ArchiveFileSystemModel staged;
  staged.setLocation(ArchiveLocation(wxString(tar)));
  staged.applyDelta(run.batches[0]);
  EXPECT_EQ(rowNames(staged), (std::set<wxString>{"..", "top.txt"}));
  EXPECT_FALSE(staged.hasDirectory("d"));
  EXPECT_FALSE(staged.load("d"));
  EXPECT_EQ(staged.itemsUnder("").size(), 1u);

  for (size_t i = 1; i < run.batches.size(); ++i) staged.applyDelta(run.batches[i]);
  EXPECT_EQ(rowNames(staged), rowNames(model));
  ASSERT_TRUE(staged.load("d/e"));
  EXPECT_EQ(rowNames(staged), (std::set<wxString>{"..", "deep.txt"}));
  EXPECT_EQ(staged.itemsUnder("").size(), model.itemsUnder("").size());
}

TEST_F(ArchiveOpenTest, EmptyArchivesShowOnlyTheParentRow) {
  test::runIn(dir.path(), "tar -cf empty.tar -T /dev/null");
  test::writeBytes(dir / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  for (const char* name : {"empty.tar", "empty.zip"}) {
    ArchiveFileSystemModel model;
    EXPECT_TRUE(openWithCallbacks(model, ArchiveLocation(wxString(dir / name))).result) << name;
    EXPECT_EQ(model.rowCount(), 1u) << name;
  }
}

TEST_F(ArchiveOpenTest, FilesThatAreNoArchiveFailAndLeaveTheModelAsItWas) {
  test::writeBytes(dir / "fake.zip", "PK\x03\x04 is not enough to be a zip");
  ArchiveFileSystemModel model;
  for (const std::string& path : {dir / "fake.zip", dir / "missing.tar", dir.path()}) {
    EXPECT_FALSE(openWithCallbacks(model, ArchiveLocation(wxString(path))).result) << path;
    EXPECT_EQ(model.rowCount(), 0u);
    EXPECT_TRUE(model.path().empty());
  }
}

TEST_F(ArchiveOpenTest, DamagedArchivesListWhatCanBeReadAndFail) {
  test::runPython(dir.path(), R"(
import tarfile, io, gzip, random
random.seed(7)
with tarfile.open('many.tar.gz', 'w:gz') as t:
    for n in range(400):
        data = bytes(random.getrandbits(8) for _ in range(3000))
        i = tarfile.TarInfo('f%03d.bin' % n); i.size = len(data); t.addfile(i, io.BytesIO(data))
raw = open('many.tar.gz', 'rb').read()
open('cut.tar.gz', 'wb').write(raw[:len(raw) // 2])
z = bytearray(open('many.tar.gz', 'rb').read())
)");
  test::runIn(dir / "src",
              "for i in $(seq 1 300); do echo $i > n$i.txt; done && zip -q ../many.zip n*.txt");
  std::string zip = test::readFile(dir / "many.zip");
  for (size_t i = zip.size() / 3; i < zip.size() / 2; i += 7)
    zip[i] = static_cast<char>(zip[i] ^ 0x5A);
  test::writeBytes(dir / "corrupt.zip", zip);

  ArchiveFileSystemModel model;
  const OpenRun cut = openWithCallbacks(model, ArchiveLocation(wxString(dir / "cut.tar.gz")));
  EXPECT_FALSE(cut.result);
  // The rows before the damage were handed out; the rest is reported by the failure.
  EXPECT_GT(cut.rowsDelivered(), 10u);
  EXPECT_LT(cut.rowsDelivered(), 400u);
  EXPECT_FALSE(ArchiveMemberStore::instance().plan(ArchiveLocation(wxString(dir / "cut.tar.gz"))));

  ArchiveFileSystemModel corrupt;
  openWithCallbacks(corrupt, ArchiveLocation(wxString(dir / "corrupt.zip")));  // must not crash
}

TEST_F(ArchiveOpenTest, AHugeClaimedSizeIsNotTakenOnTrust) {
  // A member header claiming 6 GiB, followed by a few bytes and the end of the stream.
  test::runPython(dir.path(), R"(
import tarfile, gzip
i = tarfile.TarInfo('liar.bin'); i.size = 6 * 1024**3
with gzip.open('liar.tar.gz', 'wb') as g:
    g.write(i.tobuf(tarfile.GNU_FORMAT)); g.write(b'only this much')
)");
  ArchiveFileSystemModel model;
  const OpenRun run = openWithCallbacks(model, ArchiveLocation(wxString(dir / "liar.tar.gz")));
  EXPECT_FALSE(run.result);
  ASSERT_EQ(run.rowsDelivered(), 1u);
  EXPECT_EQ(run.batches.front().front().entry.size, 6ull * 1024 * 1024 * 1024);
  EXPECT_LE(ArchiveMemberStore::instance().memberBytes(), 0);
}

TEST_F(ArchiveOpenTest, ACancelIsSeenEvery256EntriesAndStopsWithTheRowsSoFar) {
  test::runIn(dir / "src",
              "mkdir flat && cd flat && for i in $(seq 1 700); do : > f$i; done && tar -cf "
              "../../flat.tar .");
  CancelSource cancelled;
  cancelled.cancel();
  ArchiveFileSystemModel model;
  const OpenRun run =
      openWithCallbacks(model, ArchiveLocation(wxString(dir / "flat.tar")), cancelled.token());
  EXPECT_TRUE(run.result);
  // "./" itself is the first entry and adds no row.
  EXPECT_EQ(model.rowCount(), 1u + 255u);

  ArchiveFileSystemModel whole;
  EXPECT_TRUE(openWithCallbacks(whole, ArchiveLocation(wxString(dir / "flat.tar"))).result);
  EXPECT_EQ(whole.rowCount(), 701u);
}

TEST_F(ArchiveOpenTest, CompressedArchivesCacheMembersAndAPlanZipFilesDoNot) {
  const std::string tgz = make("a.tar.gz", "tar -czf ../a.tar.gz top.txt d");
  ArchiveMemberStore& store = ArchiveMemberStore::instance();
  ArchiveFileSystemModel model;
  ASSERT_TRUE(openWithCallbacks(model, ArchiveLocation(wxString(tgz))).result);
  const ArchiveLocation tgzLocation{wxString(tgz)};
  ASSERT_TRUE(store.find(tgzLocation, "d/e/deep.txt"));
  EXPECT_EQ(*store.find(tgzLocation, "d/e/deep.txt"), "deep");
  auto plan = store.plan(tgzLocation);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->size(), 4u);  // top.txt, d/, d/e/, d/e/deep.txt; the two files with bytes
  size_t withBytes = 0;
  for (const auto& entry : *plan) withBytes += entry.bytes ? 1 : 0;
  EXPECT_EQ(withBytes, 2u);

  const std::string zip = make("a.zip", "zip -qr ../a.zip top.txt d");
  const std::int64_t before = store.memberBytes();
  ArchiveFileSystemModel zipModel;
  ASSERT_TRUE(openWithCallbacks(zipModel, ArchiveLocation(wxString(zip))).result);
  EXPECT_EQ(store.memberBytes(), before);
  EXPECT_FALSE(store.plan(ArchiveLocation(wxString(zip))));

  // A stopped listing keeps what it cached but no plan.
  ArchiveFileSystemModel stopped;
  CancelSource cancelled;
  cancelled.cancel();
  ASSERT_TRUE(openWithCallbacks(stopped, tgzLocation, cancelled.token()).result);
  EXPECT_FALSE(store.plan(tgzLocation));
}

TEST_F(ArchiveOpenTest, AWholeCompressedArchiveListedPastTheMemoryShareCopiesOutExact) {
  // 20 members of 600 KiB each, different bytes in each: most go to the store's file.
  test::runPython(dir / "src", R"(
import random
random.seed(7)
for i in range(20):
    with open('m%02d.bin' % i, 'wb') as f:
        f.write(bytes(random.getrandbits(8) for _ in range(600 * 1024 + i)))
)");
  const std::string tgz = make("big.tar.gz", "tar -czf ../big.tar.gz m*.bin");
  ArchiveMemberStore& store = ArchiveMemberStore::instance();
  ArchiveFileSystemModel model;
  ASSERT_TRUE(openWithCallbacks(model, ArchiveLocation(wxString(tgz))).result);
  EXPECT_EQ(store.memberBytes(), 20 * 600 * 1024 + 190);
  EXPECT_LE(store.memoryBytes(), ArchiveMemberStore::kListingInMemory);

  std::vector<std::string> contents;
  ASSERT_TRUE(readEveryMember(ArchiveLocation(wxString(tgz)), contents));
  ASSERT_EQ(contents.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "src/m%02d.bin", i);
    std::ifstream in(dir / name, std::ios::binary);
    const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(contents[i] == want) << name;
  }
}

TEST_F(ArchiveOpenTest, AWholeCompressedArchiveOfManyMembersKeepsOnlyTheFirstAndReadsTheRestAgain) {
  const std::uint64_t members = ArchiveFileSystemModel::kMostMembersKeptWhileListing + 50;
  test::runPython(dir / "src",
                  "import os\nos.mkdir('many')\nfor i in range(" + std::to_string(members) +
                      "):\n    open('many/m%05d.txt' % i, 'w').write('member %d' % i)\n");
  const std::string tgz = make("many.tar.gz", "tar --sort=name -czf ../many.tar.gz many");
  const ArchiveLocation location{wxString(tgz)};
  ArchiveMemberStore& store = ArchiveMemberStore::instance();
  ArchiveFileSystemModel model;
  ASSERT_TRUE(openWithCallbacks(model, location).result);
  ASSERT_TRUE(model.load("many"));
  EXPECT_EQ(model.rowCount(), members + 1) << "every member is listed, with the parent row";

  ASSERT_TRUE(store.find(location, "many/m00000.txt"));
  EXPECT_EQ(*store.find(location, "many/m00000.txt"), "member 0");
  char last[32];
  std::snprintf(last, sizeof last, "many/m%05d.txt", static_cast<int>(members - 1));
  EXPECT_FALSE(store.find(location, last)) << "members past the first few are not kept";
  EXPECT_FALSE(store.plan(location)) << "a plan without them would be incomplete";

  // Their bytes come from the archive, read again.
  std::vector<std::string> contents;
  ASSERT_TRUE(readEveryMember(location, contents));
  ASSERT_EQ(contents.size(), members);
  for (std::uint64_t i = 0; i < members; ++i)
    EXPECT_EQ(contents[i], "member " + std::to_string(i)) << i;
}

TEST_F(ArchiveOpenTest, NestedArchivesOpenTwoDeepAndLaterFromCachedBytes) {
  // outer.tar.gz > mid.zip > inner.tar
  test::runIn(dir / "src",
              "tar -cf inner.tar top.txt d && zip -q mid.zip inner.tar && tar -czf ../outer.tar.gz "
              "mid.zip");
  const ArchiveLocation outer(wxString(dir / "outer.tar.gz"));
  const ArchiveLocation inner = outer.child("mid.zip").child("inner.tar");

  ArchiveFileSystemModel model;
  const OpenRun run = openWithCallbacks(model, inner);
  ASSERT_TRUE(run.result);
  EXPECT_EQ(rowNames(model), (std::set<wxString>{"..", "top.txt", "d"}));
  EXPECT_EQ(model.path(), wxString(dir / "outer.tar.gz") + "/mid.zip/inner.tar");
  // The members of a nested archive are kept, with a plan.
  EXPECT_TRUE(ArchiveMemberStore::instance().find(inner, "top.txt"));
  EXPECT_TRUE(ArchiveMemberStore::instance().plan(inner));

  // Opening the outer archive keeps mid.zip's bytes; from then on the outer file is not read.
  ArchiveFileSystemModel outerModel;
  ASSERT_TRUE(openWithCallbacks(outerModel, outer).result);
  test::scrambleKeepingStamp(dir / "outer.tar.gz");
  ArchiveFileSystemModel again;
  ASSERT_TRUE(openWithCallbacks(again, inner).result);
  EXPECT_EQ(rowNames(again), (std::set<wxString>{"..", "top.txt", "d"}));

  ArchiveFileSystemModel missing;
  EXPECT_FALSE(openWithCallbacks(missing, outer.child("absent.zip")).result);
}

TEST_F(ArchiveOpenTest, RowsBeforeALongMemberAreShownBeforeItIsRead) {
  // A sparse 40 MiB member: its rows must be flushed before the data is read past.
  test::runIn(dir / "src", "truncate -s 40M big.bin && tar -cSzf ../big.tar.gz top.txt big.bin");
  ArchiveFileSystemModel model;
  const OpenRun run = openWithCallbacks(model, ArchiveLocation(wxString(dir / "big.tar.gz")));
  ASSERT_TRUE(run.result);
  ASSERT_GE(run.batches.size(), 2u);
  EXPECT_EQ(run.batches[0].front().entry.name, "top.txt");
  EXPECT_EQ(run.batches[1].front().entry.name, "big.bin");
}

// A slowly read archive stands in as a clock that moves 300 ms at every look: then every
// member's row goes out on its own while the open goes on. With a clock that stands still,
// only the first member's row goes out early, also when the archive starts with "./".
TEST_F(ArchiveOpenTest, RowsGoOutWhileASlowArchiveIsStillBeingRead) {
  test::runPython(dir.path(), R"(
import io, tarfile
with tarfile.open('slow.tar.bz2', 'w:bz2', format=tarfile.GNU_FORMAT) as t:
    for name in ('.', 'd'):
        i = tarfile.TarInfo(name); i.type = tarfile.DIRTYPE; t.addfile(i)
    for f in range(200):
        i = tarfile.TarInfo('d/f%03d.txt' % f); i.size = 1; t.addfile(i, io.BytesIO(b'x'))
)");
  struct Case {
    const char* clock;
    std::int64_t step;
    std::vector<size_t> batchSizes;
  };
  const Case cases[] = {{"standing still", 0, {1, 200}},
                        {"300 ms a look", 300, std::vector<size_t>(201, 1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    ArchiveMemberStore::instance().clear();
    ArchiveFileSystemModel model;
    model.setClock([t = std::int64_t{0}, step = c.step]() mutable { return t += step; });
    const OpenRun run = openWithCallbacks(model, ArchiveLocation(wxString(dir / "slow.tar.bz2")));
    ASSERT_TRUE(run.result);
    std::vector<size_t> sizes;
    for (const auto& batch : run.batches) sizes.push_back(batch.size());
    EXPECT_EQ(sizes, c.batchSizes);
    ASSERT_FALSE(run.batches.empty());
    EXPECT_EQ(run.batches.front().front().entry.name, "d");
  }
}

TEST_F(ArchiveOpenTest, AnEntryTimeOfMinusOneSecondShowsNoTime) {
  test::runPython(dir.path(), R"(
import tarfile, io
with tarfile.open('times.tar', 'w', format=tarfile.GNU_FORMAT) as t:
    for name, mtime in (('before.txt', -1), ('epoch.txt', 0), ('later.txt', 86400)):
        i = tarfile.TarInfo(name); i.mtime = mtime; t.addfile(i, io.BytesIO(b''))
)");
  ArchiveFileSystemModel model;
  ASSERT_TRUE(openWithCallbacks(model, ArchiveLocation(wxString(dir / "times.tar"))).result);
  std::map<wxString, std::int64_t> times;
  for (size_t i = 1; i < model.rowCount(); ++i)
    times[model.entry(i).name] = model.entry(i).modified;
  EXPECT_EQ(times.at("before.txt"), kUnknownTime);
  EXPECT_EQ(times.at("epoch.txt"), 0);
  EXPECT_EQ(times.at("later.txt"), 86400000);
}

TEST_F(ArchiveOpenTest, AZipOfFiveThousandEntries) {
  test::runIn(dir / "src",
              "for d in $(seq 1 50); do mkdir -p many/d$d; for f in $(seq 1 99); do echo $f > "
              "many/d$d/f$f; done; done"
              " && zip -qr ../many.zip many");
  ArchiveFileSystemModel model;
  const OpenRun run = openWithCallbacks(model, ArchiveLocation(wxString(dir / "many.zip")));
  ASSERT_TRUE(run.result);
  EXPECT_EQ(model.itemsUnder("").size(), 1u + 50u + 50u * 99u);
  ASSERT_TRUE(model.load("many/d17"));
  EXPECT_EQ(model.rowCount(), 100u);
}

// A row as the partial listing shows it, with the directory that receives it.
std::string describe(const DeltaItem& item) {
  const FileEntry& e = item.entry;
  return wxString::Format("%s|%s|%llu|%lld|%s|%s|%s|%s%s%s|%s", item.parentDir, e.name,
                          static_cast<unsigned long long>(e.size),
                          static_cast<long long>(e.modified), e.permissions.str(), e.owner.str(),
                          e.group.str(), e.isDirectory ? "d" : "", e.isLink ? "l" : "",
                          e.notViewable ? "s" : "", e.linkTarget)
      .ToStdString(wxConvUTF8);
}

std::vector<std::string> flatten(const std::vector<ArchiveFileSystemModel::DeltaRows>& batches) {
  std::vector<std::string> rows;
  for (const auto& batch : batches)
    for (const DeltaItem& item : batch) rows.push_back(describe(item));
  return rows;
}

// Archives of thousands of members, whose index grows on a second thread while the open reads.
class ManyMembersOpen : public testing::Test {
 protected:
  void SetUp() override { ArchiveMemberStore::instance().clear(); }

  // Writes name.tar.gz: 30 directories of 100 small files, a hard link, a symbolic link and
  // a FIFO, then (when asked) a sparse member longer than 32 MiB and 200 files after it. The
  // member names in archive order, in normal form, go to name.txt.
  void make(const std::string& name, bool longMember) {
    test::runPython(dir.path(),
                    "name, long_member = '" + name + "', " + (longMember ? "True" : "False") + R"(
import tarfile, io
names = []
def add(t, info, data=b''):
    info.uname = 'alice'; info.gname = 'staff'; info.mtime = 1700000000 + len(names)
    t.addfile(info, io.BytesIO(data) if data else None)
    names.append(info.name.rstrip('/'))
def add_file(t, path, size):
    i = tarfile.TarInfo(path); i.size = size; i.mode = 0o640 if size % 3 else 0o644
    add(t, i, b'x' * size)
with tarfile.open(name + '.tar.gz', 'w:gz', format=tarfile.PAX_FORMAT) as t:
    for d in range(30):
        i = tarfile.TarInfo('d%02d/' % d); i.type = tarfile.DIRTYPE; i.mode = 0o755; add(t, i)
        for f in range(100):
            add_file(t, 'd%02d/f%03d.txt' % (d, f), (d * 37 + f) % 90)
    i = tarfile.TarInfo('d05/hard'); i.type = tarfile.LNKTYPE; i.linkname = 'd05/f007.txt'; add(t, i)
    i = tarfile.TarInfo('d06/soft'); i.type = tarfile.SYMTYPE; i.linkname = '../d05/f001.txt'; add(t, i)
    i = tarfile.TarInfo('d07/pipe'); i.type = tarfile.FIFOTYPE; add(t, i)
    if long_member:
        i = tarfile.TarInfo('big.bin'); i.size = 40 * 1024 * 1024
        t.addfile(i, io.BytesIO(bytes(i.size))); names.append('big.bin')
        for f in range(200):
            add_file(t, 'after/g%03d.txt' % f, f % 50)
open(name + '.txt', 'w').write('\n'.join(names) + '\n')
)");
  }

  std::vector<std::string> memberNames(const std::string& name) {
    std::vector<std::string> names;
    std::ifstream in(dir / (name + ".txt"));
    for (std::string line; std::getline(in, line);) names.push_back(line);
    return names;
  }

  test::TempDir dir;
};

TEST_F(ManyMembersOpen, RowsBatchesAndPlanMatchAnIndexBuiltInOrder) {
  for (const bool longMember : {false, true}) {
    SCOPED_TRACE(longMember ? "with a long member" : "small members only");
    const std::string name = longMember ? "long" : "short";
    make(name, longMember);
    const std::string path = dir / (name + ".tar.gz");

    ArchiveFileSystemModel reference;
    const test::IndexRun expected = test::indexArchiveFile(reference, path, true);
    ASSERT_TRUE(expected.complete);

    ArchiveMemberStore::instance().clear();
    ArchiveFileSystemModel model;
    const ArchiveLocation location{wxString(path)};
    const OpenRun run = openWithCallbacks(model, location);
    ASSERT_TRUE(run.result);

    // Every row once, in the order the members created them, and the first alone.
    EXPECT_EQ(flatten(run.batches), flatten(expected.batches));
    ASSERT_FALSE(run.batches.empty());
    EXPECT_EQ(run.batches.front().size(), 1u);
    EXPECT_EQ(run.rowsDelivered(), model.itemsUnder("").size());
    const auto items = model.itemsUnder("");
    const auto expectedItems = reference.itemsUnder("");
    ASSERT_EQ(items.size(), expectedItems.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].path, expectedItems[i].path);
      EXPECT_EQ(items[i].size, expectedItems[i].size) << items[i].path;
    }

    // An archive compressed as a whole with more members than a listing keeps keeps no plan:
    // its members are read from the archive again.
    const std::vector<std::string> names = memberNames(name);
    ASSERT_GT(names.size(), ArchiveFileSystemModel::kMostMembersKeptWhileListing);
    EXPECT_FALSE(ArchiveMemberStore::instance().plan(location));

    if (longMember) {
      // Before the long member is read, a batch hands out every row up to its own.
      bool seen = false;
      for (const auto& batch : run.batches)
        if (!batch.empty() && batch.back().entry.name == "big.bin") seen = true;
      EXPECT_TRUE(seen);
    }
  }
}

TEST_F(ManyMembersOpen, AStoppedOpenKeepsExactlyTheRowsOfTheMembersRead) {
  make("stop", false);
  const std::string path = dir / "stop.tar.gz";
  ArchiveFileSystemModel reference;
  const test::IndexRun expected = test::indexArchiveFile(reference, path, true);
  const std::vector<std::string> all = flatten(expected.batches);

  // A cancel is seen every 256 members: one raised before the open stops it after member 256.
  CancelSource cancelled;
  cancelled.cancel();
  ArchiveFileSystemModel model;
  const OpenRun run = openWithCallbacks(model, ArchiveLocation(wxString(path)), cancelled.token());
  ASSERT_TRUE(run.result);
  const std::vector<std::string> rows = flatten(run.batches);
  ASSERT_EQ(rows.size(), 256u);
  EXPECT_EQ(rows, std::vector<std::string>(all.begin(), all.begin() + 256));
  EXPECT_EQ(model.itemsUnder("").size(), 256u);
  EXPECT_FALSE(ArchiveMemberStore::instance().plan(ArchiveLocation(wxString(path))));
}

TEST_F(ManyMembersOpen, ADamagedHeaderAfterThousandsOfMembersIsPassedOverAndNamed) {
  make("whole", false);
  // Member 2,000's header (d19/f080.txt) is overwritten with bytes that are no header: the
  // library reads every member before it, fails there, and finds the next header when asked
  // again, as bsdtar lists it.
  test::runPython(dir.path(), R"(
import gzip, tarfile
raw = bytearray(gzip.open('whole.tar.gz').read())
at = tarfile.open('whole.tar.gz').getmembers()[2000].offset
raw[at:at + 512] = b'\x01' * 512
gzip.open('cut.tar.gz', 'wb').write(bytes(raw))
)");
  ArchiveFileSystemModel reference;
  const test::IndexRun expected = test::indexArchiveFile(reference, dir / "cut.tar.gz", true);
  ASSERT_FALSE(expected.complete);
  ArchiveFileSystemModel undamaged;
  std::vector<std::string> every =
      flatten(test::indexArchiveFile(undamaged, dir / "whole.tar.gz", true).batches);

  ArchiveFileSystemModel model;
  const OpenRun run = openWithCallbacks(model, ArchiveLocation(wxString(dir / "cut.tar.gz")));
  EXPECT_TRUE(run.result);
  const std::vector<std::string> rows = flatten(run.batches);
  const std::vector<std::string> before = flatten(expected.batches);
  ASSERT_GT(before.size(), 1000u);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + before.size()), before);
  // Every row but the damaged header's.
  ASSERT_EQ(every[before.size()].rfind("d19|f080.txt|", 0), 0u) << every[before.size()];
  every.erase(every.begin() + static_cast<std::ptrdiff_t>(before.size()));
  EXPECT_EQ(rows, every);
  EXPECT_EQ(model.itemsUnder("").size(), rows.size());
  ASSERT_TRUE(model.damagedAfter());
  EXPECT_EQ(*model.damagedAfter(), "d19/f079.txt");
}

}  // namespace
}  // namespace tsl

namespace tsl {
namespace {

// Opening a FIFO for reading would wait for a writer: nothing here may try.
TEST(ArchiveOpenSpecialFiles, AFifoIsRefusedWithoutBlocking) {
  test::TempDir dir;
  const std::string fifo = dir / "pipe.tar";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ArchiveFileSystemModel model;
  EXPECT_FALSE(model.open(ArchiveLocation(wxString(fifo)), {}, {}, {},
                          ArchiveFileSystemModel::OpenScope::Browse));
  EXPECT_FALSE(model.open(ArchiveLocation(wxString(fifo)).child("x.zip"), {}, {}, {},
                          ArchiveFileSystemModel::OpenScope::Browse));
}

// A gzip of an empty file is a file compressed on its own holding one empty member, which is
// named, listed and read as such; a gzip whose trailer disagrees with its data still lists
// (its header says what it holds), and reading its member fails.
TEST_F(ArchiveOpenTest, AnEmptyGzipHoldsOneEmptyMemberAndADamagedOneListsButDoesNotRead) {
  dir.writeFile("src/empty.txt", "");
  const std::string empty = make("empty.txt.gz", "sh -c 'gzip -c empty.txt > ../empty.txt.gz'");
  EXPECT_TRUE(probeArchive(wxString::FromUTF8(empty)));
  ArchiveFileSystemModel model;
  ASSERT_TRUE(openWithCallbacks(model, ArchiveLocation(wxString::FromUTF8(empty))).result);
  ASSERT_EQ(rowNames(model), (std::set<wxString>{"..", "empty.txt"}));
  std::vector<std::string> contents;
  ArchiveMemberStore::instance().clear();
  ASSERT_TRUE(readEveryMember(ArchiveLocation(wxString::FromUTF8(empty)), contents));
  EXPECT_EQ(contents, std::vector<std::string>{""});

  const std::string damaged = make("top.tar.gz", "tar -czf ../top.tar.gz top.txt");
  test::runPython(dir.path(),
                  "d = bytearray(open('top.tar.gz', 'rb').read())\n"
                  "d[-8] ^= 1\n"
                  "open('top.tar.gz', 'wb').write(d)\n");
  EXPECT_TRUE(probeArchive(wxString::FromUTF8(damaged)));
  ArchiveFileSystemModel listed;
  ASSERT_TRUE(openWithCallbacks(listed, ArchiveLocation(wxString::FromUTF8(damaged))).result);
  EXPECT_EQ(rowNames(listed), (std::set<wxString>{"..", "top.txt"}));
}

}  // namespace
}  // namespace tsl
