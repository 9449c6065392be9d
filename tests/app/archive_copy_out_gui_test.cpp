// Members copied out of every kind of archive and image with F5 in the real program, as the
// first thing after a fresh start: Enter on the archive, Down to the member, F5, Enter. What
// lands in the other panel's folder is compared byte for byte with what the kind's own tool
// extracts; a member whose data breaks off leaves no file under its name and the log the
// program shows names it.
#include "app/real_program.h"
#include "support/damaged_tars.h"
#include "support/own_mounts.h"
#include "support/selection_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;

// What a shell command writes to its standard output; ok is false when it fails.
std::string outputOf(const std::string& command, bool& ok) {
  std::string bytes;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ok = false;
    return bytes;
  }
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    bytes.append(buffer, got);
  ok = ::pclose(pipe) == 0;
  return bytes;
}

using tsl::test::succeedsIn;

// A text of about the given length that compresses as text does, different for each seed.
std::string textOf(size_t length, int seed) {
  std::string text;
  for (int i = 0; text.size() < length; ++i)
    text += "line " + std::to_string(i * 7919 % 100003 + seed) + " of the member, seed " +
            std::to_string(seed) + "\n";
  text.resize(length);
  return text;
}

void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr) << file;
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), out), text.size());
  std::fclose(out);
}

// One archive, the way to its member, and the tool's own reading of that member.
struct Case {
  const char* archive;
  // Members to enter on the way (a nested archive), then the member itself; each is reached
  // by Down presses from the top of its listing.
  std::vector<std::pair<std::string, int>> steps;
  const char* member;
  std::string reference;  // the command whose output the copy must equal; empty: it must fail
  int memberRow = 1;      // Down presses from ".." to the member
};

class ArchiveCopyOut : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(sources);
    writeText(sources / "a.txt", textOf(897104, 1));
    writeText(sources / "empty.txt", "");
    writeText(sources / "piped.txt", textOf(200000, 2));
    writeText(sources / "inxz.txt", textOf(300000, 3));
    writeText(sources / "first.txt", textOf(150000, 4));
    writeText(sources / "second.txt", textOf(150000, 5));
    writeText(sources / "deep.txt", textOf(120000, 6));
    writeText(sources / "disc/disc.txt", textOf(250000, 7));
    // A zip written to a pipe has each member's sizes only in a descriptor after its data.
    const std::string pipeZip =
        "python3 -c \"import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED)\n"
        "z.writestr('NAME', open('piped.txt', 'rb').read())\n"
        "z.close()\" | cat > ";
    std::string pipeZipOne = pipeZip;
    pipeZipOne.replace(pipeZipOne.find("NAME"), 4, "piped.txt");
    std::string pipeZipTwo = pipeZip;
    pipeZipTwo.replace(pipeZipTwo.find("NAME"), 4, "nested-piped.txt");
    ASSERT_TRUE(
        succeedsIn(sources,
                   "gzip -c a.txt > g.txt.gz && bzip2 -c a.txt > b.txt.bz2 && "
                   "xz -c a.txt > x.txt.xz && zstd -q -c a.txt > z.txt.zst && "
                   "gzip -c empty.txt > e.txt.gz && n=$(wc -c < g.txt.gz) && head -c $((n / 2)) "
                   "g.txt.gz > cut.txt.gz && " +
                       pipeZipOne + "pipe.zip && " + pipeZipTwo +
                       "pipe2.zip && tar -cf pipe-in.tar pipe2.zip && "
                       "tar -cf empty.tar empty.txt && tar -cJf data.tar.xz inxz.txt && "
                       "7z a -bd -ms=on solid.7z first.txt second.txt && "
                       "zip -q inner.zip deep.txt && tar -cf outer.tar inner.zip && "
                       "genisoimage -quiet -R -J -o disc.iso disc"))
        << "the fixture makers (gzip, bzip2, xz, zstd, python3, tar, 7z, zip, genisoimage) come "
           "from scripts/install-deps --tests";
  }

  // F5 out of the archive as the first action of a fresh start.
  void copyOut(const Case& c) {
    SCOPED_TRACE(c.archive);
    const fs::path left = scratch.path() / fs::path(std::string("in-") + c.archive);
    const fs::path right = scratch.path() / fs::path(std::string("out-") + c.archive);
    fs::create_directories(left);
    fs::create_directories(right);
    fs::copy_file(sources / c.archive, left / c.archive);

    tsl::test::ProgramOnFolders app(scratch, left, right, {{"layout", "2LR"}});
    ASSERT_TRUE(app.start()) << "no X server with the XTEST extension, or no main window\n"
                             << app.program->log();
    // The cursor starts on "..": Down reaches the archive.
    ASSERT_TRUE(app.entersArchive(c.archive));
    for (const auto& [inner, downs] : c.steps) ASSERT_TRUE(app.entersArchive(inner, downs));
    // Inside, the cursor starts on ".." too.
    for (int i = 0; i < c.memberRow; ++i) ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
    std::vector<Window> shown;
    ASSERT_TRUE(app.copiesWithF5("operation finished: Copying from archive", shown));

    const fs::path copied = right / c.member;
    if (!c.reference.empty()) {
      bool ok = false;
      const std::string expected = outputOf("cd '" + sources.string() + "' && " + c.reference, ok);
      ASSERT_TRUE(ok) << c.reference;
      ASSERT_TRUE(fs::exists(copied)) << app.program->log();
      const std::string got = tsl::test::readFile(copied.string());
      EXPECT_EQ(got.size(), expected.size());
      EXPECT_TRUE(got == expected);
    } else {
      EXPECT_FALSE(fs::exists(copied)) << fs::file_size(copied) << " bytes";
      // The log of the operation comes up and names the member.
      ASSERT_TRUE(app.closesTheLogShownSince(shown));
      EXPECT_NE(app.program->log().find("operation finished: Copying from archive: Copied 0 of 1"),
                std::string::npos)
          << app.program->log();
    }
    EXPECT_TRUE(app.endsCleanly());
  }

  // "*" to mark every member when all, F5 and Enter; the windows shown before the copy starts go
  // to before. With overwrite, the question comes up in a box titled with the program's name:
  // Enter is Overwrite.
  static void startCopy(tsl::test::ProgramOnFolders& app, bool all, bool overwrite,
                        std::vector<Window>& before, Window& question) {
    if (all) {
      ASSERT_TRUE(app.type(app.main, "*"));
    }
    const Window dialog = app.opens(app.main, {{XK_F5}});
    ASSERT_NE(dialog, 0u) << app.program->log();
    before = app.windows();
    ASSERT_TRUE(app.closes(dialog, {{XK_Return}})) << app.program->log();
    if (!overwrite) return;
    ASSERT_TRUE(tsl::test::pollFor([&] {
      for (Window window : app.windows())
        if (std::find(before.begin(), before.end(), window) == before.end() &&
            app.title(window) == "Tessaline")
          question = window;
      return question != 0;
    })) << app.program->log();
    app.handOver(question);
    ASSERT_TRUE(app.closes(question, {{XK_Return}})) << app.program->log();
  }

  tsl::test::TempDir scratch;
  const fs::path sources = fs::path(scratch.path()) / "sources";
};

TEST_F(ArchiveCopyOut, F5WritesWhatTheArchivesOwnToolExtracts) {
  const std::vector<Case> cases = {
      {"g.txt.gz", {}, "g.txt", "gzip -dc g.txt.gz"},
      {"b.txt.bz2", {}, "b.txt", "bzip2 -dc b.txt.bz2"},
      {"x.txt.xz", {}, "x.txt", "xz -dc x.txt.xz"},
      {"z.txt.zst", {}, "z.txt", "zstd -q -dc z.txt.zst"},
      {"pipe.zip", {}, "piped.txt", "unzip -p pipe.zip piped.txt"},
      {"pipe-in.tar",
       {{"pipe2.zip", 1}},
       "nested-piped.txt",
       "bsdtar -xOf pipe-in.tar pipe2.zip | bsdtar -xOf - nested-piped.txt"},
      {"empty.tar", {}, "empty.txt", "bsdtar -xOf empty.tar empty.txt"},
      {"data.tar.xz", {}, "inxz.txt", "bsdtar -xOf data.tar.xz inxz.txt"},
      {"outer.tar",
       {{"inner.zip", 1}},
       "deep.txt",
       "bsdtar -xOf outer.tar inner.zip | bsdtar -xOf - deep.txt"},
      {"disc.iso", {}, "disc.txt", "7z e -so disc.iso disc.txt"},
  };
  for (const Case& c : cases) copyOut(c);
}

// The second member of a solid block, whose data is unpacked after the first's.
TEST_F(ArchiveCopyOut, F5OfTheSecondMemberOfASolid7z) {
  copyOut({"solid.7z", {}, "second.txt", "7z e -so solid.7z second.txt", 2});
}

TEST_F(ArchiveCopyOut, AStreamThatBreaksOffLeavesNoFileAndNamesTheMember) {
  copyOut({"cut.txt.gz", {}, "cut.txt", ""});
}

// A gzip of an empty file is one empty member, and F5 gives an empty file.
TEST_F(ArchiveCopyOut, AnEmptyGzipOpensWithOneEmptyMember) {
  copyOut({"e.txt.gz", {}, "e.txt", "gzip -dc e.txt.gz"});
}

// Damage that only the format's own check of its data reveals (a byte flipped where it lies
// stored, or in the stored check), each compression on its own, a tar.gz, a zip and a 7z: the
// member fails by name and leaves no file. The member is large enough that the check, at the
// stream's end, is not reached while the first header is read. A tar.xz, tar.lz, tar.zst or
// tar.bz2 damaged so is left out here: listing it reads on to the stream's end and meets the
// failed check (the table of compressed tars below covers such a copy).
TEST_F(ArchiveCopyOut, AMemberWhoseOwnCheckFailsLeavesNoFile) {
  ASSERT_TRUE(
      succeedsIn(sources,
                 "python3 -c \"import random; open('r.bin', 'wb').write(random.Random(7)."
                 "randbytes(2000000))\" && tar -cf r.tar r.bin && for t in bin tar; do "
                 "gzip -c r.$t > s.$t.gz && xz -c r.$t > s.$t.xz && lzip -c r.$t > s.$t.lz && "
                 "zstd -q -c r.$t > s.$t.zst && bzip2 -c r.$t > s.$t.bz2; done && "
                 "zip -q -0 s.zip r.bin && 7z a -bd -m0=copy s.7z r.bin"))
      << "lzip, like the other fixture makers, comes from scripts/install-deps --tests";
  // "text" flips a byte of the data where it lies stored; a number flips the byte at that
  // offset from the end; "size" makes gzip's length field one larger.
  const char* damage =
      "python3 -c \"import struct, sys\n"
      "source, target, how = sys.argv[1:]\n"
      "d = bytearray(open(source, 'rb').read())\n"
      "if how == 'text': d[d.find(open('r.bin', 'rb').read()[100000:100032]) + 5] ^= 0x55\n"
      "elif how == 'size': d[-4:] = struct.pack('<I', struct.unpack('<I', d[-4:])[0] + 1)\n"
      "elif how == 'xz': d[len(d) - 13 - (struct.unpack('<I', d[-8:-4])[0] + 1) * 4] ^= 0x55\n"
      "else: d[int(how)] ^= 0x55\n"
      "open(target, 'wb').write(d)\" ";
  const std::vector<std::array<const char*, 3>> made = {
      {"s.bin.gz", "crc.bin.gz", "text"},    {"s.tar.gz", "crc.tar.gz", "text"},
      {"s.bin.gz", "length.bin.gz", "size"}, {"s.tar.gz", "length.tar.gz", "size"},
      {"s.bin.xz", "check.bin.xz", "xz"},    {"s.bin.lz", "crc.bin.lz", "-20"},
      {"s.bin.zst", "sum.bin.zst", "-1"},    {"s.bin.bz2", "block.bin.bz2", "10"},
      {"s.zip", "crc.zip", "text"},          {"s.7z", "crc.7z", "text"},
  };
  for (const auto& [source, target, how] : made)
    ASSERT_TRUE(succeedsIn(sources, std::string(damage) + source + " " + target + " " + how))
        << target;
  for (const auto& [source, target, how] : made) {
    const std::string name = target;
    const bool single = name.find(".bin.") != std::string::npos;
    copyOut({target, {}, single ? name.substr(0, name.rfind('.')).c_str() : "r.bin", ""});
  }
}

// Another program takes the primary selection, as a selection the user makes elsewhere does:
// the log window's text, selected to be copied, is no longer the program's to offer.
void selectElsewhere(tsl::test::ProgramOnFolders& app) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  const Window other =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, XInternAtom(display, "PRIMARY", False), other, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  app.desktop.ping(app.main);
}

// How often text stands in the program's log.
int occurrences(const std::string& log, const std::string& text) {
  int count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

// A compressed tar whose check, read only at the stream's end, covers every member before it:
// each kind (tar.gz, tar.xz with each check kind, tar.zst with a checksum, tar.bz2, tar.lz)
// whole, and damaged in the first member's data, the middle member's, or its check field alone.
// One program start per archive: Enter on it, Down onto r1.bin, then F5 of r1.bin, F5 of r1.bin
// over an existing file answered with Overwrite, and "*" F5 of every member. Each member the
// check covers fails by name with the reason in the log the program shows, nothing is left
// under its name, the overwritten file keeps its bytes, and the report does not say the
// archive could not be read through; the members of a whole archive come out whole.
// Some kinds again with GNU tar's own records of 10 KiB, where the stream's end lies so close to
// the tar's end that the listing meets the failed check: all three members stay listed, the
// panel says the archive is damaged, and the copies fail as above.
TEST_F(ArchiveCopyOut, AMemberIsKeptOnlyOnceTheStreamsCheckThatCoversItPasses) {
  // Records of 1 MiB: the listing ends at the tar's end, long before the stream's check; only
  // a copy that reads on to the stream's end finds the damage.
  const fs::path made = scratch.path() / fs::path("damaged");
  const fs::path madeDefault = scratch.path() / fs::path("damaged-default");
  for (const auto& [folder, records] : {std::pair{made, 2048}, std::pair{madeDefault, 20}}) {
    fs::create_directories(folder);
    ASSERT_TRUE(
        succeedsIn(folder, "python3 - <<'EOF'\n" + tsl::test::damagedTarsScript(records) + "EOF\n"))
        << "gzip, xz, zstd, bzip2, lzip and tar come from scripts/install-deps --tests";
  }
  struct Row {
    tsl::test::DamagedTar tar;
    fs::path folder;
  };
  std::vector<Row> rows;
  for (const tsl::test::DamagedTar& tar : tsl::test::damagedTars()) rows.push_back({tar, made});
  const char* defaultRecords[] = {"gz-first.tar.gz", "xz-crc64-first.tar.xz", "zst-middle.tar.zst",
                                  "bz2-check.tar.bz2", "lz-first.tar.lz"};
  for (const tsl::test::DamagedTar& tar : tsl::test::damagedTars())
    if (std::find(std::begin(defaultRecords), std::end(defaultRecords), tar.file) !=
        std::end(defaultRecords))
      rows.push_back({tar, madeDefault});
  const std::string good = "old bytes of r1.bin";
  const char* copyDone = "operation finished: Copying from archive: ";
  for (const auto& [tar, folder] : rows) {
    const std::string in = folder.filename().string() + "-" + tar.file;
    SCOPED_TRACE(in);
    const bool damaged = tar.damage != "none";
    const fs::path left = scratch.path() / fs::path("in-" + in);
    const fs::path right = scratch.path() / fs::path("out-" + in);
    fs::create_directories(left);
    fs::create_directories(right);
    fs::copy_file(folder / tar.file, left / tar.file);

    tsl::test::ProgramOnFolders app(scratch, left, right, {{"layout", "2LR"}});
    ASSERT_TRUE(app.start()) << "no X server with the XTEST extension, or no main window\n"
                             << app.program->log();
    ASSERT_TRUE(app.entersArchive(tar.file));
    // "..", and each member. A gzip stream's check is read by the program's own reader once the
    // listing is done, which opens as a whole archive would.
    const std::string opened = "archive opened: " + tar.file + ": 4 rows";
    if (folder == madeDefault && tar.kind != "gz") {
      EXPECT_NE(app.program->log().find(opened + ", damaged after"), std::string::npos)
          << app.program->log();
    } else {
      EXPECT_NE(app.program->log().find(opened + "\n"), std::string::npos) << app.program->log();
    }
    ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));

    struct Step {
      const char* what;
      std::vector<std::string> members;
      bool overwrite;
    };
    const Step steps[] = {{"F5 of the first member", {"r1.bin"}, false},
                          {"F5 of the first member over a file", {"r1.bin"}, true},
                          {"F5 of every member", tsl::test::damagedTarMembers(), false}};
    int finished = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      fs::remove_all(right);
      fs::create_directories(right);
      if (step.overwrite) std::ofstream(right / "r1.bin", std::ios::binary) << good;
      std::vector<Window> before;
      Window question = 0;
      ASSERT_NO_FATAL_FAILURE(
          startCopy(app, step.members.size() > 1, step.overwrite, before, question));
      if (step.overwrite) app.handOver(app.main);
      ++finished;
      ASSERT_TRUE(
          tsl::test::pollFor([&] { return occurrences(app.program->log(), copyDone) >= finished; },
                             std::chrono::seconds(120)))
          << app.program->log();
      const std::string log = app.program->log();
      const size_t at = log.rfind(copyDone) + std::strlen(copyDone);
      const std::string summary = log.substr(at, log.find('\n', at) - at);
      const std::string count = std::to_string(step.members.size());
      const std::string items = step.members.size() == 1 ? " item" : " items";
      EXPECT_EQ(summary.rfind(
                    "Copied " + (damaged ? std::string("0") : count) + " of " + count + items, 0),
                0u)
          << summary;
      EXPECT_EQ(summary.find("Stopped"), std::string::npos) << summary;
      if (!damaged) {
        for (const std::string& member : step.members)
          EXPECT_TRUE(tsl::test::readFile((right / member).string()) ==
                      tsl::test::readFile((folder / member).string()))
              << member;
        continue;
      }
      for (const std::string& member : step.members) {
        if (step.overwrite) {
          EXPECT_EQ(tsl::test::readFile((right / member).string()), good);
        } else {
          EXPECT_FALSE(fs::exists(right / member)) << member;
        }
      }
      int strays = 0;
      for (const auto& entry : fs::directory_iterator(right))
        strays += entry.path() != right / "r1.bin";
      EXPECT_EQ(strays, 0) << "a temporary stayed beside the members";
      // The log the program shows names each member with the reason; the user copies its text.
      const Window shown = app.cameUp(before, question);
      ASSERT_NE(shown, 0u) << app.program->log();
      app.handOver(shown);
      ASSERT_TRUE(app.keys(shown, {{XK_Alt_L, XK_a}, {XK_Alt_L, XK_c}})) << app.program->log();
      std::string text;
      EXPECT_TRUE(tsl::test::pollFor(
          [&] {
            text = tsl::test::pastedByXclip("clipboard");
            return text.find("r1.bin") != std::string::npos;
          },
          std::chrono::seconds(30)));
      for (const std::string& member : step.members) {
        int named = 0;
        for (size_t from = 0, end; from < text.size(); from = end + 1) {
          end = text.find('\n', from);
          if (end == std::string::npos) end = text.size();
          const std::string line = text.substr(from, end - from);
          named +=
              line.find(member) != std::string::npos &&
              line.find("is damaged: its data fails the archive's own check") != std::string::npos;
        }
        EXPECT_EQ(named, 1) << member << " in\n" << text;
      }
      EXPECT_EQ(text.find("could not be read through"), std::string::npos) << text;
      ASSERT_TRUE(app.closes(shown, {{XK_Escape}})) << app.program->log();
      app.handOver(app.main);
      selectElsewhere(app);
    }
    EXPECT_TRUE(app.endsCleanly());
  }
}

// A copy that ends before the stream's check, through the real program: three archives of
// r1.bin ... r3.bin (100,000 random bytes each, and a large member after them in the second).
//   cut.tar.gz     gzip -1 with a byte of r1.bin's data flipped and its trailer cut off
//   slow.tar.bz2   whole, with 24 MiB of random bytes after r1.bin, long to read on through
//   middle.tar.gz  gzip -1 with a byte of r2.bin's data flipped, whole
// The table of every kind and every way is the job's; these are its rows the user met.
class ArchiveCopyBeforeTheCheck : public ArchiveCopyOut {
 protected:
  void SetUp() override {
    ArchiveCopyOut::SetUp();
    ASSERT_TRUE(succeedsIn(sources,
                           "python3 - <<'EOF'\n"
                           "import random, subprocess\n"
                           "for i in (1, 2, 3):\n"
                           "    d = random.Random(i).randbytes(100000)\n"
                           "    open('r%d.bin' % i, 'wb').write(d)\n"
                           "open('z-big.bin', 'wb').write(random.Random(9).randbytes(24 << 20))\n"
                           "def gz(members, flip, cut):\n"
                           "    subprocess.run(['tar', '-cf', 't.tar'] + members, check=True)\n"
                           "    d = bytearray(subprocess.run(['gzip', '-1nc', 't.tar'],\n"
                           "                  check=True, capture_output=True).stdout)\n"
                           "    data = open(flip, 'rb').read()\n"
                           "    d[d.find(data[50000:50032])] ^= 0x55\n"
                           "    return d[:-8] if cut else d\n"
                           "three = ['r1.bin', 'r2.bin', 'r3.bin']\n"
                           "open('cut.tar.gz', 'wb').write(gz(three, 'r1.bin', True))\n"
                           "open('middle.tar.gz', 'wb').write(gz(three, 'r2.bin', False))\n"
                           "subprocess.run('tar -cf - r1.bin z-big.bin r2.bin | bzip2 -1 > "
                           "slow.tar.bz2', shell=True, check=True)\n"
                           "EOF\n"))
        << "python3, tar, gzip and bzip2 come from scripts/install-deps --tests";
  }

  struct Copy {
    const char* archive;
    bool all = false;        // "*" before F5
    bool overwrite = false;  // r1.bin stands in the destination, and Enter answers Overwrite
    bool escape = false;     // Esc in the progress box once the question is answered
  };
  struct Seen {
    std::string summary;  // what the program's log says of the finished copy
    std::string text;     // the text of the log the copy shows
  };

  // One program start: Enter on the archive, Down onto r1.bin, the copy, and the log it shows.
  void copy(const Copy& c, const fs::path& right, Seen& seen) {
    const fs::path left = scratch.path() / fs::path("in-" + right.filename().string());
    fs::create_directories(left);
    fs::copy_file(sources / c.archive, left / c.archive);
    if (c.overwrite) std::ofstream(right / "r1.bin", std::ios::binary) << kOld;
    tsl::test::ProgramOnFolders app(scratch, left, right, {{"layout", "2LR"}});
    ASSERT_TRUE(app.start()) << "no X server with the XTEST extension, or no main window\n"
                             << app.program->log();
    ASSERT_TRUE(app.entersArchive(c.archive));
    ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
    std::vector<Window> before;
    Window question = 0;
    ASSERT_NO_FATAL_FAILURE(startCopy(app, c.all, c.overwrite, before, question));
    Window progress = 0;
    if (c.escape) {
      progress = app.cameUp(before, question);
      ASSERT_NE(progress, 0u) << app.program->log();
      app.handOver(progress);
      ASSERT_TRUE(app.keys(progress, {{XK_Escape}})) << app.program->log();
    }
    const char* done = "operation finished: Copying from archive: ";
    ASSERT_TRUE(app.program->waitForLog(done, std::chrono::seconds(120))) << app.program->log();
    const std::string log = app.program->log();
    const size_t at = log.find(done) + std::strlen(done);
    seen.summary = log.substr(at, log.find('\n', at) - at);
    const Window shown = app.cameUp(before, progress != 0 ? progress : question);
    ASSERT_NE(shown, 0u) << app.program->log();
    app.handOver(shown);
    ASSERT_TRUE(app.keys(shown, {{XK_Alt_L, XK_a}, {XK_Alt_L, XK_c}})) << app.program->log();
    EXPECT_TRUE(tsl::test::pollFor(
        [&] {
          seen.text = tsl::test::pastedByXclip("clipboard");
          return seen.text.find("r1.bin") != std::string::npos;
        },
        std::chrono::seconds(30)));
    ASSERT_TRUE(app.closes(shown, {{XK_Escape}})) << app.program->log();
    app.handOver(app.main);
    EXPECT_TRUE(app.endsCleanly());
  }

  // The lines of the shown log that name the member and say text.
  static int named(const std::string& log, const std::string& member, const std::string& text) {
    int count = 0;
    for (size_t from = 0, end; from < log.size(); from = end + 1) {
      end = log.find('\n', from);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(from, end - from);
      count += line.find(member) != std::string::npos && line.find(text) != std::string::npos;
    }
    return count;
  }

  static constexpr const char* kOld = "old bytes of r1.bin";
  static constexpr const char* kCut = "could not be read through to the end, so it was not kept";
};

// A stream cut before its trailer, over a file answered Overwrite and out of all: the old file
// keeps its bytes, every member read fails by name as cut short, nothing stays.
TEST_F(ArchiveCopyBeforeTheCheck, ACutStreamsMembersFailAsCutShortAndNeverReplaceAFile) {
  const fs::path right = scratch.path() / fs::path("out-over");
  fs::create_directories(right);
  Seen over;
  copy({"cut.tar.gz", false, true, false}, right, over);
  EXPECT_EQ(tsl::test::readFile((right / "r1.bin").string()), kOld);
  EXPECT_EQ(over.summary.rfind("Copied 0 of 1 item", 0), 0u) << over.summary;
  EXPECT_EQ(named(over.text, "r1.bin", kCut), 1) << over.text;
  EXPECT_EQ(over.text.find("not verified"), std::string::npos) << over.text;
  EXPECT_EQ(std::distance(fs::directory_iterator(right), fs::directory_iterator()), 1);

  const fs::path all = scratch.path() / fs::path("out-all");
  fs::create_directories(all);
  Seen every;
  copy({"cut.tar.gz", true, false, false}, all, every);
  EXPECT_EQ(every.summary.rfind("Copied 0 of 3 items", 0), 0u) << every.summary;
  for (const char* member : {"r1.bin", "r2.bin", "r3.bin"})
    EXPECT_EQ(named(every.text, member, kCut), 1) << member << " in\n" << every.text;
  EXPECT_TRUE(fs::is_empty(all));
}

// Esc in the progress box while the copy reads on to the check, after Overwrite: the old file
// keeps its bytes, nothing is left beside it, and the log says why.
TEST_F(ArchiveCopyBeforeTheCheck, EscAfterOverwriteLeavesTheFileThatStood) {
  const fs::path right = scratch.path() / fs::path("out-esc");
  fs::create_directories(right);
  Seen c;
  copy({"slow.tar.bz2", false, true, true}, right, c);
  EXPECT_NE(c.summary.find("Cancelled before finishing."), std::string::npos) << c.summary;
  EXPECT_EQ(tsl::test::readFile((right / "r1.bin").string()), kOld);
  EXPECT_EQ(std::distance(fs::directory_iterator(right), fs::directory_iterator()), 1);
  EXPECT_EQ(named(c.text, "r1.bin",
                  "was not put in place of the existing file: the copy was cancelled before the "
                  "archive's check of it was read"),
            1)
      << c.text;
}

// "*" F5 into a small file system that fills at r3.bin, out of a tar.gz whose r2.bin is damaged:
// the copy reads on to the check, which fails r1.bin and r2.bin; nothing stays.
TEST_F(ArchiveCopyBeforeTheCheck, AFullDestinationKeepsNoDamagedMember) {
  if (!tsl::test::kOwnMounts) GTEST_SKIP() << "needs root to mount a small tmpfs that fills up";
  const fs::path right = scratch.path() / fs::path("out-full");
  fs::create_directories(right);
  tsl::test::TestMount small(tsl::test::TestMount::Kind::Tmpfs, right.string(), "size=240k");
  ASSERT_TRUE(small.mounted());
  Seen c;
  copy({"middle.tar.gz", true, false, false}, right, c);
  EXPECT_EQ(c.summary.rfind("Copied 0 of 3 items", 0), 0u) << c.summary;
  EXPECT_NE(c.summary.find("Stopped: No space left on device"), std::string::npos) << c.summary;
  for (const char* member : {"r1.bin", "r2.bin"})
    EXPECT_EQ(named(c.text, member, "is damaged: its data fails the archive's own check"), 1)
        << member << " in\n"
        << c.text;
  EXPECT_EQ(named(c.text, "r3.bin", "could not be written"), 1) << c.text;
  EXPECT_TRUE(fs::is_empty(right));
}

// Esc in the progress box of a copy of a marked folder out of a zip of 20,001 files: the report
// counts what was asked, the folder and every file in it, not what the copy came to.
TEST_F(ArchiveCopyOut, ACancelledCopyOfAFolderCountsWhatWasAsked) {
  const fs::path left = scratch.path() / fs::path("in-many");
  const fs::path right = scratch.path() / fs::path("out-many");
  fs::create_directories(left);
  fs::create_directories(right);
  ASSERT_TRUE(succeedsIn(left,
                         "python3 -c \"import zipfile\n"
                         "with zipfile.ZipFile('many.zip', 'w') as z:\n"
                         "    for i in range(20001): z.writestr('d/f%05d.txt' % i, 'x' * 2000)\""));
  tsl::test::ProgramOnFolders app(scratch, left, right, {{"layout", "2LR"}});
  ASSERT_TRUE(app.start()) << app.program->log();
  ASSERT_TRUE(app.entersArchive("many.zip"));
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
  const Window dialog = app.opens(app.main, {{XK_F5}});
  ASSERT_NE(dialog, 0u) << app.program->log();
  const std::vector<Window> before = app.windows();
  ASSERT_TRUE(app.closes(dialog, {{XK_Return}})) << app.program->log();
  const Window progress = app.cameUp(before);
  ASSERT_NE(progress, 0u) << app.program->log();
  app.handOver(progress);
  ASSERT_TRUE(app.keys(progress, {{XK_Escape}})) << app.program->log();
  ASSERT_TRUE(app.program->waitForLog("operation finished: Copying from archive",
                                      std::chrono::seconds(120)))
      << app.program->log();
  const std::string log = app.program->log();
  EXPECT_NE(log.find(" of 20002 items"), std::string::npos) << log;
  EXPECT_NE(log.find("Cancelled before finishing."), std::string::npos) << log;
  const Window shown = app.cameUp(before, progress);
  ASSERT_NE(shown, 0u) << app.program->log();
  app.handOver(shown);
  ASSERT_TRUE(app.closes(shown, {{XK_Escape}})) << app.program->log();
  app.handOver(app.main);
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
