#include "preview/file_view.h"

#include "archive/content_buffer.h"
#include "core/text.h"
#include "preview/info_card.h"
#include "preview/member_content_presenter.h"
#include "file_view_frame.h"
#include "zip_fixture.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"
#include "support/test_env.h"
#include "textview/large_text_view.h"
#include "textview/text_pager_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace tsl {
namespace {

using test::pumpEvents;
using test::waitFor;
using namespace std::chrono_literals;
using test::FixtureMember;
using test::writeCountedZip;
using test::writeFixtureZip;

// Every line of a pager, taken as the user would: Alt+A selects all, then the selection.
std::vector<std::string> pagerLines(TextPagerView* pager) {
  wxKeyEvent press(wxEVT_KEY_DOWN);
  press.m_keyCode = 'A';
  press.m_altDown = true;
  press.SetEventObject(pager);
  pager->GetEventHandler()->ProcessEvent(press);
  std::vector<std::string> lines;
  const std::string all = pager->selectedText().utf8_string();
  size_t start = 0;
  for (;;) {
    const size_t end = all.find('\n', start);
    lines.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Unnamed threads of this process (the jobs' threads; the toolkit names its own, which come
// and go as they please); a job that ended has left the count.
int jobThreadCount() {
  const std::string own = test::readFile("/proc/self/comm");
  int count = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    if (test::readFile(task.path().string() + "/comm") == own) ++count;
  return count;
}

bool noSpillFiles() {
  const char* tmp = std::getenv("TMPDIR");
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(tmp ? tmp : "/tmp", error))
    if (entry.path().filename().string().rfind("tsl-view", 0) == 0) return false;
  return true;
}

struct StatusCall {
  bool active;
  std::string name;
  int percent;
};

class FileViewArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The views' spill files go to a folder of this case's own, where noSpillFiles looks:
    // other programs of a shared run spill theirs into the common one meanwhile.
    const std::string tmp = dir / "tmp";
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    frame = new wxFrame(nullptr, wxID_ANY, "archives", wxPoint(30, 30), wxSize(640, 420));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
  }
  void TearDown() override {
    frame->Destroy();
    pumpEvents();
  }

  FileView* makeView(FontScope scope = FontScope::Panels, TextMode mode = TextMode::Rich) {
    auto* view = new FileView(frame, scope, mode);
    view->setOnStatus([this](bool active, const wxString& name, int percent) {
      statuses.push_back({active, name.utf8_string(), percent});
    });
    frame->GetSizer()->Add(view, 1, wxEXPAND);
    frame->Show();
    frame->Layout();
    waitFor([&] { return view->IsShownOnScreen(); });
    return view;
  }

  static bool listingShown(FileView& view) {
    return view.archiveListing().shownPager() &&
           view.contentWindow() == view.archiveListing().shownPager() &&
           !view.archiveListing().inProgress();
  }

  static bool showsMessage(const FileView& view, const std::string& text) {
    return test::cardLines(view.contentWindow()) == std::vector<std::string>{text};
  }

  wxFrame* frame = nullptr;
  test::TempDir dir;
  test::SavedEnv savedTmp{"TMPDIR"};
  std::vector<StatusCall> statuses;
};

// A panel lists the first 2000 entries and says so; the viewer window lists every one under
// the archive's name, without the note.
TEST_F(FileViewArchiveTest, APanelListsTheFirstEntriesAndTheViewerListsAll) {
  const std::string zip = dir / "five-thousand.zip";
  writeCountedZip(zip, 5000);

  FileView* panel = makeView();
  panel->showPath(fromUtf8(zip));
  ASSERT_TRUE(waitFor([&] { return listingShown(*panel); }, 30s));
  const std::vector<std::string> listed = pagerLines(panel->archiveListing().shownPager());
  ASSERT_EQ(listed.size(), 2002u);
  EXPECT_NE(listed[0].find("d000/f0000000"), std::string::npos);
  EXPECT_EQ(listed[2000], "");
  EXPECT_EQ(listed[2001], "\u2026 first 2000 entries (press F3 for the full listing)");

  statuses.clear();
  FileView* viewer = makeView(FontScope::Viewers);
  viewer->showPath(fromUtf8(zip));
  // The viewer shows its pager at once, reading, and names the archive while it reads.
  ASSERT_TRUE(waitFor([&] { return viewer->archiveListing().shownPager() != nullptr; }, 30s));
  EXPECT_EQ(viewer->contentWindow(), viewer->archiveListing().shownPager());
  const auto reading = std::find_if(statuses.begin(), statuses.end(),
                                    [](const StatusCall& call) { return call.active; });
  ASSERT_NE(reading, statuses.end());
  EXPECT_EQ(reading->name, "five-thousand.zip");
  ASSERT_TRUE(waitFor([&] { return listingShown(*viewer); }, 60s));
  const std::vector<std::string> all = pagerLines(viewer->archiveListing().shownPager());
  ASSERT_EQ(all.size(), 5000u);
  EXPECT_NE(all.back().find("d999/f0004999"), std::string::npos);
  EXPECT_GT(viewer->preferredViewSize().GetHeight(),
            5000 * viewer->archiveListing().shownPager()->rowHeight());
}

// The totals of one folder level: the files directly inside and their apparent bytes (what
// `du -sbS` counts, less the folder's own entry), the subfolders counted but not entered.
TEST_F(FileViewArchiveTest, AFolderCardCountsWhileSlowThenShowsTheFinalTotals) {
  const std::string folder = dir.makeDir("sample");
  for (int i = 0; i < 300; ++i)
    dir.writeFile("sample/file" + std::to_string(i), std::string(static_cast<size_t>(i * 37), 'z'));
  dir.writeFile("sample/inner/deep.bin", std::string(5000, 'q'));

  std::int64_t expected = -1;
  if (FILE* du = ::popen(("du -sbS '" + folder + "'").c_str(), "r")) {
    long long bytes = -1;
    if (std::fscanf(du, "%lld", &bytes) == 1) expected = bytes;
    ::pclose(du);
  }
  struct stat own {};
  ASSERT_EQ(::stat(folder.c_str(), &own), 0);
  ASSERT_GT(expected, 0) << "du did not answer";
  expected -= own.st_size;

  FileView* view = makeView();
  EntryFacts facts;
  facts.valid = true;
  facts.isDirectory = true;
  view->showEntry(fromUtf8(folder), facts);
  // Held past the card's delay, as a slow folder would: the counting card comes first.
  wxMilliSleep(2600);
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  ASSERT_NE(loop, nullptr);
  // Only the loop's own sources run here, the timer first; the queued totals wait.
  for (int turn = 0; turn < 20 && test::cardLines(view->contentWindow()).size() < 2; ++turn)
    loop->DispatchTimeout(50);
  const std::vector<std::string> counting = test::cardLines(view->contentWindow());
  ASSERT_FALSE(counting.empty());
  EXPECT_EQ(counting.front(), "Sub-directory: sample");
  EXPECT_EQ(counting.back(), "\u2026 counting");

  const std::int64_t built = view->builtCount();
  ASSERT_TRUE(waitFor([&] { return view->builtCount() > built; }));
  const std::vector<std::string> final = test::cardLines(view->contentWindow());
  ASSERT_EQ(final.size(), 5u);
  EXPECT_EQ(final[2], "Entries: 300 files, 1 directory");
  std::string digits;
  for (char c : final[4].substr(0, final[4].find(" bytes")))
    if (c >= '0' && c <= '9') digits += c;
  EXPECT_EQ(std::stoll(digits), expected);

  // A quick folder goes straight to its final card.
  const std::string small = dir.makeDir("small");
  dir.writeFile("small/one", "1");
  view->showEntry(fromUtf8(small), facts);
  ASSERT_TRUE(waitFor([&] { return view->builtCount() > built + 1; }));
  EXPECT_EQ(test::cardLines(view->contentWindow()),
            (std::vector<std::string>{"Sub-directory: small", "", "Entries: 1 file, 0 directories",
                                      "", "Totalling: 1 byte"}));
}

// A text member shows while it is still being extracted: the buffer holds the extraction back
// until the reader asks for more, so the view shows fewer bytes than the member has.
TEST_F(FileViewArchiveTest, ATextMemberShowsWhileItIsStillBeingExtracted) {
  const std::string zip = dir / "texts.zip";
  const std::int64_t size = 48 << 20;
  writeFixtureZip(zip, {{"notes.txt", size, "first line\n", "another line of the notes\n"},
                        {"notes.zip", 40, "not an archive after all\n", "."}});

  FileView* view = makeView();
  view->showArchiveMember(ArchiveLocation(fromUtf8(zip)), "notes.txt", "notes.txt");
  ASSERT_TRUE(waitFor(
      [&] { return view->largeTextView() && view->contentWindow() == view->largeTextView(); },
      30s));
  EXPECT_LT(view->largeTextView()->size(), size);
  EXPECT_TRUE(view->largeTextView()->textControl()->GetLine(0).StartsWith("first line"));
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back().name, "notes.txt");

  // Named like an archive, but not one: shown by its content.
  view->showArchiveMember(ArchiveLocation(fromUtf8(zip)), "notes.zip", "notes.zip");
  ASSERT_TRUE(waitFor(
      [&] { return view->largeTextView() && view->contentWindow() == view->largeTextView(); },
      30s));
  EXPECT_EQ(view->largeTextView()->size(), 40);
}

// A member read that ends just after the view looked at its buffer, before the view acted on
// what it saw, in every kind of archive: the end came after the bytes seen, so those are not
// all there is. A short text was taken for one with nothing to show ("No preview available"),
// and a longer one stayed cut where the view had looked.
TEST_F(FileViewArchiveTest, AReadEndingJustAfterTheViewLookedShowsTheWholeMember) {
  const std::string text = "first line of the notes\nsecond line, caf\u00e9 cr\u00e8me\n";
  std::string longText = "the first line\n";
  while (longText.size() < (std::size_t{17} << 20)) longText += "a line of the long notes\n";
  longText += "the last line\n";
  const struct {
    const char* what;
    test::ArchiveKind kind;
    const char* file;
    const std::string& bytes;
    // Whether the read ends only at a look taken once the view shows the member.
    bool onceShown;
  } cases[] = {
      {"zip", test::ArchiveKind::Zip, "short.zip", text, false},
      {"7z", test::ArchiveKind::SevenZip, "short.7z", text, false},
      {"tar", test::ArchiveKind::Tar, "short.tar", text, false},
      {"tar.gz", test::ArchiveKind::TarGz, "short.tar.gz", text, false},
      {"gzip alone", test::ArchiveKind::GzipAlone, "notes.txt.gz", text, false},
      // Held back by the buffer past its read-ahead until the view asks for more, so the view
      // shows it before it ends.
      {"long text in a tar", test::ArchiveKind::Tar, "long.tar", longText, true},
  };
  FileView* view = makeView();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archive = dir / c.file;
    test::writeOneMemberArchive(archive, c.kind, "notes.txt", c.bytes);
    // Never pumps events, which would have the view look again inside its look.
    setStreamedLookHookForTests([&](ContentBuffer& buffer) {
      if (c.onceShown && (!view->largeTextView() || view->contentWindow() != view->largeTextView()))
        return;
      buffer.requestUpTo(std::numeric_limits<std::int64_t>::max());
      const auto until = std::chrono::steady_clock::now() + 20s;
      while (!buffer.finished() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    });
    view->showArchiveMember(ArchiveLocation(fromUtf8(archive)), "notes.txt", "notes.txt");
    const auto shown = [&] {
      LargeTextView* large = view->largeTextView();
      return large && view->contentWindow() == large &&
             large->size() == static_cast<std::int64_t>(c.bytes.size());
    };
    // "No preview available" is where a read taken for ended stays.
    waitFor([&] { return shown() || showsMessage(*view, "No preview available"); }, 30s);
    setStreamedLookHookForTests({});
    const std::vector<std::string> card = test::cardLines(view->contentWindow());
    EXPECT_TRUE(shown()) << "shows \"" << (card.empty() ? std::string() : card.front()) << "\" and "
                         << (view->largeTextView() ? view->largeTextView()->size() : -1)
                         << " bytes of " << c.bytes.size();
    if (!shown()) continue;
    if (&c.bytes == &text)
      EXPECT_EQ(view->largeTextView()->textControl()->GetText().utf8_string(), text);
    else
      EXPECT_TRUE(view->largeTextView()->textControl()->GetLine(0).StartsWith("the first line"));
  }
}

// A member whose first bytes hold a NUL is not text: decided from those bytes, with the rest
// never extracted, whatever its size.
TEST_F(FileViewArchiveTest, ABinaryMemberIsDecidedFromItsFirstBytesAndNotExtracted) {
  const std::string zip = dir / "video.zip";
  writeFixtureZip(
      zip, {{"clip.mkv", std::int64_t{100} << 20, "\x1a\x45\xdf\xa3", std::string(1, '\0')}});

  FileView* view = makeView();
  view->showArchiveMember(ArchiveLocation(fromUtf8(zip)), "clip.mkv", "clip.mkv");
  ASSERT_TRUE(waitFor([&] { return showsMessage(*view, "No preview available"); }, 30s));
  EXPECT_TRUE(noSpillFiles());
  ASSERT_FALSE(statuses.empty());
  EXPECT_FALSE(statuses.back().active);
}

// Members shown only once complete are gated by the size their header gives: a font too
// large for any view is never extracted, a table too large to lay out is shown as text, and
// a picture past the memory share is previewed from a temporary file that goes with it.
TEST_F(FileViewArchiveTest, MembersShownWhenCompleteAreGatedByTheirSize) {
  const std::string zip = dir / "large.zip";
  writeFixtureZip(zip, {{"huge.ttf", std::int64_t{300} << 20, "\0\1\0\0", std::string(1, '\0')},
                        {"wide.csv", std::int64_t{20} << 20, "a,b\n", "1,2\n"},
                        {"big.png", std::int64_t{70} << 20, "\x89PNG", std::string(1, '\0')}});
  const ArchiveLocation location(fromUtf8(zip));
  FileView* view = makeView();

  view->showArchiveMember(location, "huge.ttf", "huge.ttf");
  ASSERT_TRUE(waitFor([&] { return showsMessage(*view, "No preview available"); }, 30s));
  EXPECT_TRUE(noSpillFiles());

  view->showArchiveMember(location, "wide.csv", "wide.csv");
  ASSERT_TRUE(waitFor(
      [&] { return view->largeTextView() && view->contentWindow() == view->largeTextView(); },
      30s));
  EXPECT_TRUE(view->largeTextView()->textControl()->GetLine(0).StartsWith("a,b"));

  const std::int64_t built = view->builtCount();
  view->showArchiveMember(location, "big.png", "big.png");
  ASSERT_TRUE(waitFor([&] { return view->builtCount() > built + 1; }, 60s));
  EXPECT_EQ(view->shownName(), "big.png");
  EXPECT_FALSE(noSpillFiles());
  view->showArchiveMember(location, "wide.csv", "wide.csv");
  EXPECT_TRUE(waitFor([&] { return noSpillFiles(); }, 10s));
}

// A picture member whose header claims more than any view shows is refused on its first bytes:
// a zip of 1 MB holding a 1 GiB PPM was extracted whole (2.1 GB) before its size refused it.
TEST_F(FileViewArchiveTest, APictureMemberRefusedByItsHeaderIsNotExtracted) {
  const std::string zip = dir / "bomb.zip";
  writeFixtureZip(
      zip, {{"huge.ppm", std::int64_t{1} << 30, "P6\n18919 18919\n255\n", std::string(1, '\0')}});
  auto statusKiB = [](const std::string& field) -> std::int64_t {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
    return -1;
  };
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::int64_t before = statusKiB("VmRSS:");
  FileView* view = makeView();
  view->showArchiveMember(ArchiveLocation(fromUtf8(zip)), "huge.ppm", "huge.ppm");
  ASSERT_TRUE(waitFor(
      [&] { return showsMessage(*view, "The picture could not be shown within the limits"); },
      60s));
  EXPECT_TRUE(noSpillFiles());
  const std::int64_t peak = statusKiB("VmHWM:");
  std::printf("[ measure  ] a 1 GiB PPM in a zip: refused, peak +%lld MB\n",
              static_cast<long long>((peak - before) / 1024));
  EXPECT_LE(peak - before, 64 * 1024);
  ASSERT_FALSE(statuses.empty());
  EXPECT_FALSE(statuses.back().active);
}

// A read that fails ends on a card, in a panel and in the viewer window alike: one that finds
// nothing to show says so, and one that cannot read the archive as far as the member says
// that it could not be read.
TEST_F(FileViewArchiveTest, AMemberThatCannotBeReadEndsOnACard) {
  const std::string zip = dir / "one.zip";
  writeFixtureZip(zip, {{"present.txt", 6, "hello\n", "x"}, {"empty.txt", 0, {}, "x"}});
  // Cut inside the data of its one member: the next header is out of reach.
  const std::string cut = dir / "cut.tar";
  test::writeOneMemberArchive(cut, test::ArchiveKind::Tar, "first.txt", std::string(2000, 'a'));
  std::filesystem::resize_file(cut, 512 + 1000);
  const struct {
    std::string archive;
    const char* member;
    std::string first;  // the card's text begins so
    std::string last;   // and ends so
  } cases[] = {
      {zip, "empty.txt", "No preview available", ""},           // nothing to show
      {zip, "absent.txt", "No preview available", ""},          // no such member
      {zip, "absent.png", "No preview available", ""},          // of a kind shown once complete
      {dir / "gone.zip", "a.txt", "No preview available", ""},  // no such archive
      {cut, "next.txt", "next.txt could not be read (", "), so nothing of it is shown"},
  };
  FileView* panel = makeView();
  FileView* viewer = makeView(FontScope::Viewers);
  for (const auto& c : cases) {
    for (FileView* view : {panel, viewer}) {
      SCOPED_TRACE(c.archive + " " + c.member + (view == viewer ? " in the viewer" : ""));
      view->showArchiveMember(ArchiveLocation(fromUtf8(c.archive)), c.member, c.member);
      const auto card = [&] {
        const std::vector<std::string> lines = test::cardLines(view->contentWindow());
        return lines.size() == 1 ? lines.front() : std::string();
      };
      EXPECT_TRUE(waitFor(
          [&] {
            const std::string text = card();
            return text.starts_with(c.first) && text.ends_with(c.last) &&
                   text.size() >= c.first.size() + c.last.size();
          },
          20s))
          << '"' << card() << '"';
    }
  }
}

// Views go away (a panel closed, a presentation switched) while their listing and member
// read still run: the jobs are handed on rather than waited for, end by themselves, and what
// they still deliver reaches no view.
TEST_F(FileViewArchiveTest, ViewsGoAwayWhileTheirJobsRun) {
  const std::string listed = dir / "listed.zip";
  writeCountedZip(listed, 200000);
  const std::string texts = dir / "texts.zip";
  writeFixtureZip(texts, {{"notes.txt", std::int64_t{48} << 20, "first\n", "more notes\n"}});
  FileView* viewer = makeView(FontScope::Viewers);
  FileView* panel = makeView();
  const wxString note = fromUtf8(dir.writeFile("note.txt", "a note\n"));
  for (FileView* view : {viewer, panel}) {
    view->showPath(note);
    ASSERT_TRUE(waitFor([&] { return view->builtCount() == 1; }));
  }
  // Each view's preparation thread is running by now.
  const int baseline = jobThreadCount();

  viewer->showPath(fromUtf8(listed));
  ASSERT_TRUE(waitFor(
      [&] {
        return viewer->archiveListing().shownPager() &&
               viewer->archiveListing().shownPager()->lineCount() > 1;
      },
      30s));
  panel->showArchiveMember(ArchiveLocation(fromUtf8(texts)), "notes.txt", "notes.txt");
  ASSERT_TRUE(waitFor([&] { return panel->contentWindow() == panel->largeTextView(); }, 30s));
  EXPECT_TRUE(viewer->archiveListing().inProgress());

  for (FileView* view : {viewer, panel}) {
    frame->GetSizer()->Detach(view);
    delete view;
  }
  EXPECT_TRUE(waitFor([&] { return jobThreadCount() <= baseline - 2; }, 30s));
  pumpEvents();
}

// A listing of a million entries goes on in the background: the view answers keys while it
// grows and lets go of it at once for the next target.
TEST_F(FileViewArchiveTest, AHugeListingStaysResponsiveAndIsLeftAtOnce) {
  const std::string zip = dir / "million.zip";
  writeCountedZip(zip, 1000000);
  const std::string note = dir.writeFile("note.txt", "just a note\n");
  FileView* view = makeView(FontScope::Viewers);
  view->showPath(fromUtf8(note));
  ASSERT_TRUE(waitFor([&] { return view->builtCount() == 1; }));
  const int baseline = jobThreadCount();

  view->showPath(fromUtf8(zip));
  ASSERT_TRUE(waitFor(
      [&] {
        return view->archiveListing().shownPager() &&
               view->archiveListing().shownPager()->lineCount() > 1000;
      },
      60s));
  ASSERT_TRUE(view->archiveListing().inProgress());
  TextPagerView* pager = view->archiveListing().shownPager();
  wxKeyEvent end(wxEVT_KEY_DOWN);
  end.m_keyCode = WXK_END;
  pager->GetEventHandler()->ProcessEvent(end);
  EXPECT_GT(pager->topLine(), 0);

  view->showPath(fromUtf8(note));
  EXPECT_FALSE(view->archiveListing().inProgress());
  EXPECT_EQ(view->archiveListing().shownPager(), nullptr);
  ASSERT_TRUE(waitFor([&] { return view->builtCount() == 3; }, 20s));
  EXPECT_EQ(view->shownPath(), fromUtf8(note));
  // The given-up listing ends by itself; nothing waited for it.
  EXPECT_TRUE(waitFor([&] { return jobThreadCount() <= baseline; }, 30s));
}

// Moving over a thousand archives: only the last one's listing reaches the screen, and the
// listings given up on the way all end.
TEST_F(FileViewArchiveTest, OnlyTheLastOfManyArchivesIsListed) {
  std::vector<std::string> zips;
  for (int i = 0; i < 1000; ++i) {
    zips.push_back(dir / ("z" + std::to_string(i) + ".zip"));
    writeFixtureZip(zips.back(), {{"member-of-" + std::to_string(i) + ".txt", 3, "abc", "x"}});
  }
  FileView* view = makeView();
  view->showPath(fromUtf8(zips[0]));
  ASSERT_TRUE(waitFor([&] { return listingShown(*view); }, 30s));
  const int baseline = jobThreadCount();
  for (size_t i = 1; i < zips.size(); ++i) {
    view->showPath(fromUtf8(zips[i]));
    // Every other listing starts before the next move; the rest are dropped unstarted, as
    // under a held-down arrow key.
    if (i % 2 == 0) waitFor([&] { return view->archiveListing().inProgress(); }, 5s);
  }
  ASSERT_TRUE(waitFor([&] { return listingShown(*view); }, 30s));
  const std::vector<std::string> lines = pagerLines(view->archiveListing().shownPager());
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("member-of-999.txt"), std::string::npos);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back().name, "z999.zip");
  EXPECT_TRUE(waitFor([&] { return jobThreadCount() <= baseline; }, 30s));
}

}  // namespace
}  // namespace tsl
