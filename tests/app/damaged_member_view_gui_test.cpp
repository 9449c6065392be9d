// F3 on a member that cannot be shown as stored says so where the user looks: a member that
// fails its archive's check (a zip's CRC, a gzip's, bzip2's and lzip's) shows a line above what
// was read, saying that it is damaged and what is shown, or a card saying so when nothing of it
// was read; an encrypted member says that it is encrypted; a whole member shows no such line.
// The archives are made by the real tools and damaged where only a check tells.
#include "app/gui_thread_meter.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {
namespace damaged_view {

namespace fs = std::filesystem;
using tsl::test::pollFor;

int shell(const fs::path& folder, const std::string& command) {
  const std::string line = "cd '" + folder.string() + "' && { " + command + "; } >/dev/null 2>&1";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One bit of the byte at offset flipped (from the end when offset is negative).
void flipByte(const fs::path& path, long offset) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(0, std::ios::end);
  const long size = static_cast<long>(file.tellg());
  const long at = offset >= 0 ? offset : size + offset;
  file.seekg(at);
  char byte = 0;
  file.read(&byte, 1);
  byte = static_cast<char>(byte ^ 0x20);
  file.seekp(at);
  file.write(&byte, 1);
}

// The viewer's pixels, written as a PPM picture into folder for a person to look at.
struct ViewShot {
  std::vector<std::uint32_t> pixels;
  int width = 0;
  int height() const { return width > 0 ? static_cast<int>(pixels.size()) / width : 0; }
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }

  void save(const fs::path& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << ' ' << height() << "\n255\n";
    for (const std::uint32_t p : pixels) {
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
                           static_cast<char>(p)};
      out.write(rgb, 3);
    }
  }

  // The rows from the top whose first columns all have the colour of the top-left corner: a
  // band across the window's top, such as the notice line's.
  int bandRows() const {
    const std::uint32_t colour = at(1, 1);
    int rows = 0;
    for (int y = 1; y < height(); ++y, ++rows)
      for (int x = 1; x < 4; ++x)
        if (at(x, y) != colour) return rows;
    return rows;
  }
  // Pixels within the top rows that are not the band's colour: its letters.
  int inkInTop(int rows) const {
    const std::uint32_t colour = at(1, 1);
    int count = 0;
    for (int y = 1; y < std::min(rows, height()); ++y)
      for (int x = 0; x < width; ++x) count += at(x, y) != colour;
    return count;
  }
};

struct ViewCase {
  std::string archive;
  std::string member;
  // The start of what the view says, a notice above the text or a card in its place; empty for
  // a member shown whole without a word.
  std::string says;
};

TEST(DamagedMemberView, F3SaysThatAMemberIsDamagedOrEncryptedAboveWhatItShows) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path made = files.makeDir("made");
  // 150,000 bytes of lines: more than one piece of the archive library's reads.
  {
    std::string text;
    for (int i = 0; text.size() < 150000; ++i)
      text += "line " + std::to_string(i) + " of a text that is read out of an archive\n";
    text.resize(150000);
    std::ofstream(made / "page.txt", std::ios::binary) << text;
  }
  ASSERT_EQ(shell(made,
                  "zip -q -0 stored.zip page.txt && cp stored.zip whole.zip && "
                  "zip -q deflated.zip page.txt && "
                  "gzip -nc page.txt > flipped.txt.gz && "
                  "bzip2 -c page.txt > crc.txt.bz2 && lzip -c page.txt > crc.txt.lz && "
                  "zip -q -P secret locked.zip page.txt && "
                  "unzip -tq stored.zip"),
            0);
  flipByte(made / "stored.zip", 5000);
  flipByte(made / "deflated.zip", 1000);
  flipByte(made / "flipped.txt.gz", 5000);
  flipByte(made / "crc.txt.bz2", 10);  // the first block's CRC, after "BZh9" and the block magic
  flipByte(made / "crc.txt.lz", -20);  // the member trailer's CRC-32 alone
  // The tools themselves call them damaged.
  for (const char* check : {"unzip -tq stored.zip", "unzip -tq deflated.zip",
                            "gzip -t flipped.txt.gz", "bzip2 -t crc.txt.bz2", "lzip -t crc.txt.lz"})
    EXPECT_NE(shell(made, check), 0) << check;

  const std::vector<ViewCase> cases = {
      {"whole.zip", "page.txt", ""},
      {"stored.zip", "page.txt", "page.txt is damaged: its data fails the archive's own check"},
      {"deflated.zip", "page.txt", "page.txt is damaged: its data fails the archive's own check"},
      {"flipped.txt.gz", "flipped.txt",
       "flipped.txt is damaged: its data fails the archive's own check"},
      {"crc.txt.bz2", "crc.txt", "crc.txt is damaged: its data fails the archive's own check"},
      {"crc.txt.lz", "crc.txt", "crc.txt is damaged: its data fails the archive's own check"},
      {"locked.zip", "page.txt", "page.txt is encrypted, so it cannot be shown"},
  };
  const fs::path shots = files.makeDir("shots");
  const fs::path other = files.makeDir("other");
  std::uint32_t wholeCorner = 0;
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const ViewCase& c = cases[index];
    SCOPED_TRACE(c.archive);
    const fs::path alone = files.makeDir("case-" + std::to_string(index));
    fs::copy_file(made / c.archive, alone / c.archive);

    tsl::test::ProgramOnFolders app(logs, alone, other);
    ASSERT_TRUE(app.start()) << app.program->log();
    // From ".." down to the archive, into it and onto its one member.
    ASSERT_TRUE(app.keys(app.main, {{XK_Home}, {XK_Down}}));
    const std::size_t entering = app.logSize();
    ASSERT_TRUE(app.keys(app.main, {{XK_Return}}));
    ASSERT_TRUE(pollFor([&] {
      return app.program->log().find("archive opened: " + c.archive, entering) != std::string::npos;
    })) << app.program->log().substr(entering);
    ASSERT_TRUE(app.keys(app.main, {{XK_Home}, {XK_Down}}));

    const std::size_t from = app.logSize();
    const Window viewer = app.opens(app.main, {{XK_F3}});
    ASSERT_NE(viewer, 0u) << app.program->log().substr(from);
    const std::string shownName = ": the ";
    if (c.says.empty()) {
      ASSERT_TRUE(pollFor(
          [&] {
            return app.program->log().find("large text view shows bytes", from) !=
                   std::string::npos;
          },
          std::chrono::seconds(60)))
          << app.program->log().substr(from);
    } else {
      ASSERT_TRUE(pollFor(
          [&] {
            const std::string log = app.program->log();
            return log.find(shownName + "notice \"" + c.says, from) != std::string::npos ||
                   log.find(shownName + "message \"" + c.says, from) != std::string::npos;
          },
          std::chrono::seconds(60)))
          << app.program->log().substr(from);
    }
    ASSERT_TRUE(tsl::test::GuiThreadMeter(*app.program).untilIdle().has_value());
    const bool noticed = app.program->log().find(shownName + "notice", from) != std::string::npos;

    // What the screen shows: a band with letters across the top of the view above the text,
    // which a whole member's view does not have.
    ViewShot shot;
    ASSERT_TRUE(pollFor([&] {
      shot.pixels = app.desktop.pixels(viewer, &shot.width);
      return shot.height() > 40 && (!noticed || shot.bandRows() >= 12);
    })) << "no band across the top of the view";
    shot.save(shots / (c.archive + ".ppm"));
    if (c.says.empty()) {
      wholeCorner = shot.at(1, 1);
      EXPECT_FALSE(noticed);
    } else if (noticed) {
      EXPECT_NE(shot.at(1, 1), wholeCorner) << "the notice looks like the text below it";
      EXPECT_GT(shot.inkInTop(shot.bandRows()), 200) << "the band holds no words";
      // What is shown is what was read of it, and the notice says how much.
      EXPECT_NE(app.program->log().find(" read of it, which are wrong or not all of it.", from),
                std::string::npos)
          << app.program->log().substr(from);
    }

    ASSERT_TRUE(app.closes(viewer, {{XK_Escape}}));
    EXPECT_TRUE(app.endsCleanly());
  }
}

}  // namespace damaged_view
}  // namespace
