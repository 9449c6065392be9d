/*
 * Tests the viewer for very large texts from the loading job up to the window on screen. The job
 * tests feed a recording loader in place of the control's own and check chunk sizes, cancelling,
 * failure and background release. The view tests open sparse, growing or still arriving texts in a
 * real frame, type keys and wait for the event loop to bring in the next window. Loading goes on
 * in the background, so checks after a key press mostly wait for loadPending to clear; those
 * without a wait are about what must show at once.
 */
#include "textview/large_text_view.h"
#include "textview/text_window_job.h"

#include "archive/content_buffer.h"
#include "platform/mapped_file.h"
#include "ui/clipboard.h"
#include "support/clipboard_text.h"
#include "support/gui_test.h"
#include "support/job_owner.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace tsl {
namespace {

// Linux lists one directory under /proc/self/task for each thread of the process, so counting the
// entries counts threads, including those the toolkit started. Callers therefore compare with an
// earlier count, not with a fixed number.
int liveThreads() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

// A loader that records what it is fed and can hold its caller inside AddData or Release,
// so that a test sees a job or the releaser in the middle of its work.
class RecordingLoader final : public DocumentLoader {
 public:
  int Release() override {
    std::unique_lock lock(mutex);
    // wait gives up the mutex while it sleeps, so let() can take it to clear the flag. The
    // predicate is checked first, so a loader that is not held passes straight through.
    held.wait(lock, [this] { return !holdRelease; });
    released = true;
    return 0;
  }
  int AddData(const char*, int length) override {
    std::unique_lock lock(mutex);
    // The length is recorded before the hold, so a test can already see the chunk that is in
    // progress while its caller is still stuck here.
    lengths.push_back(length);
    ++feeding;
    held.notify_all();
    held.wait(lock, [this] { return !holdFeeding; });
    return 0;
  }
  // The job needs some non-null document to deliver. The loader's own address will do, as these
  // tests never show the document in a control.
  void* ConvertToDocument() override { return this; }

  // Takes one of the two hold flags by reference. The flag changes under the mutex, so a caller
  // about to wait cannot miss the change; the wake-up follows once the lock is free.
  void let(bool& flag) {
    {
      std::lock_guard lock(mutex);
      flag = false;
    }
    held.notify_all();
  }
  std::vector<int> fed() {
    std::lock_guard lock(mutex);
    return lengths;
  }

  std::mutex mutex;
  std::condition_variable held;
  std::vector<int> lengths;
  // Counts the AddData calls begun, not those finished. Guarded by the mutex, like the lengths and
  // the hold flags.
  int feeding = 0;
  bool holdFeeding = false;
  bool holdRelease = false;
  // Atomic because tests poll it without taking the mutex while another thread sets it.
  std::atomic<bool> released{false};
};

class TextWindowJobTest : public test::JobOwnerTest {
 protected:
  // Starts a job over the first end bytes of the shared text. The callback stores the result
  // through got, so that pointer has to outlive the job; a non-null value there is how tests see
  // that delivery happened.
  std::unique_ptr<TextWindowJob> start(RecordingLoader* loader, std::int64_t end,
                                       std::shared_ptr<TextWindowJob::Result>* got) {
    TextWindowJob::Request request;
    // The request shares ownership of the text, while data is a bare pointer into it.
    request.source = bytes;
    request.data = bytes->data();
    request.end = end;
    request.loader = loader;
    return TextWindowJob::start(owner, std::move(request),
                                [got](std::shared_ptr<TextWindowJob::Result> r) { *got = r; });
  }
  // Five chunks is the largest end that the tests pass to start(), so a request never reads past
  // the text.
  std::shared_ptr<std::string> bytes =
      std::make_shared<std::string>(static_cast<std::size_t>(5 * TextWindowJob::kChunk), 'q');
};

TEST_F(TextWindowJobTest, FeedsWholeChunksAndALastPartialOne) {
  // The two ends sit on both sides of the boundary: kChunk gives one call of kChunk bytes and no
  // empty second one, kChunk + 1 gives a full chunk and then a call of 1 byte.
  for (const std::int64_t end : {TextWindowJob::kChunk, TextWindowJob::kChunk + 1}) {
    RecordingLoader loader;
    std::shared_ptr<TextWindowJob::Result> got;
    auto job = start(&loader, end, &got);
    ASSERT_TRUE(test::waitFor([&] { return got != nullptr; }));
    EXPECT_FALSE(got->failed);
    EXPECT_FALSE(got->document.empty());
    std::vector<int> expected{static_cast<int>(TextWindowJob::kChunk)};
    if (end > TextWindowJob::kChunk) expected.push_back(1);
    EXPECT_EQ(loader.fed(), expected);
    got.reset();
    // The wait also protects the loader, which lives on the stack of this loop and must not be
    // left before the background release has finished with it.
    EXPECT_TRUE(test::waitFor([&] { return loader.released.load(); }))
        << "a document let go is released in the background";
  }
}

TEST_F(TextWindowJobTest, RetiredJobsStopWithinAChunkAndDeliverNothing) {
  RecordingLoader first, second, third;
  // Only the first loader is held, so the first job is certain to be in the middle of its work
  // when it is replaced.
  first.holdFeeding = true;
  std::shared_ptr<TextWindowJob::Result> got;
  TextWindowJobs jobs;
  jobs.setCurrent(start(&first, 5 * TextWindowJob::kChunk, &got));
  // Without this wait the first job might be cancelled before its first chunk, and the count of
  // fed chunks below would not be certain to be 1.
  ASSERT_TRUE(test::waitFor([&] {
    std::lock_guard lock(first.mutex);
    return first.feeding == 1;
  }));
  jobs.setCurrent(start(&second, 5 * TextWindowJob::kChunk, &got));
  // The last window is 2 chunks long and the retired ones 5, so the end of the delivered result
  // tells which job it came from.
  jobs.setCurrent(start(&third, 2 * TextWindowJob::kChunk, &got));
  first.let(first.holdFeeding);
  ASSERT_TRUE(test::waitFor([&] { return got != nullptr; }));
  EXPECT_EQ(got->end, 2 * TextWindowJob::kChunk) << "only the last window arrives";
  EXPECT_EQ(first.fed().size(), 1u) << "cancel is seen before the next chunk";
  EXPECT_TRUE(test::waitFor([&] { return first.released && second.released; }));
  // Gives a late delivery from a retired job the chance to run; it would overwrite got, and the
  // next check would see an end of 5 chunks.
  test::pumpEvents();
  EXPECT_EQ(got->end, 2 * TextWindowJob::kChunk);
  jobs.cancelAll();
  EXPECT_EQ(jobs.current(), nullptr);
  EXPECT_EQ(jobs.retiredCount(), 0u);
  // The delivered result still holds the third document, so its loader is released only after this
  // reset. The wait then keeps the loader on the stack until that is done.
  got.reset();
  EXPECT_TRUE(test::waitFor([&] { return third.released.load(); }));
}

TEST_F(TextWindowJobTest, AFileCutShortUnderTheJobFailsWithoutADocument) {
  test::TempDir dir;
  const std::string path = dir.writeFile("cut.txt", std::string(3 * TextWindowJob::kChunk, 'z'));
  auto mapped = std::make_shared<MappedFile>();
  ASSERT_TRUE(mapped->openPath(path));
  // Cut after the view mapped it: the window is copied out of the mapping before any of it is
  // handed on, and the copy meets the cut.
  ASSERT_EQ(::truncate(path.c_str(), 100), 0);
  RecordingLoader loader;
  std::shared_ptr<TextWindowJob::Result> got;
  TextWindowJob::Request request;
  request.source = mapped;
  // Points straight into the mapping; source shares ownership of the mapping, so it stays in place
  // while the job reads.
  request.data = reinterpret_cast<const char*>(mapped->data());
  request.end = mapped->size();
  request.loader = &loader;
  auto job = TextWindowJob::start(owner, std::move(request),
                                  [&](std::shared_ptr<TextWindowJob::Result> r) { got = r; });
  ASSERT_TRUE(test::waitFor([&] { return got != nullptr; }));
  EXPECT_TRUE(got->failed);
  EXPECT_TRUE(got->document.empty());
  // Checked without a wait: when a failure is delivered, the loader has already been released, as
  // there is no document left to own it.
  EXPECT_TRUE(loader.released);
}

// Letting go of many documents at once while the first is still being freed must not add a
// thread for each of them.
TEST(DocumentReleaser, OneThreadFreesABurstInOrder) {
  // Held through pointers because a loader contains a mutex and cannot be moved when the vector
  // grows.
  std::vector<std::unique_ptr<RecordingLoader>> loaders;
  for (int i = 0; i < 40; ++i) loaders.push_back(std::make_unique<RecordingLoader>());
  // Set without the lock, as no other thread knows these loaders yet.
  for (auto& loader : loaders) loader->holdRelease = true;
  const int before = liveThreads();
  // Each temporary takes the same object as loader and as document. The first Release blocks on
  // its hold flag, so the other documents pile up behind it.
  for (auto& loader : loaders) LoadedDocument(loader.get(), loader.get()).releaseInBackground();
  // One more thread is allowed, for the releaser itself; a thread for each document would add up
  // to 40.
  EXPECT_LE(liveThreads(), before + 1);
  // Clears the flags of loaders not yet reached as well, so their Release will not stop when its
  // turn comes.
  for (auto& loader : loaders) loader->let(loader->holdRelease);
  EXPECT_TRUE(test::waitFor([&] {
    return std::all_of(loaders.begin(), loaders.end(),
                       [](const auto& loader) { return loader->released.load(); });
  }));
}

class LargeTextViewTest : public ::testing::Test {
 protected:
  // Builds a new frame for each test with the view filling it. The size is given in device
  // independent pixels, so about the same number of rows fits at any display scale.
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "large", wxPoint(30, 30), wxDefaultSize);
    view = new LargeTextView(frame, FontScope::Viewers, false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->SetClientSize(frame->FromDIP(wxSize(800, 500)));
    frame->Show();
    frame->Raise();
  }
  void TearDown() override {
    // Destroy only schedules the deletion of a top-level window; pumping events lets it happen
    // before the next test opens its own frame.
    frame->Destroy();
    test::pumpEvents();
  }
  wxStyledTextCtrl* text() const { return view->textControl(); }
  // Simulated keys go to whatever has the focus, so tests call this before typing.
  void focusText() {
    text()->SetFocus();
    ASSERT_TRUE(test::waitFor([&] { return wxWindow::FindFocus() == text(); }));
  }
  // Goes from a row on screen to the document line it belongs to. With wrapping on, several rows
  // can lead to the same line, and the whole line comes back, with its line break.
  wxString screenLine(int fromTop) const {
    return text()->GetLine(text()->DocLineFromVisible(text()->GetFirstVisibleLine() + fromTop));
  }
  wxString lastLineOnScreen() const { return screenLine(text()->LinesOnScreen() - 1); }

  wxFrame* frame = nullptr;
  LargeTextView* view = nullptr;
};

// Ten gigabytes of which only the first and last lines are written: the holes cost nothing.
std::string writeSparseLog(const test::TempDir& dir, std::int64_t size) {
  const std::string path = dir / "huge.log";
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  std::string head, tail;
  for (int i = 0; i < 3000; ++i) head += fmt::format("head line {}\n", i);
  for (int i = 0; i < 3000; ++i) tail += fmt::format("tail line {}\n", i);
  tail += "the very last line\n";
  EXPECT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  // Places the tail so that its last byte is the file's last byte. Writing that far beyond the
  // head is what gives the file its full size.
  const auto at = static_cast<off_t>(size - static_cast<std::int64_t>(tail.size()));
  EXPECT_EQ(::pwrite(fd, tail.data(), tail.size(), at), static_cast<ssize_t>(tail.size()));
  ::close(fd);
  return path;
}

TEST_F(LargeTextViewTest, TenGigabytesShowTheirTopAndEndAndSurviveBeingCutShort) {
  test::TempDir dir;
  // The LL suffix makes the product 64 bits wide; 10 GiB does not fit in an int.
  const std::int64_t size = 10LL * 1024 * 1024 * 1024;
  const std::string path = writeSparseLog(dir, size);
  ASSERT_TRUE(view->openFile(wxString::FromUTF8(path), "huge.log"));
  EXPECT_EQ(view->size(), size);
  EXPECT_EQ(screenLine(0), "head line 0\n");
  // The quick window may grow by one snap reach at either end to meet line breaks, hence twice the
  // reach.
  EXPECT_LE(view->windowEnd() - view->windowStart(),
            LargeTextView::kQuickWidth + 2 * LargeTextView::kSnapReach);
  ASSERT_TRUE(test::waitFor([&] { return view->showsFullWindow(); }));
  EXPECT_EQ(screenLine(0), "head line 0\n") << "the full window keeps the top";

  focusText();
  test::typeKey(WXK_END);
  // Checked right after the key, with no wait for loading: the end must show before the full
  // window is ready.
  EXPECT_EQ(lastLineOnScreen(), "the very last line\n") << "the quick window shows the end";
  ASSERT_TRUE(test::waitFor([&] { return !view->loadPending() && view->windowEnd() == size; }));
  EXPECT_EQ(lastLineOnScreen(), "the very last line\n");
  EXPECT_TRUE(view->followingTail());
  EXPECT_EQ(text()->GetMarginWidth(0), 0) << "no line numbers for a file larger than a window";

  // Many jumps while windows are still being built: retired jobs end and are forgotten, so the
  // threads do not pile up.
  const int before = liveThreads();
  // Even turns press Home and odd ones End. The last turn is 29, so the view comes to rest at the
  // end of the file.
  for (int i = 0; i < 30; ++i) test::typeKey(i % 2 ? WXK_END : WXK_HOME);
  ASSERT_TRUE(test::waitFor([&] { return !view->loadPending(); }));
  EXPECT_LE(liveThreads(), before + 2);

  // Leaves 1 MiB of the 10 GiB, so the window at hand now lies wholly beyond the end of the file.
  ASSERT_EQ(::truncate(path.c_str(), 1048576), 0);
  test::typeKey(WXK_PAGEUP);
  test::typeKey(WXK_HOME);
  ASSERT_TRUE(test::waitFor(
      [&] { return text()->GetText() == wxString::FromUTF8(LargeTextView::kChangedOnDiskText); }));
  // Once the notice stands in place of the text, further movement keys must leave it there and not
  // try to load a window again.
  test::typeKey(WXK_END);
  test::typeKey(WXK_PAGEDOWN);
  EXPECT_EQ(text()->GetText(), wxString::FromUTF8(LargeTextView::kChangedOnDiskText));
}

TEST_F(LargeTextViewTest, ASmallFileIsOneWindowWithLineNumbersAndBinaryIsRefused) {
  test::TempDir dir;
  std::string lines;
  for (int i = 0; lines.size() < 20 * 1024; ++i) lines += fmt::format("line {}\n", i);
  ASSERT_TRUE(view->openFile(wxString::FromUTF8(dir.writeFile("small.txt", lines)), ""));
  EXPECT_EQ(view->windowStart(), 0);
  EXPECT_EQ(view->windowEnd(), static_cast<std::int64_t>(lines.size()));
  EXPECT_EQ(text()->GetWrapMode(), wxSTC_WRAP_WORD);
  EXPECT_FALSE(view->loadPending()) << "the quick window already covers it";
  // The margin fits the highest line number and one more character. Here the text is 2159 lines,
  // and the empty line after the last break makes 2160, so the width is that of "_2160".
  EXPECT_EQ(text()->GetMarginWidth(0),
            text()->TextWidth(wxSTC_STYLE_LINENUMBER, fmt::format("_{}", text()->GetLineCount())));

  std::string probe(8000, 'a');
  EXPECT_TRUE(view->openFile(wxString::FromUTF8(dir.writeFile("8000.txt", probe)), ""));
  // Index 7999 is the last of the first 8000 bytes, so this single NUL is still seen and the file
  // is refused.
  probe[7999] = '\0';
  EXPECT_FALSE(view->openFile(wxString::FromUTF8(dir.writeFile("nul.txt", probe)), ""));
  probe[7999] = 'a';
  // The NUL is now at index 8000, one byte past the probe, and the same text is accepted.
  probe += std::string(1, '\0');
  EXPECT_TRUE(view->openFile(wxString::FromUTF8(dir.writeFile("late.txt", probe)), ""));
  // A hole is no sign of binary bytes, even when it starts just before the probe ends.
  EXPECT_TRUE(view->openFile(
      wxString::FromUTF8(dir.writeFile("hole.txt", "a note\n" + std::string(100000, '\0'))), ""));
  // The run of NULs begins at index 7990, so only 10 of its 100 bytes lie within the first 8000.
  // It still has to count as a hole.
  EXPECT_TRUE(
      view->openFile(wxString::FromUTF8(dir.writeFile(
                         "late-hole.txt", std::string(7990, 'a') + std::string(100, '\0') + "b\n")),
                     ""));
  EXPECT_FALSE(view->openFile(wxString::FromUTF8(dir.writeFile("empty.txt", "")), ""));
}

TEST_F(LargeTextViewTest, AFileWithoutLineFeedsIsCutOneReachBeyondItsWindows) {
  test::TempDir dir;
  const std::int64_t size = 12 * 1048576;
  const std::string path =
      dir.writeFile("flat.txt", std::string(static_cast<std::size_t>(size), 'x'));
  ASSERT_TRUE(view->openFile(wxString::FromUTF8(path), ""));
  // Allows a minute, as one line of several megabytes takes the control far longer to lay out than
  // short lines do.
  ASSERT_TRUE(test::waitFor([&] { return view->showsFullWindow(); }, std::chrono::seconds(60)));
  EXPECT_EQ(view->windowStart(), 0);
  // The search for a line break finds none within the snap reach, so the window is cut where the
  // reach ends.
  EXPECT_EQ(view->windowEnd(), LargeTextView::kFullWidth + LargeTextView::kSnapReach);
  focusText();
  test::typeKey(WXK_END);
  ASSERT_TRUE(test::waitFor([&] { return !view->loadPending() && view->windowEnd() == size; },
                            std::chrono::seconds(60)));
  // The same cut mirrored: the end is fixed at the file's size, and the start moves back by the
  // full width and one whole reach.
  EXPECT_EQ(view->windowStart(), size - LargeTextView::kFullWidth - LargeTextView::kSnapReach);
  EXPECT_EQ(text()->GetWrapMode(), wxSTC_WRAP_WORD) << "a window's cut line is short enough";
}

// Four gigabytes: a thousand lines, a hole, one last line. The hole shows one row of NUL marks
// and then empty rows, never more of them than a window holds; Ctrl+End, like End, shows the
// file's last line, not the end of the window at hand.
TEST_F(LargeTextViewTest, ASparseLogShowsItsHoleBoundedAndCtrlEndShowsItsLastLine) {
  test::TempDir dir;
  // The shift is done on a 64-bit value; 4 << 30 would overflow an int.
  const std::int64_t size = std::int64_t{4} << 30;
  const std::string path = dir / "sparse.log";
  {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    std::string head;
    for (int i = 0; i < 1000; ++i) head += fmt::format("head line {}\n", i);
    const std::string tail = "the very last line\n";
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(),
                       static_cast<off_t>(size - static_cast<std::int64_t>(tail.size()))),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  ASSERT_TRUE(view->openFile(wxString::FromUTF8(path), "sparse.log"));
  ASSERT_TRUE(test::waitFor([&] { return !view->loadPending(); }));
  EXPECT_EQ(screenLine(0), "head line 0\n");
  const std::int64_t width = view->windowEnd() - view->windowStart();
  EXPECT_LE(width, LargeTextView::kFullWidth + 2 * LargeTextView::kSnapReach);
  // A line in the window stands for at least one byte of the file, so there cannot be more lines
  // than bytes.
  EXPECT_LE(text()->GetLineCount(), width);
  const int holeRow = 1000;
  // Reads raw bytes and takes their length from the buffer, because a plain C string would end at
  // the first NUL.
  const auto rawLine = [&](int line) {
    const wxCharBuffer bytes = text()->GetLineRaw(line);
    return std::string(bytes.data(), bytes.length());
  };
  // The row is kShownHoleRun bytes long with its line feed counted, so one NUL fewer than that is
  // shown.
  EXPECT_EQ(rawLine(holeRow), std::string(kShownHoleRun - 1, '\0') + "\n");
  EXPECT_EQ(rawLine(holeRow + 1), "\n");

  focusText();
  test::typeKey(WXK_END, wxMOD_CONTROL);
  ASSERT_TRUE(test::waitFor([&] { return !view->loadPending() && view->windowEnd() == size; }));
  EXPECT_EQ(lastLineOnScreen(), "the very last line\n");
  // At the bottom, but for the rounding of the thumb's length.
  EXPECT_GE(view->scrollBar()->GetThumbPosition() + view->scrollBar()->GetThumbSize(),
            LargeTextView::kScrollRange - 1);
  test::typeKey(WXK_HOME, wxMOD_CONTROL);
  ASSERT_TRUE(test::waitFor([&] { return !view->loadPending() && view->windowStart() == 0; }));
  EXPECT_EQ(screenLine(0), "head line 0\n");
}

TEST_F(LargeTextViewTest, LinesAppendedToAFollowedFileShowAtTheBottom) {
  test::TempDir dir;
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += fmt::format("log line {}\n", i);
  const std::string path = dir.writeFile("grow.log", lines);
  ASSERT_TRUE(view->openFile(wxString::FromUTF8(path), "grow.log"));
  focusText();
  // Going to the end is what makes the view follow the file; the appended lines are expected at
  // the bottom only because of it.
  test::typeKey(WXK_END);
  ASSERT_TRUE(test::waitFor([&] { return !view->loadPending(); }));
  EXPECT_EQ(lastLineOnScreen(), "log line 19999\n");
  {
    // Append mode keeps the same file and only makes it longer, as a program writing its log
    // would.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    for (int i = 20000; i < 20050; ++i) std::fputs(fmt::format("log line {}\n", i).c_str(), file);
    std::fclose(file);
  }
  view->followFile();
  ASSERT_TRUE(test::waitFor(
      [&] { return !view->loadPending() && lastLineOnScreen() == "log line 20049\n"; }));
  EXPECT_EQ(view->size(), static_cast<std::int64_t>(test::readFile(path).size()));
}

TEST_F(LargeTextViewTest, AMemberStillArrivingShowsWhatCameAndFollowsItsEnd) {
  auto buffer = std::make_shared<ContentBuffer>(64 * 1048576, wxString());
  // The listener only posts the call, so followBuffer runs later from the event loop and not
  // inside append.
  buffer->setListener([this] { view->CallAfter([this] { view->followBuffer(); }); });
  const auto send = [&](int from, int to) {
    std::string part;
    // The number is padded to 7 digits, which makes a line exactly 20 bytes: 12 for the words, 7
    // for the number and 1 for the break. Sizes follow from the line count.
    for (int i = from; i < to; ++i) part += fmt::format("member line {:07}\n", i);
    ASSERT_TRUE(buffer->append(part.data(), part.size()));
  };
  // 100 lines are 2000 bytes, too few to judge whether this is text; with 500 lines it is 10000
  // bytes, and the same call succeeds.
  send(0, 100);
  EXPECT_FALSE(view->openBuffer(buffer, "member.txt")) << "fewer than 8000 bytes so far";
  // Little more than the probe, so that its window's end is near the screen's.
  send(100, 500);
  ASSERT_TRUE(view->openBuffer(buffer, "member.txt"));
  EXPECT_EQ(screenLine(0), "member line 0000000\n");

  send(500, 200000);  // about 4 MiB
  ASSERT_TRUE(test::waitFor([&] { return view->windowEnd() >= LargeTextView::kFullWidth; }))
      << "text that arrived is shown while the member is still coming";

  focusText();
  test::typeKey(WXK_END);
  ASSERT_TRUE(test::waitFor([&] { return !view->loadPending(); }));
  EXPECT_TRUE(view->followingTail());
  send(200000, 400000);
  buffer->finish();
  // Called directly as well, so the view learns of the end without depending on the posted calls
  // alone.
  view->followBuffer();
  ASSERT_TRUE(test::waitFor([&] {
    return !view->loadPending() && lastLineOnScreen() == "member line 0399999\n";
  })) << view->windowStart()
      << ".." << view->windowEnd() << " of " << view->size() << " " << view->followingTail() << " "
      << lastLineOnScreen();
}

// Ctrl+A, Ctrl+C on a member still arriving waits for its end and then copies all of it, not
// the window the control holds; Esc stops such a copy, which then copies nothing and says so;
// a selection moved after Ctrl+A copies only itself.
TEST_F(LargeTextViewTest, CtrlACtrlCCopiesAMemberWholeOnceItEndsAndEscStopsIt) {
  auto buffer = std::make_shared<ContentBuffer>(64 * 1048576, wxString());
  buffer->setListener([this] { view->CallAfter([this] { view->followBuffer(); }); });
  std::string whole;
  const auto send = [&](int from, int to) {
    std::string part;
    // The accented letter takes two bytes in UTF-8, so byte and character counts differ and a copy
    // that mixed them up would show.
    for (int i = from; i < to; ++i) part += fmt::format("member line {:07} \u00e9\n", i);
    whole += part;
    ASSERT_TRUE(buffer->append(part.data(), part.size()));
  };
  std::vector<wxString> notices;
  // The callback keeps a reference to the local list of notices, so it has to be taken off before
  // the test returns.
  view->onNotice = [&](const wxString& notice) { notices.push_back(notice); };
  send(0, 20000);
  ASSERT_TRUE(view->openBuffer(buffer, "member.txt"));
  // Puts a known text on the clipboard, so that a stopped copy can be seen to have left it alone.
  ASSERT_TRUE(copyTextToClipboard("before"));

  focusText();
  test::typeKey('A', wxMOD_CONTROL);
  EXPECT_TRUE(view->wholeTextSelected());
  test::typeKey('C', wxMOD_CONTROL);
  ASSERT_TRUE(view->copyingWholeText()) << "the member has not ended yet";
  test::typeKey(WXK_ESCAPE);
  EXPECT_FALSE(view->copyingWholeText());
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back(), "Nothing was copied: the copy was stopped");
  EXPECT_EQ(test::clipboardText(), "before");

  // The other shortcut for copying. Ctrl+A is not pressed again, so the selection of the whole
  // text must have survived Esc.
  test::typeKey(WXK_INSERT, wxMOD_CONTROL);
  ASSERT_TRUE(view->copyingWholeText());
  // These lines arrive after the copy was asked for and still have to be in it.
  send(20000, 60000);
  buffer->finish();
  ASSERT_TRUE(test::waitFor([&] { return !view->copyingWholeText(); }));
  EXPECT_EQ(notices.back(), "");
  const wxString copied = test::clipboardText();
  // Compared inside EXPECT_TRUE so that a failure prints the two lengths and not more than a
  // megabyte of text twice.
  EXPECT_TRUE(copied == wxString::FromUTF8(whole))
      << copied.length() << " characters of " << wxString::FromUTF8(whole).length();
  // Makes sure the text is larger than four full windows, so a copy of just the loaded window
  // could not have passed.
  EXPECT_GT(whole.size(), static_cast<std::size_t>(4 * LargeTextView::kFullWidth));

  // Scrolling keeps the selection of the whole text; a click ends it.
  test::typeKey('A', wxMOD_CONTROL);
  test::typeKey(WXK_PAGEDOWN);
  EXPECT_TRUE(view->wholeTextSelected());
  test::clickOn(text());
  EXPECT_TRUE(test::waitFor([&] { return !view->wholeTextSelected(); }));
  // With the whole text no longer selected, the same shortcut must not start a copy of the whole
  // member.
  test::typeKey('C', wxMOD_CONTROL);
  EXPECT_FALSE(view->copyingWholeText());
  // The view lives until TearDown, longer than the list that the callback refers to.
  view->onNotice = nullptr;
}

}  // namespace
}  // namespace tsl
