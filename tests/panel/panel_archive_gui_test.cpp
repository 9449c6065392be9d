// Archives and disc images opened in a panel: the kinds of archive, nesting, leaving, the staged
// listing, stopping an opening, and archives that cannot be read.
#include "panel/panel.h"

#include "archive/archive_location.h"
#include "archive/archive_model.h"
#include "archive/archive_recognition.h"
#include "archive/member_store.h"
#include "core/file_entry.h"
#include "core/history_list.h"
#include "model/file_system_model.h"
#include "model/local_file_system_model.h"
#include "views/listing_view.h"

#include "../archive/archive_fixtures.h"
#include "support/gui_test.h"
#include "support/panel_frame.h"
#include "support/panel_wait.h"
#include "support/temp_dir.h"
#include "support/build_tree.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/sizer.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tsl {
namespace {

namespace fs = std::filesystem;

// Answers every modal dialog at once; an archive in a panel must never ask anything.
class DialogCounter : public wxModalDialogHook {
 public:
  DialogCounter() { Register(); }
  ~DialogCounter() override { Unregister(); }
  int count = 0;

 protected:
  int Enter(wxDialog*) override {
    ++count;
    return wxID_OK;
  }
  void Exit(wxDialog*) override {}
};

// Whether events wait in a handler's own queue (the toolkit offers no public question).
struct QueuePeek : wxEvtHandler {
  static bool hasPending(wxEvtHandler& handler) {
    wxList* wxEvtHandler::*queue = &QueuePeek::m_pendingEvents;
    wxCriticalSectionLocker lock(handler.*(&QueuePeek::m_pendingEventsLock));
    return (handler.*queue) && !(handler.*queue)->IsEmpty();
  }
};

class PanelArchiveTest : public test::PanelFrameTest {
 protected:
  void SetUp() override {
    HistoryList::get(HistoryKind::Directories).assign({});
    ArchiveMemberStore::instance().clear();
    PanelFrameTest::SetUp();
    if (HasFatalFailure()) return;
    tmp.writeFile("tree/docs/readme.txt", "read me");
    tmp.writeFile("tree/top.txt", "top");
  }

  std::vector<wxString> rowNames() const {
    std::vector<wxString> names;
    for (size_t row = 0; row < panel->model()->rowCount(); ++row) {
      names.push_back(panel->model()->entry(row).name);
    }
    return names;
  }

  // Enter on the named row, then the event loop until no archive is being read.
  void enter(const wxString& name) {
    putCursorOn(name);
    panel->openCursorEntry();
    ASSERT_TRUE(test::settled(*panel));
    ASSERT_TRUE(
        test::waitFor([&] { return !panel->archives().isOpening(); }, std::chrono::minutes(2)));
  }
  // Backspace: one level up, out of the archive at its top.
  void up() {
    panel->goToParent();
    ASSERT_TRUE(test::waitFor([&] { return !panel->archives().isOpening() && !panel->isLoading(); },
                              std::chrono::minutes(2)));
  }

  // Hands the panel the deliveries queued for it one at a time, without running the rest of
  // the event loop, until done() holds; false when nothing more comes.
  bool deliverUntil(const std::function<bool()>& done) {
    wxEvtHandler& handler = *panel;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
      while (!QueuePeek::hasPending(handler)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      handler.ProcessPendingEvents();
    }
    return true;
  }
};

// Each kind opens to its top directory, its directories are entered and left row by row, and
// Backspace at the top goes back to the folder with the cursor on the archive. Nothing inside
// an archive enters the directory history.
TEST_F(PanelArchiveTest, EveryKindOpensLikeADirectoryAndIsLeftToItsFolder) {
  struct Case {
    const char* name;
    const char* command;
  };
  const Case cases[] = {
      {"data.tar.gz", "tar -czf ../data.tar.gz docs top.txt"},
      {"data.zip", "zip -qr ../data.zip docs top.txt"},
      {"data.7z", "7z a -bd ../data.7z docs top.txt"},
      {"disc.iso", "genisoimage -quiet -udf -o ../disc.iso ."},
  };
  for (const Case& c : cases) test::runIn(tmp / "tree", c.command);
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  const auto& history = HistoryList::get(HistoryKind::Directories).entries();
  const size_t recorded = history.size();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enter(c.name);
    ASSERT_EQ(panel->sourceKind(), SourceKind::Archive);
    EXPECT_EQ(panel->chrome().headerText(), dir(c.name));
    EXPECT_GE(panel->rowOfName("docs"), 0);
    EXPECT_GE(panel->rowOfName("top.txt"), 0);
    EXPECT_EQ(panel->model()->entry(0).name, "..");

    enter("docs");
    EXPECT_EQ(panel->chrome().headerText(), dir(c.name) + "/docs");
    EXPECT_EQ(rowNames(), (std::vector<wxString>{"..", "readme.txt"}));
    up();
    EXPECT_EQ(panel->sourceKind(), SourceKind::Archive);
    EXPECT_EQ(cursorName(), "docs");
    up();
    EXPECT_EQ(panel->sourceKind(), SourceKind::Local);
    EXPECT_EQ(panel->modelPath(), dir());
    EXPECT_EQ(cursorName(), c.name);
  }
  // Only the folder left to is recorded, never a place inside an archive.
  for (const wxString& entry : history) EXPECT_EQ(entry, dir()) << entry;
  EXPECT_GE(history.size(), recorded);

  // Leaving the level from deep inside goes straight back to the folder; Root goes to the top.
  enter("data.zip");
  enter("docs");
  panel->goToRoot();
  EXPECT_EQ(panel->chrome().headerText(), dir("data.zip"));
  enter("docs");
  panel->leaveLevel();
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->modelPath(), dir());
  EXPECT_EQ(cursorName(), "data.zip");
}

// An archive inside an archive opens as a level of its own; leaving it opens the enclosing one
// again with the cursor on the inner archive, wherever it lies in it.
TEST_F(PanelArchiveTest, ANestedArchiveIsLeftToItsEnclosingArchive) {
  test::runIn(tmp / "tree", "tar -czf docs/inner.tar.gz top.txt");
  test::runIn(tmp / "tree", "zip -qr ../outer.zip docs top.txt");
  ASSERT_TRUE(test::showDirectory(*panel, dir()));

  enter("outer.zip");
  enter("docs");
  enter("inner.tar.gz");
  ASSERT_EQ(panel->sourceKind(), SourceKind::Archive);
  const ArchiveFileSystemModel* inner = panel->archives().model();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->location().members, std::vector<wxString>{"docs/inner.tar.gz"});
  EXPECT_EQ(rowNames(), (std::vector<wxString>{"..", "top.txt"}));

  up();
  ASSERT_TRUE(test::waitFor([&] { return cursorName() == "inner.tar.gz"; }));
  EXPECT_TRUE(panel->archives().model()->location().members.empty());
  EXPECT_EQ(panel->chrome().headerText(), dir("outer.zip") + "/docs");
  up();
  up();
  EXPECT_EQ(panel->modelPath(), dir());
  EXPECT_EQ(cursorName(), "outer.zip");
}

// An archive whose opening was stopped part way is come back to as it was from an archive
// nested in it: partial, with the rows it had, not read again to the end.
TEST_F(PanelArchiveTest, AnArchiveStoppedPartWayIsComeBackToAsItWas) {
  test::runIn(tmp / "tree", "zip -q inner.zip top.txt && tar -cf ../part.tar inner.zip docs");
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  putCursorOn("part.tar");
  panel->openCursorEntry();
  ASSERT_TRUE(
      deliverUntil([&] { return panel->archives().isStaged() || !panel->archives().isOpening(); }));
  ASSERT_TRUE(panel->archives().isStaged());
  ASSERT_TRUE(panel->cancelLoading());
  const wxString partial = panel->chrome().headerText();
  ASSERT_TRUE(partial.StartsWith(dir("part.tar") + "  —  partial (stopped at ")) << partial;
  const size_t rows = panel->model()->rowCount();

  enter("inner.zip");
  ASSERT_NE(panel->archives().model(), nullptr);
  EXPECT_EQ(panel->archives().model()->location().members, std::vector<wxString>{"inner.zip"});
  up();
  EXPECT_EQ(panel->chrome().headerText(), partial);
  EXPECT_EQ(cursorName(), "inner.zip");
  EXPECT_EQ(panel->model()->rowCount(), rows);
}

// An archive opened from a search hit, and one nested in it, are left level by level with Enter
// on "..": back in the enclosing archive, then back in the search results, the cursor on the
// hit, the results as they were.
TEST_F(PanelArchiveTest, AnArchiveOpenedFromASearchHitIsLeftBackToTheResults) {
  test::runIn(tmp / "tree", "tar -czf docs/inner.tar.gz top.txt");
  test::runIn(tmp / "tree", "zip -qr ../outer.zip docs top.txt");
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  std::unique_ptr<FileSystemModel> hits = makeLocalModel(dir());
  ASSERT_TRUE(hits->load(dir()));
  const FileSystemModel* results = hits.get();
  panel->installSource(SourceKind::SearchResults, std::move(hits));
  focusPanel();

  // Enter on a hit belongs to the search, which is not part of the program yet: the archive
  // is opened the way the search will open it.
  putCursorOn("outer.zip");
  panel->openInternally(static_cast<std::size_t>(panel->rowOfName("outer.zip")));
  ASSERT_TRUE(
      test::waitFor([&] { return !panel->archives().isOpening(); }, std::chrono::minutes(2)));
  ASSERT_NE(panel->archives().model(), nullptr);
  const auto enterRow = [&](const wxString& name) {
    putCursorOn(name);
    press(WXK_RETURN);
    ASSERT_TRUE(
        test::waitFor([&] { return !panel->archives().isOpening(); }, std::chrono::minutes(2)));
  };
  enterRow("docs");
  enterRow("inner.tar.gz");
  EXPECT_EQ(panel->archives().model()->location().members,
            std::vector<wxString>{"docs/inner.tar.gz"});

  enterRow("..");
  ASSERT_TRUE(test::waitFor([&] { return cursorName() == "inner.tar.gz"; }));
  EXPECT_EQ(panel->chrome().headerText(), dir("outer.zip") + "/docs");
  enterRow("..");
  enterRow("..");
  EXPECT_EQ(panel->sourceKind(), SourceKind::SearchResults);
  EXPECT_EQ(panel->model(), results) << "the results come back, not a new listing";
  EXPECT_EQ(cursorName(), "outer.zip");
}

// The first rows show while the rest is still read; the finished listing then takes their place
// without moving the cursor the user has put somewhere meanwhile.
TEST_F(PanelArchiveTest, TheStagedListingIsReplacedKeepingTheCursor) {
  for (int i = 0; i < 300; ++i) tmp.writeFile("tree/many/f" + std::to_string(i), "x");
  test::runIn(tmp / "tree", "tar -cf ../big.tar many docs top.txt");
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  putCursorOn("big.tar");
  panel->openCursorEntry();
  EXPECT_TRUE(panel->archives().isOpening());
  EXPECT_TRUE(panel->chrome().headerText().StartsWith(wxString::FromUTF8("Opening big.tar…")))
      << panel->chrome().headerText();
  EXPECT_EQ(panel->sourceKind(), SourceKind::Local) << "nothing of it is shown yet";

  ASSERT_TRUE(
      deliverUntil([&] { return panel->archives().isStaged() || !panel->archives().isOpening(); }));
  ASSERT_TRUE(panel->archives().isStaged()) << "the first rows go out before the archive is read";
  EXPECT_EQ(panel->sourceKind(), SourceKind::Archive);
  EXPECT_TRUE(panel->chrome().headerText().StartsWith(dir("big.tar")))
      << panel->chrome().headerText();
  // Moving inside does not stop the opening.
  putCursorOn("many");
  panel->openCursorEntry();
  EXPECT_EQ(panel->chrome().headerText().BeforeFirst(' '), dir("big.tar") + "/many");
  EXPECT_TRUE(panel->archives().isStaged());
  ASSERT_TRUE(deliverUntil([&] { return panel->rowOfName("f7") >= 0; }));
  putCursorOn("f7");

  ASSERT_TRUE(test::waitFor([&] { return !panel->archives().isOpening(); }));
  EXPECT_EQ(panel->chrome().headerText(), dir("big.tar") + "/many");
  EXPECT_EQ(cursorName(), "f7");
  EXPECT_EQ(panel->model()->rowCount(), 301u);
}

// Esc while rows are arriving keeps what was listed and says where it stopped; Esc before any
// row arrived leaves the panel on its folder; a second archive entered while the first opens
// wins, and nothing of the first arrives later.
TEST_F(PanelArchiveTest, StoppingAnOpeningKeepsWhatIsShown) {
  test::runIn(tmp / "tree", "zip -qr ../a.zip docs top.txt");
  test::runIn(tmp / "tree", "tar -cf ../b.tar docs");
  ASSERT_TRUE(test::showDirectory(*panel, dir()));

  putCursorOn("a.zip");
  panel->openCursorEntry();
  ASSERT_TRUE(
      deliverUntil([&] { return panel->archives().isStaged() || !panel->archives().isOpening(); }));
  ASSERT_TRUE(panel->archives().isStaged());
  const size_t shown = panel->model()->rowCount();
  EXPECT_TRUE(panel->cancelLoading());
  EXPECT_FALSE(panel->cancelLoading()) << "nothing is left to stop";
  test::pumpEvents();
  EXPECT_EQ(panel->sourceKind(), SourceKind::Archive);
  EXPECT_EQ(panel->model()->rowCount(), shown);
  EXPECT_GE(panel->archives().stoppedAt(), 0);
  EXPECT_TRUE(panel->chrome().headerText().StartsWith(dir("a.zip") + "  —  partial (stopped at "))
      << panel->chrome().headerText();
  up();
  ASSERT_EQ(panel->modelPath(), dir());

  putCursorOn("a.zip");
  panel->openCursorEntry();
  EXPECT_TRUE(panel->cancelLoading());
  test::pumpEvents();
  EXPECT_EQ(panel->sourceKind(), SourceKind::Local);
  EXPECT_EQ(panel->chrome().headerText(), dir());
  EXPECT_EQ(panel->archives().stoppedAt(), -1);

  putCursorOn("a.zip");
  panel->openCursorEntry();
  putCursorOn("b.tar");
  panel->openCursorEntry();
  ASSERT_TRUE(test::waitFor([&] { return !panel->archives().isOpening(); }));
  test::pumpEvents();
  EXPECT_EQ(panel->chrome().headerText(), dir("b.tar"));
  EXPECT_EQ(rowNames(), (std::vector<wxString>{"..", "docs"}));
}

// A tar whose second header fails its checksum lists the members around it, as bsdtar does,
// and the header says after which member the archive is damaged; so does a tar.gz that
// breaks off in its second member, whose rows stay as the staged listing showed them, and one
// damaged nowhere says nothing. Inside a subdirectory the word stays.
TEST_F(PanelArchiveTest, ADamagedArchiveSaysAfterWhichMemberItIsDamaged) {
  test::runPython(tmp.path(), R"(
import gzip, io, random, tarfile
def tar(members):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode='w', format=tarfile.GNU_FORMAT) as t:
        for name, size in members:
            info = tarfile.TarInfo(name)
            info.size = size
            t.addfile(info, io.BytesIO(random.Random(size).randbytes(size)))
    return bytearray(out.getvalue())
d = tar([('r1.bin', 100000), ('r2.bin', 100000), ('r3.bin', 100000)])
open('whole.tar', 'wb').write(d)
d[197 * 512 + 148] ^= 0x01  # the second header's checksum
open('sum.tar', 'wb').write(d)
cut = gzip.compress(bytes(tar([('sub/r1.bin', 100000), ('sub/r2.bin', 100000)])), mtime=0)
open('cut.tar.gz', 'wb').write(cut[:len(cut) * 3 // 4])
)");
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  enter("whole.tar");
  EXPECT_EQ(panel->chrome().headerText(), dir("whole.tar"));
  up();
  enter("sum.tar");
  EXPECT_EQ(panel->chrome().headerText(), dir("sum.tar") + "  —  damaged after r1.bin");
  EXPECT_EQ(rowNames(), (std::vector<wxString>{"..", "r1.bin", "r3.bin"}));
  up();
  enter("cut.tar.gz");
  EXPECT_EQ(panel->chrome().headerText(), dir("cut.tar.gz") + "  —  damaged after sub/r1.bin");
  enter("sub");
  EXPECT_EQ(panel->chrome().headerText(), dir("cut.tar.gz") + "/sub  —  damaged after sub/r1.bin");
  EXPECT_EQ(rowNames(), (std::vector<wxString>{"..", "r1.bin", "r2.bin"}));
}

// Archives that are damaged, hostile or unreadable never hang or bring the panel down: an
// archive of which nothing can be read says so in the status line and the panel stays where it
// was; what can be read of the others is shown.
TEST_F(PanelArchiveTest, ArchivesThatCannotBeReadLeaveThePanelWhereItWas) {
  test::runIn(tmp / "tree", "zip -qr ../gone.zip docs top.txt");
  // The probe remembers gone.zip as an archive by its size and time, which its new bytes keep.
  ASSERT_TRUE(probeArchive(dir("gone.zip")));
  test::scrambleKeepingStamp(tmp / "gone.zip");
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  DialogCounter dialogs;
  enter("gone.zip");
  EXPECT_EQ(panel->sourceKind(), SourceKind::Local);
  EXPECT_EQ(panel->chrome().headerText(), dir());
  EXPECT_EQ(panel->chrome().statusText(), "gone.zip: cannot read archive");
  EXPECT_EQ(dialogs.count, 0);

  // Hostile inputs: a truncated zip, a tar with names that climb out of it, absolute names and
  // a FIFO, a zip of 200 MiB of zeros, and images whose headers claim absurd sizes.
  test::runIn(tmp / "tree", "zip -qr ../whole.zip docs top.txt");
  test::runIn(tmp.path(), "head -c 150 whole.zip > cut.zip");
  test::runPython(tmp.path(), R"(
import io, tarfile, zipfile
with tarfile.open('climb.tar', 'w') as t:
    for name, kind in (('../evil.txt', tarfile.REGTYPE), ('/abs/x.txt', tarfile.REGTYPE),
                       ('a/../../evil2.txt', tarfile.REGTYPE), ('pipe', tarfile.FIFOTYPE)):
        i = tarfile.TarInfo(name); i.type = kind
        t.addfile(i)
with zipfile.ZipFile('bomb.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    with z.open('zeros.bin', 'w') as f:
        for i in range(200): f.write(bytes(1 << 20))
)");
  std::vector<std::string> names = {"cut.zip", "climb.tar", "bomb.zip"};
  const fs::path findings = tsl::test::sourceDir() / "tests" / "fuzz" / "findings";
  for (const auto& image : fs::directory_iterator(findings / "wim_image")) {
    fs::copy_file(image.path(), fs::path(tmp.path()) / image.path().filename());
    names.push_back(image.path().filename().string());
  }
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    putCursorOn(wxString::FromUTF8(name));
    panel->openCursorEntry();
    ASSERT_TRUE(
        test::waitFor([&] { return !panel->archives().isOpening(); }, std::chrono::minutes(2)));
    if (panel->sourceKind() == SourceKind::Archive) {
      for (const wxString& row : rowNames()) EXPECT_FALSE(row.Contains("evil")) << row;
      up();
    }
    ASSERT_EQ(panel->modelPath(), dir());
  }
}

}  // namespace
}  // namespace tsl
