#include "archive/archive_model.h"

#include "archive/member_store.h"
#include "archive_fixtures.h"

#include <gtest/gtest.h>

#include <set>

namespace tsl {
namespace {

using test::TempDir;
using DeltaItem = ArchiveFileSystemModel::DeltaItem;

struct OpenRun {
    bool result = false;
    std::vector<std::vector<DeltaItem>> batches;
    std::vector<int> percents;
    size_t rowsDelivered() const {
        size_t n = 0;
        for (const auto& b : batches) n += b.size();
        return n;
    }
};

OpenRun openWithCallbacks(ArchiveFileSystemModel& model, const ArchiveLocation& location,
                          const ArchiveFileSystemModel::KeepGoing& keepGoing = {}) {
    OpenRun run;
    run.result = model.open(
        location, keepGoing, [&run](int percent) { run.percents.push_back(percent); },
        [&run](std::vector<DeltaItem> batch) { run.batches.push_back(std::move(batch)); },
        ArchiveFileSystemModel::OpenScope::Browse);
    return run;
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
    EXPECT_TRUE(quiet.open(ArchiveLocation(wxString(tar)), {}, {}, {}, ArchiveFileSystemModel::OpenScope::Browse));
    EXPECT_EQ(quiet.itemsUnder("").size(), model.itemsUnder("").size());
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
    test::runIn(dir / "src", "for i in $(seq 1 300); do echo $i > n$i.txt; done && zip -q ../many.zip n*.txt");
    std::string zip = test::readFile(dir / "many.zip");
    for (size_t i = zip.size() / 3; i < zip.size() / 2; i += 7) zip[i] = static_cast<char>(zip[i] ^ 0x5A);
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

TEST_F(ArchiveOpenTest, KeepGoingIsAskedEvery256EntriesAndStopsWithTheRowsSoFar) {
    test::runIn(dir / "src", "mkdir flat && cd flat && for i in $(seq 1 700); do : > f$i; done && tar -cf ../../flat.tar .");
    int asked = 0;
    ArchiveFileSystemModel model;
    const OpenRun run = openWithCallbacks(model, ArchiveLocation(wxString(dir / "flat.tar")), [&asked] {
        ++asked;
        return false;
    });
    EXPECT_TRUE(run.result);
    // "./" itself is the first entry and adds no row.
    EXPECT_EQ(model.rowCount(), 1u + 255u);
    EXPECT_GE(asked, 1);

    int calls = 0;
    ArchiveFileSystemModel whole;
    EXPECT_TRUE(openWithCallbacks(whole, ArchiveLocation(wxString(dir / "flat.tar")), [&calls] {
                    ++calls;
                    return true;
                }).result);
    EXPECT_EQ(whole.rowCount(), 701u);
    EXPECT_LE(calls, 3 + 1);  // 701 entries: at 256 and 512 (and once at the end)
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
    ASSERT_TRUE(openWithCallbacks(stopped, tgzLocation, [] { return false; }).result);
    EXPECT_FALSE(store.plan(tgzLocation));
}

TEST_F(ArchiveOpenTest, NestedArchivesOpenTwoDeepAndLaterFromCachedBytes) {
    // outer.tar.gz > mid.zip > inner.tar
    test::runIn(dir / "src", "tar -cf inner.tar top.txt d && zip -q mid.zip inner.tar && tar -czf ../outer.tar.gz mid.zip");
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
    for (size_t i = 1; i < model.rowCount(); ++i) times[model.entry(i).name] = model.entry(i).modified;
    EXPECT_EQ(times.at("before.txt"), kUnknownTime);
    EXPECT_EQ(times.at("epoch.txt"), 0);
    EXPECT_EQ(times.at("later.txt"), 86400000);
}

TEST_F(ArchiveOpenTest, AZipOfFiveThousandEntries) {
    test::runIn(dir / "src",
                "for d in $(seq 1 50); do mkdir -p many/d$d; for f in $(seq 1 99); do echo $f > many/d$d/f$f; done; done"
                " && zip -qr ../many.zip many");
    ArchiveFileSystemModel model;
    const OpenRun run = openWithCallbacks(model, ArchiveLocation(wxString(dir / "many.zip")));
    ASSERT_TRUE(run.result);
    EXPECT_EQ(model.itemsUnder("").size(), 1u + 50u + 50u * 99u);
    ASSERT_TRUE(model.load("many/d17"));
    EXPECT_EQ(model.rowCount(), 100u);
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
    EXPECT_FALSE(model.open(ArchiveLocation(wxString(fifo)), {}, {}, {}, ArchiveFileSystemModel::OpenScope::Browse));
    EXPECT_FALSE(model.open(ArchiveLocation(wxString(fifo)).child("x.zip"), {}, {}, {},
                            ArchiveFileSystemModel::OpenScope::Browse));
}

}  // namespace
}  // namespace tsl
