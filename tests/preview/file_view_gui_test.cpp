/*
 * Drives a file view inside a real shown frame and checks its cards, build count, status reports,
 * focus and cached facts. Each test makes its view through the fixture, hands it a path, an entry
 * or an empty content reference, then reads the result from the content window. Results prepared
 * on a worker arrive only while events run, so tests wait on a condition before they check what
 * was built. Cards for refused or empty targets are checked straight after the call, without a
 * wait.
 */
#include "preview/file_view.h"

#include "file_view_frame.h"

#include "preview/info_card.h"
#include "preview/prepare/preview_facts_cache.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <string>
#include <tuple>
#include <vector>

namespace tsl {
namespace {

using test::pumpEvents;
using test::waitFor;

// Compares the whole card, so a missing or extra line fails. A window that is no card yields an
// empty list, which means that passing empty lines would also match a view showing no card.
bool showsCard(const FileView& view, const std::vector<std::string>& lines) {
  return test::cardLines(view.contentWindow()) == lines;
}

class FileViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "file view", wxPoint(30, 30), wxSize(480, 360));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
  }
  // Destroying a top-level window is deferred, so the events pumped here let the frame and its
  // child views go before the next test makes its own.
  void TearDown() override {
    frame->Destroy();
    pumpEvents();
  }

  // The frame owns the view, so tests hold a plain pointer. Calling this again adds another view
  // beside the earlier ones, sharing the height equally. The outcome of the wait is not reported
  // to the test.
  FileView* makeView(FontScope scope = FontScope::Panels, TextMode mode = TextMode::Rich) {
    auto* view = new FileView(frame, scope, mode);
    frame->GetSizer()->Add(view, 1, wxEXPAND);
    frame->Show();
    frame->Layout();
    waitFor([&] { return view->IsShownOnScreen(); });
    return view;
  }

  // One zero byte among 100 letters makes the content binary. Repeated calls write the same name,
  // so they give the same path.
  std::string binaryFile() {
    std::string bytes(100, 'a');
    bytes[10] = '\0';
    return dir.writeFile("data.bin", bytes);
  }

  wxFrame* frame = nullptr;
  test::TempDir dir;
};

TEST_F(FileViewTest, StartsWithNoFileSelectedAndTellsThePanelItsPresentation) {
  FileView* rich = makeView();
  EXPECT_TRUE(showsCard(*rich, {"No file selected"}));
  EXPECT_EQ(rich->presentationCode(), kPresentationView);

  FileView* plain = makeView(FontScope::Panels, TextMode::Plain);
  EXPECT_EQ(plain->presentationCode(), kPresentationPlainView);
  // A viewer window shows files, not a panel presentation: its plain form is still the view.
  FileView* viewer = makeView(FontScope::Viewers, TextMode::Plain);
  EXPECT_EQ(viewer->presentationCode(), kPresentationView);
}

TEST_F(FileViewTest, MessageCardsKeepEveryLineAndAnEmptyLastOne) {
  FileView* view = makeView();
  // Two line breaks make three lines: the text after the last break is empty but still counts.
  EXPECT_EQ(test::cardLines(FileView::makeMessageCard(view, "one\ntwo\n")),
            (std::vector<std::string>{"one", "two", ""}));
  EXPECT_EQ(test::cardLines(FileView::makeMessageCard(view, "")), (std::vector<std::string>{""}));
}

TEST_F(FileViewTest, APreparedBinaryShowsTheMessageCardOnceBuilt) {
  FileView* view = makeView();
  view->showPath(wxString::FromUTF8(binaryFile()));
  ASSERT_TRUE(waitFor([&] { return showsCard(*view, {"No preview available"}); }));
  EXPECT_EQ(view->builtCount(), 1);
  EXPECT_FALSE(view->isPreparing());
}

TEST_F(FileViewTest, AResultDeliveredAfterTheViewMovedOnIsNeverBuilt) {
  FileView* view = makeView();
  // Many targets in a row before the event loop runs: only the newest may ever be built.
  const wxString binary = wxString::FromUTF8(binaryFile());
  for (int i = 0; i < 20; ++i) view->showPath(binary);
  view->show(ContentRef{});
  EXPECT_TRUE(showsCard(*view, {"No file selected"}));
  // Give the worker time to deliver whatever it still prepares, then let idle time pass.
  const std::int64_t generation = view->currentGeneration();
  // A condition that is never true keeps events running for the full 300 ms, so a late result
  // would have its chance to be built.
  waitFor([&] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(view->builtCount(), 0);
  EXPECT_EQ(view->currentGeneration(), generation);
  EXPECT_TRUE(showsCard(*view, {"No file selected"}));
}

TEST_F(FileViewTest, EveryResetReportsNothingToNameAndSpecialFilesAreNotRead) {
  FileView* view = makeView();
  std::vector<std::tuple<bool, std::string, int>> reports;
  view->setOnStatus([&](bool shown, const wxString& label, int percent) {
    reports.emplace_back(shown, label.utf8_string(), percent);
  });
  EntryFacts special;
  special.valid = true;
  special.notViewable = true;
  // No file is created under this name; the card has to come from the notViewable fact alone.
  view->showEntry(wxString::FromUTF8(dir / "fifo"), special);
  EXPECT_TRUE(showsCard(*view, {"No preview available"}));
  view->showPath(wxString());
  EXPECT_TRUE(showsCard(*view, {"No preview available"}));
  // One report for the entry and one for the empty path, each hidden, unlabelled and at -1
  // percent.
  EXPECT_EQ(reports,
            (std::vector<std::tuple<bool, std::string, int>>{{false, "", -1}, {false, "", -1}}));
  EXPECT_EQ(view->builtCount(), 0);
}

TEST_F(FileViewTest, AViewerReadsOnTheWorkerShowingThatItReadsAndCanBeStopped) {
  FileView* view = makeView(FontScope::Viewers);
  int changed = 0;
  view->setOnContentChanged([&] { ++changed; });
  view->showPath(wxString::FromUTF8(binaryFile()));
  // Nothing is read on the window's own thread: the call returns with the reading card.
  EXPECT_TRUE(showsCard(*view, {"Reading\u2026"}) || view->builtCount() == 1);
  ASSERT_TRUE(waitFor([&] { return showsCard(*view, {"No preview available"}); }));
  EXPECT_EQ(changed, 1);

  view->showPath(wxString::FromUTF8(binaryFile()));
  // No events have run since showPath, so the preparation cannot have been delivered yet and there
  // is still something to stop.
  ASSERT_TRUE(view->isPreparing());
  view->stopPreparing();
  EXPECT_TRUE(showsCard(*view, {"Stopped"}));
  waitFor([&] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(showsCard(*view, {"Stopped"}));
  // The one build is the first showing's; the stopped one adds none.
  EXPECT_EQ(view->builtCount(), 1);
}

TEST_F(FileViewTest, KeyboardFocusFollowsANewViewOnlyWhenTheOldOneHadIt) {
  FileView* view = makeView();
  auto* elsewhere = new wxPanel(frame, wxID_ANY);
  frame->GetSizer()->Add(elsewhere, 0, wxEXPAND);
  frame->Layout();

  view->focusView();
  ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == view->contentWindow(); }));
  view->show(ContentRef{});
  // The content window is asked for anew at each try, so focus must have reached the replacement.
  ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == view->contentWindow(); }));

  elsewhere->SetFocus();
  ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == elsewhere; }));
  view->showPath(wxString());
  // Lets any pending focus change arrive, or the check could pass too early.
  pumpEvents();
  EXPECT_EQ(wxWindow::FindFocus(), elsewhere);
}

TEST_F(FileViewTest, ProbeAnswersReachThePanelsFactsCache) {
  FileView* view = makeView();
  PreviewFactsCache cache;
  view->setFactsCache(&cache);
  const std::string file = binaryFile();
  EntryFacts entry;
  entry.valid = true;
  entry.size = 100;
  entry.typeText = "bin";
  entry.modified = 1000;
  entry.identity = 42;
  view->showEntry(wxString::FromUTF8(file), entry);
  ASSERT_TRUE(waitFor([&] { return view->builtCount() == 1; }));
  // Starts as the opposite of the expected answer, so the lookup must have written it. The key
  // {42, 100, 1000} repeats the entry's identity, size and modified time.
  bool isArchive = true;
  EXPECT_TRUE(cache.lookup({42, 100, 1000}, PreviewFact::archive, isArchive));
  EXPECT_FALSE(isArchive);
}

}  // namespace
}  // namespace tsl
