/*
 * Builds UDF disc images and WIM files with genisoimage, wimcapture and wimappend, opens them
 * through the container readers, and compares listings, sizes and contents with the strings the
 * fixtures wrote. The tools must be installed, since a fixture that cannot build its image fails
 * before the test body runs. The helpers walk, listed and readAll turn the readers' callbacks into
 * values that can be compared, and report a failed call themselves. The two formats keep different
 * rules: the UDF reader is walked as a whole and reads ranges, while the WIM reader lists by
 * directory and reads whole members. The last tests cover how the libraries behind the readers are
 * loaded.
 */
#include "archive/container_image.h"
#include "archive/image_libraries.h"
#include "archive/archive_location.h"
#include "archive/nested_open.h"

#include "archive_fixtures.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

using test::patterned;

void writeFile(const wxString& path, const std::string& bytes) {
  // Missing parent folders are made first, so a fixture can write sub/deeper/note.txt without
  // preparing its folders.
  wxFileName::Mkdir(wxFileName(path).GetPath(), 0755, wxPATH_MKDIR_FULL);
  std::ofstream(path.ToStdString(), std::ios::binary) << bytes;
}

// True only for exit status 0. The redirection is appended to the text, so in a command joined
// with && it silences the last part only.
bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Single quotes keep spaces and $ in a path from the shell; the path itself must not contain a
// single quote.
std::string shellArg(const wxString& path) { return "'" + path.utf8_string() + "'"; }

// Member path -> (is directory, size) as the reader reports them.
std::map<wxString, std::pair<bool, std::int64_t>> walk(const ContainerReader& reader) {
  std::map<wxString, std::pair<bool, std::int64_t>> items;
  EXPECT_TRUE(reader.walkAll(
      [&](const ContainerReader::Item& item) {
        // Checked before the assignment, because the map would silently merge a member that is
        // reported twice.
        EXPECT_FALSE(items.count(item.path)) << item.path;
        items[item.path] = {item.isDirectory, item.size};
      },
      {}));
  return items;
}

std::string readAll(const ContainerReader& reader, const wxString& path,
                    std::uint64_t* size = nullptr) {
  std::string bytes;
  // An EXPECT, as an ASSERT cannot be used in a function that returns a value. After a failed read
  // the caller gets the bytes that arrived until then.
  EXPECT_TRUE(reader.readMember(
      path,
      [&](const char* data, size_t n) {
        bytes.append(data, n);
        return true;
      },
      size))
      << path;
  return bytes;
}

// The paths are full ones from the container's root, as in "01 - Home/docs", and are sorted so
// that no test depends on the reader's order. A listing that is meant to fail has to call listDir
// itself, since this helper expects success.
std::vector<wxString> listed(const ContainerReader& reader, const wxString& dir) {
  std::vector<wxString> names;
  EXPECT_TRUE(
      reader.listDir(dir, [&](const ContainerReader::Item& item) { names.push_back(item.path); }));
  std::sort(names.begin(), names.end());
  return names;
}

class UdfImage : public ::testing::Test {
 protected:
  void SetUp() override {
    tree = dir.path() + "/tree";
    writeFile(tree + "/big.bin", big);
    writeFile(tree + "/empty.txt", "");
    writeFile(tree + "/sub/deeper/note.txt", note);
    image = dir.path() + "/disc.iso";
    // A fatal failure in SetUp keeps the test body from running, so no test works on an image that
    // was not made.
    ASSERT_TRUE(run("genisoimage -quiet -udf -o " + shellArg(image) + " " + shellArg(tree)));
  }

  TempDir dir;
  wxString tree, image;
  // 300,000 bytes fill 146 sectors of 2,048 and 992 bytes of another, so a reader that returned
  // whole sectors would give too much.
  const std::string big = patterned(300000, 1);
  const std::string note = "hello from a UDF disc\n";
};

TEST_F(UdfImage, ListsTheTreeAndReadsMembersBackExactly) {
  std::unique_ptr<ContainerReader> reader = openContainerReader(image);
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader->listsByDirectory());
  // This reader does not list by directory, so listDir must refuse even the root, and without
  // calling back; walkAll is the way to its members.
  EXPECT_FALSE(reader->listDir("", [](const ContainerReader::Item&) { ADD_FAILURE(); }));
  EXPECT_TRUE(reader->canReadRanges());

  const auto items = walk(*reader);
  // The root itself is not reported, parents appear as entries of their own, and directories have
  // size 0.
  const std::map<wxString, std::pair<bool, std::int64_t>> expected{
      {"big.bin", {false, 300000}},
      {"empty.txt", {false, 0}},
      {"sub", {true, 0}},
      {"sub/deeper", {true, 0}},
      {"sub/deeper/note.txt", {false, std::int64_t(note.size())}}};
  EXPECT_EQ(items, expected);

  // 99 is neither expected size, so a reader that leaves size unwritten is noticed here and for
  // the empty member below.
  std::uint64_t size = 99;
  EXPECT_EQ(readAll(*reader, "big.bin", &size), big);
  EXPECT_EQ(size, 300000u);
  EXPECT_EQ(readAll(*reader, "sub/deeper/note.txt"), note);
  EXPECT_EQ(reader->fileSize("big.bin"), 300000);
  EXPECT_EQ(reader->fileSize("missing"), -1);
  EXPECT_FALSE(reader->readMember(
      "missing", [](const char*, size_t) { return true; }, nullptr));

  // An empty member: the sink never runs, the read still succeeds.
  size = 99;
  EXPECT_TRUE(reader->readMember(
      "empty.txt",
      [](const char*, size_t) {
        ADD_FAILURE();
        return true;
      },
      &size));
  EXPECT_EQ(size, 0u);

  // A sink that stops ends the read early without failing it.
  int pieces = 0;
  // The first call raises pieces to 1, and 1 < 1 is false, so the sink stops at once; a second
  // call would make the count 2.
  EXPECT_TRUE(reader->readMember(
      "big.bin", [&](const char*, size_t) { return ++pieces < 1; }, nullptr));
  EXPECT_EQ(pieces, 1);
}

TEST_F(UdfImage, ReadsRanges) {
  std::unique_ptr<ContainerReader> reader = openContainerReader(image);
  ASSERT_TRUE(reader);
  struct Case {
    std::int64_t offset;
    size_t count;
    size_t expected;
  };
  // At 299,990 only 10 of the 100 bytes asked for remain. An offset at or past the end, a negative
  // one and a count of zero all give 0.
  for (const Case c : {Case{0, 10, 10}, Case{140000, 5000, 5000}, Case{299990, 100, 10},
                       Case{300000, 10, 0}, Case{400000, 10, 0}, Case{-1, 10, 0}, Case{5, 0, 0}}) {
    // One byte more than asked for, so that a count of 0 still passes a real pointer; the null
    // buffer is a case of its own below.
    std::vector<std::uint8_t> buffer(c.count + 1, 0);
    const size_t got = reader->readAt("big.bin", c.offset, buffer.data(), c.count);
    ASSERT_EQ(got, c.expected) << c.offset;
    if (got) {
      EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + got), big.substr(c.offset, got));
    }
  }
  EXPECT_EQ(reader->readAt("big.bin", 0, nullptr, 10), 0u);
}

TEST_F(UdfImage, OpensInsideAZip) {
  const wxString zip = dir.path() + "/outer.zip";
  // Run from inside the folder so that the zip entry is plain disc.iso, the name child() asks for,
  // and not a longer path.
  ASSERT_TRUE(run("cd " + shellArg(dir.path()) + " && zip -q outer.zip disc.iso"));
  std::unique_ptr<OpenedArchive> opened = openArchiveAt(ArchiveLocation(zip).child("disc.iso"), {});
  ASSERT_TRUE(opened);
  ASSERT_TRUE(opened->container);
  // Three files and two directories, the same entries as for the image on disk.
  EXPECT_EQ(walk(*opened->container).size(), 5u);
  EXPECT_EQ(readAll(*opened->container, "big.bin"), big);
  std::vector<std::uint8_t> buffer(4);
  // "hello " takes the offsets 0 to 5, so four bytes from offset 6 are "from".
  ASSERT_EQ(opened->container->readAt("sub/deeper/note.txt", 6, buffer.data(), 4), 4u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "from");
}

TEST_F(UdfImage, UnreadableImageDoesNotOpenAsAnEmptyOne) {
  // The volume descriptors say UDF but what follows is cut away.
  std::ifstream in(image.ToStdString(), std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // 40 sectors are 81,920 bytes. The volume recognition area starts at sector 16 and is kept, but
  // the anchor at sector 256, from which a UDF reader finds the rest, is gone.
  bytes.resize(40 * 2048);
  const wxString cut = dir.path() + "/cut.iso";
  writeFile(cut, bytes);
  std::unique_ptr<ArchiveInput> probe = FileInput::open(cut);
  ASSERT_TRUE(probe);
  // Shows that the image is still recognised, so the refusal below comes from the opening and not
  // from the detection.
  ASSERT_TRUE(isUdfImage(*probe));
  EXPECT_FALSE(openContainerReader(cut));

  // The same bytes from memory take the path used for an image inside another archive, which must
  // refuse them too.
  std::unique_ptr<ArchiveInput> input =
      MemoryInput::open(std::make_shared<const std::string>(bytes));
  EXPECT_FALSE(openNestedContainerReader(input));
  EXPECT_TRUE(input);  // the caller keeps its input
}

// multi holds two images and single holds one, because a reader shows a level of image names only
// when there are several.
class WimImages : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir.path() + "/home/docs/readme.txt", readme);
    writeFile(dir.path() + "/home/data.bin", data);
    writeFile(dir.path() + "/pro/tool.bin", tool);
    multi = dir.path() + "/two.wim";
    single = dir.path() + "/one.wim";
    ASSERT_TRUE(
        run("wimcapture " + shellArg(dir.path() + "/home") + " " + shellArg(multi) + " Home"));
    // Must follow the capture, which creates the file this adds to; the order also gives the
    // images their numbers 01 and 02. The shell receives the name Pro/x\y, with both kinds of
    // separator in it.
    ASSERT_TRUE(
        run("wimappend " + shellArg(dir.path() + "/pro") + " " + shellArg(multi) + " 'Pro/x\\y'"));
    ASSERT_TRUE(run("wimcapture " + shellArg(dir.path() + "/pro") + " " + shellArg(single) +
                    " 'Only/one'"));
  }

  TempDir dir;
  wxString multi, single;
  const std::string readme = "read me\n";
  const std::string data = patterned(200000, 2);
  const std::string tool = patterned(70000, 3);
};

TEST_F(WimImages, SeveralImagesShowAsLabelledDirectories) {
  // The reader's scratch goes to the temporary folder: one of this case's own, so that looking
  // for leftovers sees only what this reader left.
  test::SavedEnv savedTmpdir({"TMPDIR"});
  const TempDir scratch;
  ::setenv("TMPDIR", scratch.path().c_str(), 1);
  ASSERT_TRUE(isWimFile(multi));
  std::unique_ptr<ContainerReader> reader = openContainerReader(multi);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->listsByDirectory());
  // Each label is the image's number in two digits and its name. Both separators became
  // underscores, as a slash left in the name would read as another directory level.
  EXPECT_EQ(listed(*reader, ""), (std::vector<wxString>{"01 - Home", "02 - Pro_x_y"}));
  EXPECT_EQ(listed(*reader, "01 - Home"),
            (std::vector<wxString>{"01 - Home/data.bin", "01 - Home/docs"}));
  EXPECT_EQ(listed(*reader, "01 - Home/docs"),
            (std::vector<wxString>{"01 - Home/docs/readme.txt"}));
  EXPECT_FALSE(reader->listDir("03", [](const ContainerReader::Item&) {}));

  // The walk must give the same paths as the listings above, with the labels as directories of
  // size 0.
  const auto items = walk(*reader);
  const std::map<wxString, std::pair<bool, std::int64_t>> expected{
      {"01 - Home", {true, 0}},
      {"01 - Home/data.bin", {false, 200000}},
      {"01 - Home/docs", {true, 0}},
      {"01 - Home/docs/readme.txt", {false, std::int64_t(readme.size())}},
      {"02 - Pro_x_y", {true, 0}},
      {"02 - Pro_x_y/tool.bin", {false, 70000}}};
  EXPECT_EQ(items, expected);

  EXPECT_EQ(readAll(*reader, "01 - Home/data.bin"), data);
  EXPECT_EQ(readAll(*reader, "01 - Home/docs/readme.txt"), readme);
  std::uint64_t size = 0;
  EXPECT_EQ(readAll(*reader, "02 - Pro_x_y/tool.bin", &size), tool);
  EXPECT_EQ(size, 70000u);

  EXPECT_EQ(reader->fileSize("02 - Pro_x_y/tool.bin"), 70000);
  // -1 is the answer for whatever is not a file: a directory, a missing path, and the label of an
  // image.
  EXPECT_EQ(reader->fileSize("01 - Home/docs"), -1);
  EXPECT_EQ(reader->fileSize("01 - Home/nothing"), -1);
  EXPECT_EQ(reader->fileSize("01 - Home"), -1);
  EXPECT_FALSE(reader->readMember(
      "01 - Home", [](const char*, size_t) { return true; }, nullptr));
  EXPECT_FALSE(reader->readMember(
      "01 - Home/nothing", [](const char*, size_t) { return true; }, nullptr));

  // This wimlib reads members by extracting them: no ranges, and no scratch left behind.
  EXPECT_FALSE(reader->canReadRanges());
  std::uint8_t byte = 0;
  // A range read gives 0 bytes here although the member exists, so callers have to ask
  // canReadRanges first.
  EXPECT_EQ(reader->readAt("01 - Home/data.bin", 0, &byte, 1), 0u);
  wxArrayString leftovers;
  wxDir::GetAllFiles(wxString::FromUTF8(scratch.path()), &leftovers, wxEmptyString,
                     wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
  // The message is evaluated only when the check fails, so leftovers[0] is never taken from an
  // empty array.
  EXPECT_TRUE(leftovers.empty()) << leftovers[0];
}

TEST_F(WimImages, OneImageListsItsOwnRoot) {
  std::unique_ptr<ContainerReader> reader = openContainerReader(single);
  ASSERT_TRUE(reader);
  std::vector<ContainerReader::Item> items;
  ASSERT_TRUE(
      reader->listDir("", [&](const ContainerReader::Item& item) { items.push_back(item); }));
  // An ASSERT, because items[0] is read next. The image's name, Only/one, appears nowhere: with
  // one image its root is the container's root.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].path, "tool.bin");
  EXPECT_GT(items[0].mtime, 0);  // captured just now: a real time, in milliseconds
  // The time is in whole seconds, scaled to milliseconds.
  EXPECT_EQ(items[0].mtime % 1000, 0);
  EXPECT_EQ(readAll(*reader, "tool.bin"), tool);

  // A walk stopped at once reports nothing more and still succeeds.
  int seen = 0;
  CancelSource cancelled;
  cancelled.cancel();
  // A cancelled walk returns true like a finished one, so a caller that must tell them apart has
  // to look at its token.
  EXPECT_TRUE(reader->walkAll([&](const ContainerReader::Item&) { ++seen; }, cancelled.token()));
  EXPECT_EQ(seen, 0);
}

TEST_F(WimImages, NotAWimAndTruncatedWimDoNotOpen) {
  const wxString fake = dir.path() + "/fake.wim";
  // The length 8 is given because a string built from the literal alone would end at its first
  // zero byte and lose the rest of the signature.
  writeFile(fake, std::string("MSWIM\0\0\0", 8) + std::string(1000, 'x'));
  // The signature alone makes it count as an image file. Whether it can be read is known only
  // after opening, so callers must handle a recognised file that does not open.
  EXPECT_TRUE(isContainerImageFile(fake));
  EXPECT_FALSE(openContainerReader(fake));
  const wxString plain = dir.path() + "/plain.bin";
  writeFile(plain, std::string(100000, 'x'));
  EXPECT_FALSE(openContainerReader(plain));
  EXPECT_FALSE(openContainerReader(""));
}

// The libraries bind once per process: this runs in a fresh copy of the test program.
TEST(ImageLibrariesDeathTest, MissingWimlibSwitchesWimOffAndLeavesUdfOn) {
  // In this style the child runs the test again from its start, so the images are built in both
  // processes, each in a folder of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const wxString tree = dir.path() + "/tree";
  writeFile(tree + "/a.txt", "a\n");
  ASSERT_TRUE(run("genisoimage -quiet -udf -o " + shellArg(dir.path() + "/disc.iso") + " " +
                  shellArg(tree)));
  ASSERT_TRUE(run("wimcapture " + shellArg(tree) + " " + shellArg(dir.path() + "/a.wim")));

  // The child reports through its exit status alone: 0 when every check held. The empty pattern
  // accepts whatever it prints to stderr.
  EXPECT_EXIT(
      {
        class Recording : public wxLog {
         public:
          std::vector<std::string> messages;
          void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
            // Only debug messages are kept, in order. The list is compared whole after two calls
            // of wimlibApi, so a second attempt that logged again would fail the check.
            if (level == wxLOG_Debug) messages.push_back(msg.utf8_string());
          }
        } log;
        wxLog::SetActiveTarget(&log);
        wxLog::SetLogLevel(wxLOG_Max);
        wxLog::EnableLogging(true);
        setenv("TSLN_WIMLIB_PATH", "/nonexistent/libwim.so.15", 1);
        int failures = 0;
        auto check = [&](bool ok, const char* what) {
          // Failures are counted by hand and become the exit status, since an EXPECT that fails in
          // the child would not reach the parent's results.
          if (!ok) {
            fprintf(stderr, "failed: %s\n", what);
            ++failures;
          }
        };
        check(wimlibApi() == nullptr, "wimlib off");
        check(wimlibApi() == nullptr, "still off");
        check(log.messages ==
                  std::vector<std::string>{
                      "TSLN_WIMLIB_PATH is set to '/nonexistent/libwim.so.15', which could not be "
                      "loaded — libwim.so.15 support off",
                      "wimlib: no libwim.so.15 found — .wim and .esd files will not open"},
              "messages");
        for (const auto& m : log.messages) fprintf(stderr, "log: %s\n", m.c_str());
        const wxString wim = dir.path() + "/a.wim";
        check(!isWimFile(wim), "isWimFile");
        check(isContainerImageFile(wim), "isContainerImageFile");
        check(!openContainerReader(wim), "open wim");
        std::unique_ptr<ContainerReader> udf = openContainerReader(dir.path() + "/disc.iso");
        check(udf && udf->fileSize("a.txt") == 2, "udf");
        wxLog::SetActiveTarget(nullptr);
        std::exit(failures == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ImageLibraries, EmptyVariableSearchesAsUsual) {
  wxDynamicLibrary library;
  // An empty value must act like an unset variable and not like a path that cannot be loaded. The
  // name is the test's own, so TSLN_WIMLIB_PATH is left alone.
  setenv("TSLN_TEST_EMPTY_PATH", "", 1);
  EXPECT_TRUE(loadRuntimeLibrary(library, "libwim.so.15", "TSLN_TEST_EMPTY_PATH"));
  EXPECT_TRUE(library.IsLoaded());
  wxDynamicLibrary other;
  // The counterpart: with the same empty variable, a library that does not exist still fails to
  // load, so the success above came from the search by name.
  EXPECT_FALSE(loadRuntimeLibrary(other, "libnothing-here.so.3", "TSLN_TEST_EMPTY_PATH"));
}

}  // namespace
}  // namespace tsl
