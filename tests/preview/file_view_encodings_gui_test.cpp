#include "preview/file_view.h"

#include "archive/archive_location.h"
#include "core/text.h"
#include "file_view_frame.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"
#include "textview/large_text_view.h"
#include "textview/text_pager_view.h"
#include "zip_fixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <wx/frame.h>
#include <wx/stc/stc.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsl {
namespace {

using namespace std::chrono_literals;
using test::waitFor;

// The C library's converter, which the program does not use: what a text reads as by it is
// what the views must show.
std::string iconvConvert(const std::string& bytes, const char* from, const char* to) {
  iconv_t converter = ::iconv_open(to, from);
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* at = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = ::iconv(converter, &in, &inLeft, &at, &outLeft);
  EXPECT_NE(done, static_cast<std::size_t>(-1)) << from << " to " << to << ": errno " << errno;
  ::iconv_close(converter);
  out.resize(out.size() - outLeft);
  return out;
}

struct Encoding {
  const char* name;
  const char* iconvName;  // what iconv writes the text as
  std::string mark;       // written before the text
  const char* readAs;     // what iconv reads the file as (a mark-reading name for UTF-16)
};

const Encoding kEncodings[] = {
    {"UTF-8", "UTF-8", "", "UTF-8"},
    {"Windows-1252", "WINDOWS-1252", "", "WINDOWS-1252"},
    {"UTF-16 LE with a mark", "UTF-16LE", "\xFF\xFE", "UTF-16"},
    {"UTF-16 BE with a mark", "UTF-16BE", "\xFE\xFF", "UTF-16"},
};

// Every character here has a Windows-1252 byte, and the text's bytes in that encoding are not
// valid UTF-8 (each accented letter stands between plain ones).
const std::string kLines =
    "Cr\u00e8me br\u00fbl\u00e9e \u00e0 la carte, na\u00efve caf\u00e9\n"
    "\u201cQuoted\u201d \u2014 \u20ac5 for \u00bd, \u2030 and \u2122\n"
    "Stra\u00dfe, \u00c6gir, \u00d8resund, \u00f1and\u00fa\n";

std::string encoded(const Encoding& encoding, const std::string& utf8) {
  return encoding.mark + iconvConvert(utf8, "UTF-8", encoding.iconvName);
}

using test::ArchiveKind;
using test::writeOneMemberArchive;

class FileViewEncodingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = test::openFileViewFrame(frame, "encodings", FontScope::Panels, TextMode::Rich,
                                   wxDefaultSize, wxSize(800, 500));
  }
  void TearDown() override {
    frame->Destroy();
    test::pumpEvents();
  }

  // The text control the view shows, the source view's or the large-text view's.
  wxStyledTextCtrl* shownControl() const {
    if (view->largeTextView() && view->contentWindow() == view->largeTextView())
      return view->largeTextView()->textControl();
    wxStyledTextCtrl* source = view->sourceControl();
    if (source && (view->contentWindow() == source || view->contentWindow() == source->GetParent()))
      return source;
    return nullptr;
  }
  std::string shownText() const {
    wxStyledTextCtrl* control = shownControl();
    return control ? control->GetText().utf8_string() : std::string();
  }
  bool showsText(const std::string& expected) const { return shownText() == expected; }
  // Shows the file, which is too large to be read whole; the large-text view that shows it, or
  // null when another view came.
  LargeTextView* showLarge(const std::string& path) {
    const std::int64_t built = view->builtCount();
    view->showPath(fromUtf8(path));
    EXPECT_TRUE(waitFor([&] { return view->builtCount() > built; }, 30s));
    LargeTextView* large = view->largeTextView();
    if (!large || view->contentWindow() != large) {
      ADD_FAILURE() << path << " is not shown in the large-text view";
      return nullptr;
    }
    return large;
  }

  wxFrame* frame = nullptr;
  FileView* view = nullptr;
  test::TempDir dir;
};

// The same text, in each encoding, reads the same on disk and inside every kind of archive.
TEST_F(FileViewEncodingsTest, EveryEncodingReadsAsIconvReadsItOnDiskAndInArchives) {
  const struct {
    const char* what;
    ArchiveKind container;
    const char* suffix;
  } containers[] = {{"zip", ArchiveKind::Zip, ".zip"},
                    {"7z", ArchiveKind::SevenZip, ".7z"},
                    {"tar", ArchiveKind::Tar, ".tar"},
                    {"tar.gz", ArchiveKind::TarGz, ".tar.gz"}};
  int serial = 0;
  for (const Encoding& encoding : kEncodings) {
    const std::string bytes = encoded(encoding, kLines);
    const std::string expected = iconvConvert(bytes, encoding.readAs, "UTF-8");
    ASSERT_EQ(expected, kLines) << encoding.name;

    const std::string path = dir.writeFile(fmt::format("text{}.txt", ++serial), bytes);
    view->showPath(fromUtf8(path));
    EXPECT_TRUE(waitFor([&] { return showsText(expected); }, 20s))
        << encoding.name << " on disk shows \"" << shownText() << '"';

    for (const auto& container : containers) {
      const std::string archive = dir / fmt::format("texts{}{}", ++serial, container.suffix);
      writeOneMemberArchive(archive, container.container, "notes.txt", bytes);
      view->showArchiveMember(ArchiveLocation(fromUtf8(archive)), "notes.txt", "notes.txt");
      EXPECT_TRUE(waitFor([&] { return showsText(expected); }, 20s))
          << encoding.name << " in a " << container.what << " shows \"" << shownText() << '"';
    }
  }
}

// A text too large to be read whole is shown a window at a time: each window reads as the
// whole file does, its end and a line in the middle are reached by their offsets in the
// file, and what the view selects there is that line.
TEST_F(FileViewEncodingsTest, EveryEncodingReadsTheSameAboveSixteenMebibytes) {
  int serial = 0;
  for (const Encoding& encoding : kEncodings) {
    SCOPED_TRACE(encoding.name);
    // The mark once, at the start of the file.
    const std::string line =
        encoded(encoding, "line \u00e9\u00e8 \u20ac \u201cx\u201d\n").substr(encoding.mark.size());
    std::string bytes = encoding.mark;
    const std::string head = encoded(encoding, kLines).substr(encoding.mark.size());
    bytes += head;
    const std::size_t lines = (std::size_t{17} << 20) / line.size() + 1;
    bytes.reserve(bytes.size() + lines * line.size() + 64);
    for (std::size_t i = 0; i < lines; ++i) bytes += line;
    const std::string tail = encoded(encoding, "the very last line \u00e0\n");
    bytes += tail.substr(encoding.mark.size());
    const std::string expected = iconvConvert(bytes, encoding.readAs, "UTF-8");
    ASSERT_GT(bytes.size(), std::size_t{16} << 20);

    const std::string path = dir.writeFile(fmt::format("large{}.txt", ++serial), bytes);
    LargeTextView* large = showLarge(path);
    ASSERT_NE(large, nullptr);
    ASSERT_TRUE(waitFor([&] { return large->showsFullWindow() && !large->loadPending(); }, 30s));
    const std::string first = shownText();
    EXPECT_GT(first.size(), std::size_t{32768});
    EXPECT_EQ(first, expected.substr(0, first.size()));

    // The line that starts a third of the way in, by its offset in the file.
    const std::size_t lineIndex = lines / 3;
    const auto offset =
        static_cast<std::int64_t>(encoding.mark.size() + head.size() + lineIndex * line.size());
    large->revealRange(offset, static_cast<std::int64_t>(line.size()));
    ASSERT_TRUE(waitFor(
        [&] {
          return !large->loadPending() && large->windowStart() > 0 &&
                 large->textControl()->GetSelectedText().utf8_string() ==
                     "line \u00e9\u00e8 \u20ac \u201cx\u201d\n";
        },
        30s))
        << "selected \"" << large->textControl()->GetSelectedText().utf8_string() << '"';
    EXPECT_LE(large->windowStart(), offset);

    large->revealRange(large->size(), 0);
    ASSERT_TRUE(
        waitFor([&] { return !large->loadPending() && large->windowEnd() == large->size(); }, 30s));
    const std::string last = shownText();
    EXPECT_EQ(last, expected.substr(expected.size() - last.size()));
    EXPECT_TRUE(last.ends_with("the very last line \u00e0\n"));
  }
}

// A search of a text too large to be read whole finds what the view shows, in every encoding
// it reads (UTF-16 with and without a mark, stray Windows-1252 bytes), and selects it where it
// stands: ASCII and other letters, case ignored, a match across an edge of the blocks the
// search decodes at a time, and searching again either way.
TEST_F(FileViewEncodingsTest, ASearchAboveSixteenMebibytesFindsWhatTheViewShows) {
  const Encoding encodings[] = {
      kEncodings[0],
      kEncodings[1],
      kEncodings[2],
      kEncodings[3],
      {"UTF-16 LE without a mark", "UTF-16LE", "", "UTF-16LE"},
  };
  const std::string first = "Un Caf\u00e9 au lait, une Cr\u00e8me br\u00fbl\u00e9e\n";
  const std::string straddling = "Gr\u00fc\u00dfe aus der Stra\u00dfe\n";
  const std::string last = "the last Caf\u00e9 for \u20ac5\n";
  struct Step {
    const char* what;
    const char* pattern;  // empty: F3, or Shift+F3 when not forward
    bool matchCase;
    bool forward;
    std::string selected;
    const std::string* line;
  };
  const Step steps[] = {
      {"ASCII", "lait", true, true, "lait", &first},
      {"ASCII letters fold", "CR\u00e8ME", false, true, "Cr\u00e8me", &first},
      {"across a block edge", "Gr\u00fc\u00dfe", true, true, "Gr\u00fc\u00dfe", &straddling},
      {"the euro sign", "\u20ac5", true, true, "\u20ac5", &last},
      {"the first of two", "Caf\u00e9", true, true, "Caf\u00e9", &first},
      {"F3", "", true, true, "Caf\u00e9", &last},
      {"Shift+F3", "", true, false, "Caf\u00e9", &first},
  };
  int serial = 0;
  for (const Encoding& encoding : encodings) {
    SCOPED_TRACE(encoding.name);
    const auto piece = [&](const std::string& utf8) {
      return iconvConvert(utf8, "UTF-8", encoding.iconvName);
    };
    std::string bytes = encoding.mark + piece(first);
    const std::string filler = piece("filler line\n");
    // The search decodes a mebibyte at a time from where it starts: the one that follows the
    // Cr\u00e8me found second meets an edge 8 MiB on inside Gr\u00fc\u00dfe.
    const bool wide = std::string_view(encoding.iconvName).starts_with("UTF-16");
    const std::size_t edge =
        encoding.mark.size() + piece("Un Caf\u00e9 au lait, une Cr\u00e8me").size() + (8 << 20);
    const std::size_t straddlingAt = edge - piece("Gr").size() - (wide ? 0 : 1);
    const std::string space = piece(" ");
    const std::string feed = piece("\n");
    bytes.reserve((std::size_t{17} << 20) + 64);
    while (bytes.size() + filler.size() + feed.size() < straddlingAt) bytes += filler;
    while (bytes.size() + feed.size() < straddlingAt) bytes += space;
    bytes += feed;
    ASSERT_EQ(bytes.size(), straddlingAt);
    bytes += piece(straddling);
    ASSERT_GT(straddlingAt + piece("Gr\u00fc\u00dfe").size(), edge);
    while (bytes.size() < std::size_t{17} << 20) bytes += filler;
    bytes += piece(last);

    const std::string path = dir.writeFile(fmt::format("search{}.txt", ++serial), bytes);
    LargeTextView* large = showLarge(path);
    ASSERT_NE(large, nullptr);
    std::vector<bool> answers;
    view->textSearch().setSearchCallback([&](bool found, bool) { answers.push_back(found); });
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      const std::size_t asked = answers.size();
      if (*step.pattern) {
        view->textSearch().beginTextSearch(fromUtf8(step.pattern), false, step.matchCase,
                                           step.forward);
      } else {
        view->findAgain(step.forward);
      }
      ASSERT_TRUE(
          waitFor([&] { return answers.size() > asked && !view->textSearch().running(); }, 60s));
      ASSERT_TRUE(answers.back());
      wxStyledTextCtrl* text = large->textControl();
      ASSERT_TRUE(waitFor(
          [&] {
            return !large->loadPending() &&
                   text->GetSelectedText().utf8_string() == step.selected &&
                   text->GetLine(text->LineFromPosition(text->GetSelectionStart())).utf8_string() ==
                       *step.line;
          },
          30s))
          << "selected \"" << text->GetSelectedText().utf8_string() << "\" in \""
          << text->GetLine(text->LineFromPosition(text->GetSelectionStart())).utf8_string() << '"';
    }
    view->textSearch().setSearchCallback({});
  }
}

// A man page compressed on its own lists as an archive of the page, which shows its text.
TEST_F(FileViewEncodingsTest, ASingleGzippedManPageListsAndShowsItsText) {
  const std::string page = ".TH DEMO 1\n.SH NAME\ndemo \\- na\u00efve example\n";
  const std::string gz = dir / "demo.1.gz";
  writeOneMemberArchive(gz, ArchiveKind::GzipAlone, "ignored", page);

  view->showPath(fromUtf8(gz));
  ASSERT_TRUE(waitFor(
      [&] {
        TextPagerView* pager = view->archiveListing().shownPager();
        if (!pager || view->contentWindow() != pager || view->archiveListing().inProgress())
          return false;
        return pager->lineCount() == 1;
      },
      20s));
  // Every line, taken as the user would: Alt+A selects all, then the selection.
  TextPagerView* pager = view->archiveListing().shownPager();
  wxKeyEvent press(wxEVT_KEY_DOWN);
  press.m_keyCode = 'A';
  press.m_altDown = true;
  press.SetEventObject(pager);
  pager->GetEventHandler()->ProcessEvent(press);
  EXPECT_TRUE(pager->selectedText().utf8_string().ends_with("demo.1"))
      << pager->selectedText().utf8_string();

  view->showArchiveMember(ArchiveLocation(fromUtf8(gz)), "demo.1", "demo.1");
  EXPECT_TRUE(waitFor([&] { return showsText(page); }, 20s)) << '"' << shownText() << '"';
}

}  // namespace
}  // namespace tsl
