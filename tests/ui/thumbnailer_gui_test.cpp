/*
 * Tests how thumbnails are made: fitting a picture into a square, answering requests on a worker
 * thread, reusing cached PNGs and running registered outside programs. Helpers build the input:
 * one-colour pictures are encoded as PNG, given text chunks and written to temporary or cache
 * folders, so a pixel's colour tells which source an image came from. The worker tests hold its
 * thread on a condition variable until the wanted jobs are queued, which fixes the order of the
 * answers. The worker's callbacks arrive on the main thread, so the test waits there before it
 * reads the results.
 */
#include "ui/thumbnailer.h"

#include "support/gui_test.h"
#include "support/temp_dir.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/thread.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>

namespace tsl {
namespace {

using test::TempDir;
using test::waitFor;

wxImage solid(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
  wxImage image(w, h);
  image.SetRGB(wxRect(0, 0, w, h), r, g, b);
  return image;
}

std::string pngBytes(const wxImage& image) {
  wxMemoryOutputStream out;
  EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG));
  std::string bytes(out.GetSize(), '\0');
  out.CopyTo(bytes.data(), bytes.size());
  return bytes;
}

// The checksum that ends a PNG chunk, worked out bit by bit without a table.
std::uint32_t crc32(const std::string& data) {
  std::uint32_t c = 0xffffffffu;
  for (unsigned char byte : data) {
    c ^= byte;
    // The mask 0u - (c & 1u) is all ones when the bit shifted out is 1 and zero otherwise, so the
    // polynomial is mixed in only for a 1 bit.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// PNG stores its lengths and checksums with the highest byte first: 20 becomes the bytes 0, 0, 0,
// 20.
std::string bigEndian(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A PNG with text chunks after its header, as thumbnail caches write them.
std::string pngWithText(const wxImage& image,
                        const std::vector<std::pair<std::string, std::string>>& texts) {
  std::string bytes = pngBytes(image);
  std::string chunks;
  for (const auto& [key, value] : texts) {
    // The zero byte between key and value is built by count, because a "\0" literal would be taken
    // as an empty string and add nothing.
    const std::string body = "tEXt" + key + std::string(1, '\0') + value;
    // The length counts only key, separator and value, while the checksum also covers the four
    // type letters. For "Software" and "x" the body is 14 bytes, so the length written is 10.
    chunks += bigEndian(std::uint32_t(body.size() - 4)) + body + bigEndian(crc32(body));
  }
  // The header chunk is 4 bytes of length, 4 of type, 13 of data and 4 of checksum, so the text
  // goes in at offset 33.
  bytes.insert(8 + 25, chunks);  // signature, then the 25-byte header chunk
  return bytes;
}

void writeBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the file is complete when the
  // function returns. A file already there is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Returns a folder below the user's thumbnail cache and makes it if needed. It lies outside a
// test's TempDir, so whoever writes a file here has to remove it.
std::string cacheDir(const char* flavour) {
  const std::string dir = std::string(g_get_user_cache_dir()) + "/thumbnails/" + flavour;
  g_mkdir_with_parents(dir.c_str(), 0700);
  return dir;
}

class ThumbnailerTest : public ::testing::Test {
 protected:
  // Saving and loading PNG and JPEG through wxImage needs the handlers registered first; once for
  // the whole suite is enough.
  static void SetUpTestSuite() { wxInitAllImageHandlers(); }
};

TEST_F(ThumbnailerTest, FitsPicturesIntoATransparentSquare) {
  // 300 x 600 scaled to a height of 96 is 48 wide, which leaves 24 clear columns on each side. The
  // picture covers columns 24 to 71, so the samples sit on both sides of each edge.
  const wxImage tall = fitThumbnail(solid(300, 600, 200, 10, 10), 96);
  ASSERT_TRUE(tall.IsOk());
  EXPECT_EQ(tall.GetWidth(), 96);
  EXPECT_EQ(tall.GetHeight(), 96);
  ASSERT_TRUE(tall.HasAlpha());
  for (int y : {0, 50, 95}) {
    for (int x : {0, 23, 72, 95}) EXPECT_EQ(tall.GetAlpha(x, y), 0) << x << "," << y;
    for (int x : {24, 48, 71}) {
      EXPECT_EQ(tall.GetAlpha(x, y), 255) << x << "," << y;
      EXPECT_EQ(tall.GetRed(x, y), 200);
    }
  }

  // Alpha that is zero everywhere means the picture has none: it is shown opaque.
  wxImage clear = solid(40, 40, 0, 0, 255);
  clear.SetAlpha();
  // SetAlpha without an argument only adds the channel; it holds one byte per pixel, hence 40 *
  // 40.
  std::memset(clear.GetAlpha(), 0, 40 * 40);
  const wxImage shown = fitThumbnail(clear, 20);
  EXPECT_EQ(shown.GetAlpha(10, 10), 255);
  EXPECT_EQ(shown.GetBlue(10, 10), 255);
}

TEST_F(ThumbnailerTest, AnswersImpossibleRequestsAtOnceWithAnInvalidImage) {
  // A size of 0 and an empty path can never give a picture. The callback has to run before the
  // request returns, since the flag is checked right after it with no wait between.
  for (auto [path, pixels] : {std::pair{wxString("/tmp/x.png"), 0}, {wxString(), 48}}) {
    bool called = false;
    detail::requestShellThumbnail(path, pixels, [&](wxImage image) {
      called = true;
      EXPECT_FALSE(image.IsOk());
    });
    EXPECT_TRUE(called);
  }
}

TEST_F(ThumbnailerTest, AnswersTheNewestRequestFirstOnTheGuiThread) {
  // Declared before the worker, so that these outlive it: its thread locks and waits on them.
  std::mutex m;
  std::condition_variable cv;
  bool busy = false;
  bool release = false;
  detail::ShellThumbnailer worker([&](const wxString&, int pixels, const CancelToken&) {
    std::unique_lock lock(m);
    busy = true;
    cv.notify_all();
    // Waiting gives up the mutex, so the test can look at busy and set release while the worker's
    // thread stands here.
    cv.wait(lock, [&] { return release; });
    return solid(pixels, pixels, 1, 2, 3);
  });
  std::vector<wxString> answered;
  const auto record = [&](const wxString& name) {
    return [&answered, name](wxImage image) {
      EXPECT_TRUE(wxThread::IsMain());
      EXPECT_TRUE(image.IsOk());
      answered.push_back(name);
    };
  };
  worker.request("first", 8, record("first"));
  {
    std::unique_lock lock(m);
    // The worker must have taken "first" before the others are queued. Otherwise all four would
    // wait together, and newest first would put "first" last.
    cv.wait(lock, [&] { return busy; });
  }
  for (const char* name : {"a", "b", "c"}) worker.request(name, 8, record(name));
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(waitFor([&] { return answered.size() == 4; }));
  EXPECT_EQ(answered, (std::vector<wxString>{"first", "c", "b", "a"}));
}

TEST_F(ThumbnailerTest, AfterStopRequestsAreDroppedAndNoThreadStarts) {
  // Atomic because the maker would run on the worker's thread, if one were started.
  std::atomic<int> made{0};
  detail::ShellThumbnailer worker([&](const wxString&, int, const CancelToken&) {
    ++made;
    return wxImage();
  });
  worker.stop();
  bool called = false;
  worker.request("/tmp/a.png", 16, [&](wxImage) { called = true; });
  EXPECT_FALSE(worker.workerStarted());
  // Gives an answer that was queued by mistake the chance to arrive before the flag is checked.
  test::pumpEvents();
  EXPECT_FALSE(called);
  EXPECT_EQ(made, 0);
}

// A fake beginner's thumbnails, recording what is begun, finished and dropped.
struct BeginnerLog {
  // Guards the events and both flags, which the test and the worker's thread share.
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> events;
  // "first" is begun once the test has queued the jobs after it, and finished once it says so.
  bool queued = false;
  bool releaseFirst = false;

  // Takes a reference to one of the two flags above. Changing it under the mutex keeps a waiter
  // from missing the change between its check and its sleep.
  void set(bool& flag) {
    {
      std::lock_guard lock(m);
      flag = true;
    }
    cv.notify_all();
  }

  void add(const std::string& event) {
    std::lock_guard lock(m);
    events.push_back(event);
    cv.notify_all();
  }
  // Waits up to 20 seconds and returns false if the event has not come. The whole list is
  // searched, so an event recorded before the call counts too.
  bool seen(const std::string& event) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] {
      return std::find(events.begin(), events.end(), event) != events.end();
    });
  }
};

// A job whose life shows in the log: the constructor records the beginning, finish the end, and
// the destructor a drop if finish was never called.
class LoggedThumbnail : public BegunThumbnail {
 public:
  LoggedThumbnail(BeginnerLog& log, std::string name, int pixels)
      : log_(log), name_(std::move(name)), pixels_(pixels) {
    if (name_ == "first") {
      // Recorded before the lock is taken, because add locks the same mutex, which may not be
      // locked twice by one thread. For the same reason the block ends before "begin" is added.
      log_.add("take first");
      std::unique_lock lock(log_.m);
      log_.cv.wait(lock, [&] { return log_.queued; });
    }
    log_.add("begin " + name_);
  }
  ~LoggedThumbnail() override {
    if (!finished_) log_.add("drop " + name_);
  }
  wxImage finish(const CancelToken& cancel) override {
    finished_ = true;
    if (name_ == "first") {
      // Held until the test lets it go, or the worker is stopped.
      std::unique_lock lock(log_.m);
      // Stopping the worker does not signal this condition variable, so the wait ends every 5 ms
      // to look at the cancel token again.
      while (!log_.releaseFirst && !cancel.cancelled())
        log_.cv.wait_for(lock, std::chrono::milliseconds(5));
    }
    log_.add("finish " + name_);
    return solid(pixels_, pixels_, 1, 2, 3);
  }

 private:
  BeginnerLog& log_;
  std::string name_;
  int pixels_;
  bool finished_ = false;
};

// Uses the path itself as the job's name in the log. The log is captured by reference and has to
// outlive the worker that holds the returned function.
detail::ShellThumbnailer::Beginner loggedBeginner(BeginnerLog& log) {
  return [&log](const wxString& path, int pixels, const CancelToken&,
                const BegunThumbnail*) -> std::unique_ptr<BegunThumbnail> {
    return std::make_unique<LoggedThumbnail>(log, path.utf8_string(), pixels);
  };
}

// The worker begins the newest job before it finishes the one begun before it, so that job's
// picture is under way while the one before is made; the answers still come newest first.
TEST_F(ThumbnailerTest, TheNextJobIsBegunBeforeTheOneBeforeIsFinished) {
  BeginnerLog log;
  detail::ShellThumbnailer worker(loggedBeginner(log));
  std::vector<std::string> answered;
  const auto record = [&answered](const std::string& name) {
    return [&answered, name](wxImage image) {
      EXPECT_TRUE(wxThread::IsMain());
      EXPECT_TRUE(image.IsOk());
      answered.push_back(name);
    };
  };
  worker.request("first", 8, record("first"));
  // From here "first" is held in its constructor, so the next three requests are sure to be queued
  // before the worker looks for another job.
  ASSERT_TRUE(log.seen("take first"));
  for (const char* name : {"a", "b", "c"}) worker.request(name, 8, record(name));
  log.set(log.queued);
  // Both flags can be set back to back: "finish first" is recorded only once the worker calls
  // finish, and by then it has begun "c".
  log.set(log.releaseFirst);
  ASSERT_TRUE(waitFor([&] { return answered.size() == 4; }));
  EXPECT_EQ(answered, (std::vector<std::string>{"first", "c", "b", "a"}));
  std::lock_guard lock(log.m);
  // After "first" the newest waiting job is "c", begun before "first" is finished; then "b" is
  // begun before "c" is finished, and so on. With nothing left to begin, "a" is finished last.
  const std::vector<std::string> ahead = {"take first",   "begin first", "begin c",
                                          "finish first", "begin b",     "finish c",
                                          "begin a",      "finish b",    "finish a"};
  EXPECT_EQ(log.events, ahead);
}

// Stopped with a job begun, the worker drops it: never finished, never answered.
TEST_F(ThumbnailerTest, StopDropsABegunJobUnfinishedAndUnanswered) {
  BeginnerLog log;
  detail::ShellThumbnailer worker(loggedBeginner(log));
  bool answeredNext = false;
  worker.request("first", 8, [](wxImage) {});
  ASSERT_TRUE(log.seen("take first"));
  worker.request("next", 8, [&](wxImage) { answeredNext = true; });
  log.set(log.queued);
  // Ensures that a second job is begun when the stop comes. releaseFirst stays false, so only the
  // cancel token can let "first" out of finish.
  ASSERT_TRUE(log.seen("begin next"));
  worker.stop();
  test::pumpEvents();
  std::lock_guard lock(log.m);
  EXPECT_EQ(log.events, (std::vector<std::string>{"take first", "begin first", "begin next",
                                                  "finish first", "drop next"}));
  EXPECT_FALSE(answeredNext);
}

// Through the picture decoder, a folder's thumbnails made by the worker, each file's begun
// before the one before is finished, are each that file's own: a cached thumbnail, a picture
// whose name lies about its format (decoded again by content while the next file's picture is
// in the decoder), and plain pictures of several sizes.
TEST_F(ThumbnailerTest, EveryThumbnailOfAFolderIsItsOwnFilesPicture) {
  TempDir dir;
  struct File {
    std::string name;
    unsigned char red;
  };
  std::vector<File> files;
  for (int i = 0; i < 12; ++i) {
    // Red runs from 10 to 230 in steps of 20, far more than the tolerance of 2 used below, so a
    // picture given to the wrong file shows up.
    File file{dir.path() + "/p" + std::to_string(i) + (i == 5 ? ".jpg" : ".png"),
              static_cast<unsigned char>(20 * i + 10)};
    // Pictures of one colour and several sizes; the ".jpg" one is a PNG.
    writeBytes(file.name, pngBytes(solid(40 + 13 * i, 30 + 7 * i, file.red, 0, 200)));
    files.push_back(file);
  }
  // One with a current cached thumbnail, which stands in for the file's own picture.
  struct stat st {};
  ASSERT_EQ(::stat(files[8].name.c_str(), &st), 0);
  const std::string uri = thumbnailUri(wxString::FromUTF8(files[8].name));
  const std::string cached = cacheDir("normal") + "/" + thumbnailCacheName(uri);
  // Red 255 differs from the 170 in the file itself, so the pixel proves that the cache was used.
  // Blue stays 200 to suit the check shared by all files.
  writeBytes(cached,
             pngWithText(solid(128, 128, 255, 0, 200),
                         {{"Thumb::URI", uri}, {"Thumb::MTime", std::to_string(st.st_mtime)}}));
  files[8].red = 255;

  detail::ShellThumbnailer worker;
  // Keyed by file name, so the size reaches 12 only when each file has had an answer.
  std::map<std::string, wxImage> made;
  for (const File& file : files)
    worker.request(wxString::FromUTF8(file.name), 32,
                   [&made, name = file.name](wxImage image) { made[name] = image; });
  ASSERT_TRUE(waitFor([&] { return made.size() == files.size(); }));
  for (const File& file : files) {
    const wxImage& thumb = made[file.name];
    ASSERT_TRUE(thumb.IsOk()) << file.name;
    EXPECT_EQ(thumb.GetSize(), wxSize(32, 32));
    EXPECT_NEAR(thumb.GetRed(16, 16), file.red, 2) << file.name;
    EXPECT_NEAR(thumb.GetBlue(16, 16), 200, 2) << file.name;
  }
  // The worker is stopped before the cached picture is taken away, which TempDir would not do as
  // it lies in the user's cache.
  worker.stop();
  ::unlink(cached.c_str());
}

TEST_F(ThumbnailerTest, UsesACachedThumbnailOnlyWhileItNamesTheFileAndItsTime) {
  TempDir dir;
  const std::string file = dir.path() + "/photo.png";
  // Blue without any red, while the cached picture is pure red: the red channel alone tells which
  // one was used.
  writeBytes(file, pngBytes(solid(64, 64, 0, 0, 255)));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  const std::string uri = thumbnailUri(wxString::FromUTF8(file));
  EXPECT_EQ(uri, "file://" + file);
  const std::string cached = cacheDir("normal") + "/" + thumbnailCacheName(uri);
  // The cache names a thumbnail by the MD5 of its URI. GLib allocates the returned string, so it
  // is freed below.
  char* md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.c_str(), -1);
  EXPECT_EQ(thumbnailCacheName(uri), std::string(md5) + ".png");
  g_free(md5);

  struct Case {
    std::string uri;
    std::int64_t mtime;
    unsigned char expectedRed;  // 255 from the cache, 0 from the file itself
  };
  // Each case overwrites the same cache file, whose name always fits the photo. Only the text
  // inside differs: right, one second off, or naming another file.
  for (const Case& c : {Case{uri, st.st_mtime, 255}, Case{uri, st.st_mtime + 1, 0},
                        Case{uri + "x", st.st_mtime, 0}}) {
    writeBytes(cached,
               pngWithText(solid(128, 128, 255, 0, 0),
                           {{"Thumb::URI", c.uri}, {"Thumb::MTime", std::to_string(c.mtime)}}));
    const wxImage thumb = makeThumbnail(wxString::FromUTF8(file), 48);
    ASSERT_TRUE(thumb.IsOk());
    EXPECT_EQ(thumb.GetSize(), wxSize(48, 48));
    EXPECT_EQ(thumb.GetRed(24, 24), c.expectedRed) << c.uri << " " << c.mtime;
  }
  ::unlink(cached.c_str());
}

TEST_F(ThumbnailerTest, ReadsTextChunksAndIgnoresDamagedFiles) {
  const std::string png =
      pngWithText(solid(2, 2, 0, 0, 0), {{"Thumb::URI", "file:///a"}, {"Software", "x"}});
  const auto texts = pngTextChunks(png);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], (std::pair<std::string, std::string>{"Thumb::URI", "file:///a"}));
  EXPECT_TRUE(pngTextChunks("not a png").empty());
  // A length running past the end stops the walk instead of reading beyond the bytes.
  std::string cut = png.substr(0, 40);
  // The 40 bytes are the 33 of signature and header and 7 of the first text chunk: its length and
  // three of its four type letters.
  EXPECT_NO_FATAL_FAILURE(pngTextChunks(cut));
  // The time asked for is 0, so a missing time that was read as 0 would wrongly match.
  EXPECT_FALSE(cachedThumbnailIsCurrent(png, "file:///a", 0));  // no time recorded
}

TEST_F(ThumbnailerTest, DecodesImagesItselfAndRefusesWhatIsNotARegularFile) {
  TempDir dir;
  const std::string file = dir.path() + "/wide.jpg";
  // 200 x 100 becomes 48 x 24 in the square, on rows 12 to 35; row 5 is margin and row 24 is
  // picture.
  ASSERT_TRUE(solid(200, 100, 0, 255, 0).SaveFile(wxString::FromUTF8(file), wxBITMAP_TYPE_JPEG));
  const wxImage thumb = makeThumbnail(wxString::FromUTF8(file), 48);
  ASSERT_TRUE(thumb.IsOk());
  EXPECT_EQ(thumb.GetAlpha(24, 5), 0);  // the margin above a wide picture
  EXPECT_EQ(thumb.GetAlpha(24, 24), 255);
  // JPEG does not keep colours exactly, so the green is only compared with a lower bound.
  EXPECT_GT(thumb.GetGreen(24, 24), 200);

  const std::string fifo = dir.path() + "/pipe.png";
  // Opening a pipe to read normally blocks until someone writes, and nobody does here, so the file
  // type has to be noticed without such an open.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(makeThumbnail(wxString::FromUTF8(fifo), 48).IsOk());
  EXPECT_FALSE(makeThumbnail(wxString::FromUTF8(dir.path()), 48).IsOk());
  EXPECT_FALSE(makeThumbnail(wxString::FromUTF8(dir.path() + "/missing.png"), 48).IsOk());
}

TEST_F(ThumbnailerTest, BuildsThumbnailerArgumentsWithoutEverSplittingAValue) {
  const std::string uri = "file:///a%20b/it's%3B.txt";
  const std::string input = "/a b/it's; rm -rf ~.txt";
  const std::string output = "/tmp/out dir/t.png";
  // %s stands for the size, %u for the URI, %i for the input and %o for the output. The blanks,
  // quote and semicolon in the values must not end an argument.
  EXPECT_EQ(thumbnailerArguments("tool -s %s %u %i %o", uri, input, output, 96),
            (std::vector<std::string>{"tool", "-s", "96", uri, input, output}));
  // A code may be part of a longer word, and %% gives a single percent sign.
  EXPECT_EQ(thumbnailerArguments("tool --size=%s --in=%i 100%%", uri, input, output, 48),
            (std::vector<std::string>{"tool", "--size=48", "--in=" + input, "100%"}));
  EXPECT_EQ(thumbnailerArguments("'my tool' \"%i\"", uri, input, output, 1),
            (std::vector<std::string>{"my tool", input}));
  // An unclosed quote makes the whole command unusable, which is told by an empty list.
  EXPECT_TRUE(thumbnailerArguments("tool 'unclosed", uri, input, output, 1).empty());
}

TEST_F(ThumbnailerTest, ReadsRegisteredThumbnailersWithTheUsersOverridingTheSystems) {
  TempDir dir;
  dir.writeFile("user/t.thumbnailer",
                "[Thumbnailer Entry]\nExec=mine %i %o\nMimeType=image/x-a;\n");
  dir.writeFile("system/t.thumbnailer",
                "[Thumbnailer Entry]\nExec=theirs %i %o\nMimeType=image/x-a;\n");
  dir.writeFile("system/u.thumbnailer",
                "[Thumbnailer Entry]\nTryExec=other\nExec=other %u %o\nMimeType=a/b;c/d\n");
  // Has no Exec line, so there is nothing to run and it is left out; the next one has the wrong
  // file ending.
  dir.writeFile("system/broken.thumbnailer", "[Thumbnailer Entry]\nMimeType=a/b;\n");
  dir.writeFile("system/ignored.txt", "[Thumbnailer Entry]\nExec=x\nMimeType=a/b;\n");
  // The folder named first wins: both hold t.thumbnailer, and only the user's is kept. With
  // u.thumbnailer that makes two.
  const auto list = readSystemThumbnailers({dir.path() + "/user", dir.path() + "/system"});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].exec, "mine %i %o");
  EXPECT_EQ(list[1].tryExec, "other");
  EXPECT_EQ(list[1].mimeTypes, (std::vector<std::string>{"a/b", "c/d"}));
}

TEST_F(ThumbnailerTest, RunsARegisteredThumbnailerWithTheFileAsOneArgument) {
  TempDir dir;
  const std::string picture = dir.path() + "/made.png";
  writeBytes(picture, pngBytes(solid(30, 30, 255, 255, 0)));
  const std::string log = dir.path() + "/arguments.txt";
  // The script logs its argument count and first argument, one per line, then copies the ready
  // picture to the output path it gets second.
  const std::string script =
      dir.writeFile("bin/fake-thumbnailer", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + log +
                                                "'\ncp '" + picture + "' \"$2\"\n");
  ::chmod(script.c_str(), 0755);
  const std::string registry = std::string(g_get_user_data_dir()) + "/thumbnailers";
  g_mkdir_with_parents(registry.c_str(), 0700);
  writeBytes(registry + "/fake.thumbnailer", "[Thumbnailer Entry]\nTryExec=" + script + "\nExec=" +
                                                 script + " %i %o %s\nMimeType=text/plain;\n");

  // Quote, semicolon and $(...) would all mean something to a shell. The log must show the name
  // unchanged, as one of three arguments.
  const std::string input = dir.path() + "/it's a; $(touch x) file.txt";
  writeBytes(input, "plain text\n");
  const wxImage thumb = makeThumbnail(wxString::FromUTF8(input), 32);
  ASSERT_TRUE(thumb.IsOk());
  EXPECT_EQ(thumb.GetSize(), wxSize(32, 32));
  EXPECT_EQ(thumb.GetRed(16, 16), 255);
  EXPECT_EQ(test::readFile(log), "3\n" + input + "\n");
  EXPECT_NE(::access((dir.path() + "/x").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace tsl
