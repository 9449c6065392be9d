// Fonts, audio, video and shortcut files shown in a live file view: what reaches the screen is
// checked against what fontconfig, the font file's own tables and ffprobe's stored answers say.
#include "core/format_size.h"
#include "formats/ffprobe_answers.h"
#include "formats/shell_link_bytes.h"
#include "formats/system_fonts.h"
#include "preview/file_view.h"
#include "preview/info_card.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"
#include "viewers/font_view.h"
#include "support/build_tree.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tsl {
namespace font_view_tests {

using test::pumpEvents;
using test::waitFor;

// Builds a path from the source tree's root, so it does not depend on the directory the tests run
// in; whether the file exists is not checked.
std::string fontFixture(const std::string& name) {
  return tsl::test::sourceDir().string() + "/tests/formats/fixtures/fonts/" + name;
}

// The file is opened in binary mode so that the tables' bytes come through unchanged. A file that
// cannot be opened reads as an empty string.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each byte goes through uint8_t first: where char is signed, 0xFF would otherwise widen to
// 0xFFFFFFFF and spoil the bytes above it. The caller must make sure that four bytes exist at the
// offset.
std::uint32_t be32(const std::string& b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) |
         (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint8_t(b[at + 3]);
}

// numGlyphs of the face's maxp table, read straight from a TrueType file or collection.
long maxpGlyphs(const std::string& path, int face) {
  const std::string b = readWhole(path);
  std::size_t sfnt = 0;
  // A collection starts with a 12-byte header followed by one four-byte offset per face, so face
  // 1's offset is read at byte 16. In a plain font file the tables start at 0 and the face number
  // plays no part.
  if (b.compare(0, 4, "ttcf") == 0) sfnt = be32(b, 12 + 4 * face);
  const unsigned tables = (std::uint8_t(b[sfnt + 4]) << 8) | std::uint8_t(b[sfnt + 5]);
  for (unsigned i = 0; i < tables; ++i) {
    // The table directory follows a 12-byte header, in records of 16 bytes: tag, checksum, offset,
    // length. With the header at 0, the third record (i = 2) starts at byte 44 and its offset
    // field at byte 52.
    const std::size_t record = sfnt + 12 + 16 * i;
    if (b.compare(record, 4, "maxp") == 0) {
      // Table offsets count from the start of the file, even in a collection, so the face's own
      // start is not added here. The glyph count follows the table's four-byte version.
      const std::size_t at = be32(b, record + 8);
      return (std::uint8_t(b[at + 4]) << 8) | std::uint8_t(b[at + 5]);
    }
  }
  // No real count is negative, so -1 marks a face without the table and cannot be taken for a
  // match.
  return -1;
}

// Sets, because the callers only ask whether a name or a code is among those listed; order and
// repeats do not matter.
struct FcFace {
  std::set<std::string> families;
  std::set<std::string> styles;
  std::set<long> codes;  // the charset from U+0020 up
};

// fontconfig's own reading of one face; families and styles in every language it lists.
bool fcQuery(const std::string& path, int face, FcFace& out) {
  // The format puts families, styles and charset on a line each, and the code below reads them in
  // that order. The doubled backslashes leave a literal \n for fc-query itself to expand; errors
  // are discarded so that a missing tool does not clutter the test output.
  const std::string command = "fc-query -i " + std::to_string(face) +
                              " -f '%{family}\\n%{style}\\n%{charset}\\n' '" + path +
                              "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  std::string text;
  char buffer[4096];
  // The output is read to its end before pclose, so the command can finish writing and its exit
  // status tells of the whole run.
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    text.append(buffer, got);
  // A missing fc-query shows up here and not at popen, which succeeds once the shell has started;
  // the shell then exits with a nonzero status.
  if (pclose(pipe) != 0) return false;
  std::istringstream lines(text);
  std::string families, styles, charset;
  std::getline(lines, families);
  std::getline(lines, styles);
  std::getline(lines, charset);
  // Names are cut at commas and nowhere else, so spaces inside a name stay. An empty list adds
  // nothing.
  auto split = [](const std::string& list, std::set<std::string>& into) {
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) into.insert(item);
  };
  split(families, out.families);
  split(styles, out.styles);
  std::istringstream ranges(charset);
  // The charset is a list of hexadecimal ranges parted by spaces. "20-7e" gives the codes 0x20 to
  // 0x7E; "a0", without a dash, gives 0xA0 alone.
  for (std::string range; ranges >> range;) {
    const std::size_t dash = range.find('-');
    const long first = std::stol(range.substr(0, dash), nullptr, 16);
    const long last =
        dash == std::string::npos ? first : std::stol(range.substr(dash + 1), nullptr, 16);
    // Starting at 0x20 or later drops control codes: "0-7e" adds 0x20 to 0x7E, and a range that
    // ends below 0x20 adds nothing, since the loop's start is already past its end.
    for (long code = std::max(first, 0x20L); code <= last; ++code) out.codes.insert(code);
  }
  // An answer without a family counts as a failure, so callers never compare against an empty
  // reading.
  return !out.families.empty();
}

std::string rowText(const FontView::Sheet& sheet, const std::string& label) {
  for (const auto& row : sheet.textRows())
    if (row.label.utf8_string() == label) return row.value.utf8_string();
  return "<none>";
}

// Joins the spans of each card line into one string, so a label and its value read as one row. A
// null window, or one that is not a card, gives an empty list, which lets callers pass on whatever
// the view shows.
std::vector<std::string> cardLines(wxWindow* window) {
  std::vector<std::string> text;
  if (auto* card = dynamic_cast<CenteredCard*>(window)) {
    for (const CardLine& line : card->lines()) {
      std::string row;
      for (const TextSpan& span : line) row += span.text.utf8_string();
      text.push_back(row);
    }
  }
  return text;
}

// Returns what follows the label on the first line that starts with it: for "Artist: " the line
// "Artist: Someone" gives "Someone". rfind with position 0 looks at the start of the line only, so
// a label further along does not count.
std::string cardRow(wxWindow* window, const std::string& label) {
  for (const std::string& line : cardLines(window))
    if (line.rfind(label, 0) == 0) return line.substr(label.size());
  return "<none>";
}

// Gives each test a frame, a temporary directory and a log target of its own. Tests add views with
// makeView, load files through showAndWait or showFont, and read the resulting windows; the views
// are the frame's children and go with it, so no test deletes them.
class FontFileViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program registers every picture handler at start; covers and icons need them.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxInitAllImageHandlers();
    // Messages go to stderr instead of a log dialog, which would wait for a user. The former
    // target is kept because wxLog must not go on pointing at a member of this fixture once the
    // test is over.
    previousLog = wxLog::SetActiveTarget(&stderrLog);
    frame = new wxFrame(nullptr, wxID_ANY, "fonts", wxPoint(30, 30), wxSize(640, 480));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
  }
  void TearDown() override {
    // Destroying a top-level window only schedules its deletion, so events are pumped to let it
    // happen. The log target is restored last, which sends messages from the closing windows to
    // stderr too.
    frame->Destroy();
    pumpEvents();
    wxLog::SetActiveTarget(previousLog);
  }

  // May be called more than once in a test: the views then share the frame's height, each with
  // proportion 1. Returns after the view is on screen or the wait has run out; the wait's result
  // is not checked here.
  FileView* makeView(FontScope scope = FontScope::Panels) {
    auto* view = new FileView(frame, scope, TextMode::Rich);
    frame->GetSizer()->Add(view, 1, wxEXPAND);
    frame->Show();
    frame->Layout();
    waitFor([&] { return view->IsShownOnScreen(); });
    return view;
  }

  // Shows the file and waits until its build is on screen.
  wxWindow* showAndWait(FileView* view, const std::string& path) {
    // The count is taken before the file is asked for, so a build that finishes at once is still
    // noticed. A count that has grown is not enough by itself: the view must also have stopped
    // preparing.
    const std::int64_t built = view->builtCount();
    view->showPath(wxString::FromUTF8(path));
    EXPECT_TRUE(waitFor([&] { return view->builtCount() > built && !view->isPreparing(); }));
    return view->contentWindow();
  }

  // Returns null when the view shows something other than a font, so callers assert on the result
  // first. The repaint and the wait for a cached cell let tests look at cachedCells right away.
  FontView* showFont(FileView* view, const std::string& path) {
    auto* font = dynamic_cast<FontView*>(showAndWait(view, path));
    if (font) {
      font->sheetWindow()->Refresh();
      waitFor([&] { return !font->sheetWindow()->cachedCells().empty(); });
    }
    return font;
  }

  // Focus is given to the font view and expected on its sheet, so this also checks that the view
  // passes it on. A failed ASSERT leaves only this helper: the test is marked failed but its
  // caller runs on.
  void focusSheet(FontView* font) {
    frame->Raise();
    font->SetFocus();
    ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == font->sheetWindow(); }));
  }

  wxLogStderr stderrLog;
  wxLog* previousLog = nullptr;
  wxFrame* frame = nullptr;
  test::TempDir dir;
};

// Compares the view with sources independent of it: names and characters with fc-query, the glyph
// count with the maxp table. The last case reads its count from the uncompressed twin of the font
// shown.
TEST_F(FontFileViewTest, FontFilesShowFactsThatFontconfigAndTheirTablesAgreeWith) {
  struct Case {
    std::string path;
    int faces;           // at least this many in the chooser; 1: no chooser
    long glyphs;         // -1: from the file's maxp table
    std::string maxpOf;  // the file whose maxp gives the count (a WOFF2 compresses its own)
  };
  const std::vector<Case> cases = {
      {test::kDejaVu, 1, -1, test::kDejaVu},
      {test::kMicroHei, 2, -1, test::kMicroHei},
      {fontFixture("names.woff2"), 1, -1, fontFixture("names.ttf")},
  };
  FileView* view = makeView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TSL_NEED_SYSTEM_FONT(c.path);
    FcFace fc;
    // Skipping ends the whole test, not just this case, so the remaining fonts are not looked at
    // either.
    if (!fcQuery(c.path, 0, fc))
      GTEST_SKIP() << "fc-query is missing (scripts/install-deps --tests)";
    FontView* font = showFont(view, c.path);
    ASSERT_NE(font, nullptr);
    const FontFacts& facts = font->fontFile().facts();
    EXPECT_EQ(font->faceChooser() != nullptr, c.faces > 1);
    if (font->faceChooser()) {
      EXPECT_GE(static_cast<int>(font->faceChooser()->GetCount()), c.faces);
    }
    // fontconfig lists the names in several languages while the facts hold one, so the check is
    // for membership, not equality.
    EXPECT_TRUE(fc.families.count(facts.family)) << facts.family;
    EXPECT_TRUE(fc.styles.count(facts.style)) << facts.style;
    const long glyphs = maxpGlyphs(c.maxpOf, 0);
    EXPECT_EQ(facts.glyphCount, glyphs);
    const FontView::Sheet& sheet = *font->sheetWindow();
    const std::string format = rowText(sheet, "Format: ");
    // Codes are gathered instead of checked one by one, so a failure prints all of them in one
    // message. Those below 0x20 are passed over because fcQuery leaves them out of its set.
    std::vector<long> unknownToFc;
    for (const char32_t code : font->fontFile().codePoints())
      if (code >= 0x20 && !fc.codes.count(static_cast<long>(code))) unknownToFc.push_back(code);
    EXPECT_EQ(unknownToFc, std::vector<long>{});
    const long characters = static_cast<long>(font->fontFile().codePoints().size());
    // Only the part in brackets is matched; the text before it is free. With 10 glyphs and 9
    // characters it is "(10 glyphs, 9 characters)", and a container name X makes it "(X, 10
    // glyphs, 9 characters)".
    EXPECT_NE(format.find("(" + std::string(facts.container.empty() ? "" : facts.container + ", ") +
                          std::to_string(glyphs) + " glyphs, " + std::to_string(characters) +
                          " characters)"),
              std::string::npos)
        << format;
    EXPECT_EQ(sheet.cellCount(), characters);
    EXPECT_NE(rowText(sheet, "Spacing: "), "<none>");
    EXPECT_FALSE(sheet.sampleRows().empty());
    // Only the rows on screen are drawn, and the sheet keeps no more than a screen around them.
    const int visibleRows = sheet.GetClientSize().GetHeight() / sheet.cellRowHeight() + 2;
    // The two extra rows allow for rows cut off at the top and bottom edges. A sheet 400 pixels
    // high with rows of 50 counts 10 rows; at 12 columns and three screens, up to 360 cells may be
    // kept.
    EXPECT_LE(static_cast<int>(sheet.cachedCells().size()), 3 * visibleRows * sheet.columnCount());
  }
}

TEST_F(FontFileViewTest, LeftAndRightStepThroughACollectionsFacesAndBeepAtTheEnds) {
  TSL_NEED_SYSTEM_FONT(test::kMicroHei);
  FileView* view = makeView();
  FontView* font = showFont(view, test::kMicroHei);
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font->faceChooser(), nullptr);
  // Typed keys go to the focused window, so the sheet must hold the focus before the first of
  // them.
  focusSheet(font);
  wxChoice* chooser = font->faceChooser();
  const auto title = [&] { return font->sheetWindow()->textRows().front().value.utf8_string(); };
  const std::string first = title();
  const int last = static_cast<int>(chooser->GetCount()) - 1;

  test::typeKey(WXK_LEFT);  // already on the first face
  EXPECT_EQ(chooser->GetSelection(), 0);
  EXPECT_EQ(title(), first);
  // The chooser starts at 0, so as many presses as the last index land exactly on the last face; a
  // collection of two takes one press.
  for (int i = 0; i < last; ++i) test::typeKey(WXK_RIGHT);
  EXPECT_EQ(chooser->GetSelection(), last);
  EXPECT_EQ(static_cast<int>(font->fontFile().selected()), last);
  EXPECT_NE(title(), first);
  EXPECT_EQ(title(), font->fontFile().facts().fullName);
  test::typeKey(WXK_RIGHT);  // past the last face: nothing moves
  EXPECT_EQ(chooser->GetSelection(), last);
  EXPECT_EQ(wxWindow::FindFocus(), font->sheetWindow());

  // Choosing in the chooser moves the sheet back to the top and hands it the keyboard.
  test::typeKey(WXK_PAGEDOWN);
  // The sheet must have left the top first, or the later check for position 0 would pass without
  // anything having moved.
  EXPECT_GT(font->sheetWindow()->GetViewStart().y, 0);
  // SetSelection sends no event by itself, so the choice event a user's click would cause is built
  // and sent by hand.
  chooser->SetSelection(0);
  wxCommandEvent chosen(wxEVT_CHOICE, chooser->GetId());
  chosen.SetInt(0);
  chosen.SetEventObject(chooser);
  chooser->ProcessWindowEvent(chosen);
  EXPECT_EQ(title(), first);
  EXPECT_EQ(font->sheetWindow()->GetViewStart().y, 0);
  EXPECT_TRUE(waitFor([&] { return wxWindow::FindFocus() == font->sheetWindow(); }));
}

TEST_F(FontFileViewTest, ScrollKeysMoveTheSheetAndOnlyTheSeenRowsAreKept) {
  TSL_NEED_SYSTEM_FONT(test::kDejaVu);
  FileView* view = makeView();
  FontView* font = showFont(view, test::kDejaVu);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->faceChooser(), nullptr);
  focusSheet(font);
  FontView::Sheet* sheet = font->sheetWindow();
  const auto viewY = [&] { return sheet->GetViewStart().y; };

  // An arrow key moves the sheet by two scroll units, and Shift makes no difference: 0, 2, 4, then
  // back to 2.
  test::typeKey(WXK_DOWN);
  EXPECT_EQ(viewY(), 2);
  test::typeKey(WXK_DOWN, wxMOD_SHIFT);
  EXPECT_EQ(viewY(), 4);
  test::typeKey(WXK_UP);
  EXPECT_EQ(viewY(), 2);
  test::typeKey(WXK_RIGHT);  // one face: nothing happens
  EXPECT_EQ(viewY(), 2);
  test::typeKey(WXK_END);
  const int end = viewY();
  EXPECT_GT(end, 100);
  // The scrolled sheet is repainted now, so that the cells kept for the old position can give way
  // before they are examined.
  pumpEvents();
  sheet->Update();
  // At the end only the last screens' cells are kept, whatever the face's size.
  ASSERT_TRUE(waitFor([&] {
    return !sheet->cachedCells().empty() &&
           sheet->cachedCells().begin()->first > sheet->cellCount() / 2;
  }));
  // The wait above looked at the first cached cell only; this goes through the rest, so one left
  // over from the top would be caught.
  for (const auto& [index, cell] : sheet->cachedCells()) EXPECT_GT(index, sheet->cellCount() / 2);
  test::typeKey(WXK_PAGEUP);
  EXPECT_LT(viewY(), end);
  test::typeKey(WXK_HOME);
  EXPECT_EQ(viewY(), 0);

  // The cell labels: four hex digits at least, longer above U+FFFF.
  EXPECT_EQ(sheet->cellLabel(0), "U+0020");
  // A narrower window reflows the grid; a lower one keeps it.
  const int columns = sheet->columnCount();
  frame->SetSize(wxSize(640, 300));
  pumpEvents();
  EXPECT_EQ(sheet->columnCount(), columns);
  // Only the width decides the number of columns, so they stay the same when the height alone
  // changes. The last size, 40 pixels wide, checks that the count stops at one column and does not
  // reach zero.
  frame->SetSize(wxSize(300, 300));
  ASSERT_TRUE(waitFor([&] { return sheet->columnCount() < columns; }));
  frame->SetSize(wxSize(40, 300));
  ASSERT_TRUE(waitFor([&] { return sheet->columnCount() == 1; }));
}

TEST_F(FontFileViewTest, ZoomKeysStepOutlineFacesByATenthAndBitmapFacesByWholeSteps) {
  TSL_NEED_SYSTEM_FONT(test::kDejaVu);
  const std::string bitmapFont = fontFixture("hand.bdf");
  FileView* view = makeView(FontScope::Viewers);
  // The events are handed straight to handleZoomKey, so this test needs neither focus nor a window
  // behind the event. The return value tells whether the key was taken as a zoom key.
  const auto key = [](int code) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    return event;
  };

  FontView* outline = showFont(view, test::kDejaVu);
  ASSERT_NE(outline, nullptr);
  FontView::Sheet* sheet = outline->sheetWindow();
  const double before = sheet->glyphPixelSize();
  EXPECT_TRUE(outline->handleZoomKey(key('+')));
  EXPECT_DOUBLE_EQ(sheet->zoomScale(), 1.1);
  // Steps multiply: 1.1 times 1.1 is 1.21, compared with a tolerance because the product is not
  // exact in floating point.
  EXPECT_TRUE(outline->handleZoomKey(key(WXK_NUMPAD_ADD)));
  EXPECT_NEAR(sheet->zoomScale(), 1.21, 1e-9);
  EXPECT_GT(sheet->glyphPixelSize(), before);
  // Thirty more steps would take 1.21 past 21, so the value of exactly 4 shows the upper limit.
  // '=' counts as plus, the key it shares on many keyboards.
  for (int i = 0; i < 30; ++i) outline->handleZoomKey(key('='));
  EXPECT_DOUBLE_EQ(sheet->zoomScale(), 4.0);
  EXPECT_TRUE(outline->handleZoomKey(key('0')));
  EXPECT_DOUBLE_EQ(sheet->zoomScale(), 1.0);
  EXPECT_FALSE(outline->handleZoomKey(key('a')));

  // In a panel the zoom keys change the scale but not the sizes; the panel's font zoom does.
  FileView* panel = makeView(FontScope::Panels);
  FontView* quick = showFont(panel, test::kDejaVu);
  ASSERT_NE(quick, nullptr);
  const double panelSize = quick->sheetWindow()->glyphPixelSize();
  EXPECT_TRUE(quick->handleZoomKey(key('+')));
  EXPECT_DOUBLE_EQ(quick->sheetWindow()->glyphPixelSize(), panelSize);
  // The offset belongs to the scope and not to this view, so the old value is put back below for
  // the tests that follow. The checks in between are EXPECTs, so a failure there does not skip the
  // restoring.
  const int offset = fontOffset(FontScope::Panels);
  setFontOffset(FontScope::Panels, offset + 4);
  panel->applyFontScale();
  EXPECT_EQ(panel->contentWindow(), quick);  // the same view, drawn anew
  EXPECT_GT(quick->sheetWindow()->glyphPixelSize(), panelSize);
  setFontOffset(FontScope::Panels, offset);

  FontView* bitmap = showFont(view, bitmapFont);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_NE(rowText(*bitmap->sheetWindow(), "Bitmap sizes: "), "<none>");
  for (const auto& sample : bitmap->sheetWindow()->sampleRows())
    if (!sample.label.empty()) {
      EXPECT_TRUE(sample.label.EndsWith(" px")) << sample.label;
    }
  // A bitmap face does not go below its own size: the key is still taken, but the scale stays at
  // 1.
  EXPECT_TRUE(bitmap->handleZoomKey(key('-')));
  EXPECT_DOUBLE_EQ(bitmap->sheetWindow()->zoomScale(), 1.0);
  // Whole steps go 1, 2, 3, 4; the fourth and fifth presses change nothing but are still reported
  // as handled.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(bitmap->handleZoomKey(key('+')));
  EXPECT_DOUBLE_EQ(bitmap->sheetWindow()->zoomScale(), 4.0);
}

TEST_F(FontFileViewTest, ADamagedFontIsDeclinedAndShownAsWhatItHolds) {
  TSL_NEED_SYSTEM_FONT(test::kDejaVu);
  // The first 3000 bytes keep the header, so the file still starts like a font, but the tables
  // beyond the cut are gone.
  const std::string cut = readWhole(test::kDejaVu).substr(0, 3000);
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> card;  // empty: shown as text
  };
  const std::vector<Case> cases = {
      {"cut.ttf", cut, {"No preview available"}},
      {"empty.otf", "", {}},
      {"notes.ttf", "just some words\n", {}},
  };
  FileView* view = makeView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wxWindow* shown = showAndWait(view, dir.writeFile(c.name, c.bytes));
    EXPECT_EQ(dynamic_cast<FontView*>(shown), nullptr);
    if (!c.card.empty())
      EXPECT_EQ(cardLines(shown), c.card);
    else
      EXPECT_NE(view->sourceControl(), nullptr);
  }
  // A face count no reader would believe: FreeType keeps it to what the file can hold.
  std::string bdf =
      "STARTFONT 2.1\nFONT -x-big-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
      "FONTBOUNDINGBOX 8 8 0 0\nCHARS 2000000000\n";
  // Three real glyphs, encoded as 65, 66 and 67, stand against the two billion that the CHARS line
  // claims. The sheet must show three cells; the glyph count is only held below 1000, not to an
  // exact number.
  for (int i = 0; i < 3; ++i)
    bdf += "STARTCHAR c" + std::to_string(i) + "\nENCODING " + std::to_string(65 + i) +
           "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\nFF\nFF\nFF\nFF\nFF\nFF\nFF\nFF\n"
           "ENDCHAR\n";
  bdf += "ENDFONT\n";
  FontView* font = showFont(view, dir.writeFile("big.bdf", bdf));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->sheetWindow()->cellCount(), 3);
  EXPECT_LT(font->fontFile().facts().glyphCount, 1000);
}

// Goes through the wording for each verdict. With 0 the font's own mark decides, while 2 overrules
// the mark and says so. With 1 the exceptions are listed, and an ellipsis follows when there are
// more than listed: four counted and three given.
TEST(FontFacts, SpacingTexts) {
  struct Case {
    int verdict;
    bool marked;
    std::int64_t others;
    std::vector<std::uint32_t> listed;
    std::int64_t doubleWidth;
    const char* text;
  };
  const Case cases[] = {
      {0, true, 0, {}, 0, "Monospaced"},
      {0, false, 0, {}, 0, "Proportional"},
      {2, true, 0, {}, 0, "Proportional, though marked monospaced"},
      {2, false, 0, {}, 0, "Proportional"},
      {1, true, 1, {0x41}, 0, "Monospaced except 1 character: U+0041"},
      {1,
       true,
       4,
       {0x41, 0x42, 0x1F600},
       0,
       "Monospaced except 4 characters: U+0041, U+0042, U+1F600\u2026"},
      {1, false, 0, {}, 1, "Monospaced, 1 character double width, not marked monospaced"},
  };
  // The facts are made anew for each case, so nothing set for one carries over to the next.
  for (const Case& c : cases) {
    FontFacts facts;
    facts.spacing.verdict = c.verdict;
    facts.markedMonospaced = c.marked;
    facts.spacing.otherCount = c.others;
    facts.spacing.exceptions = c.listed;
    facts.spacing.doubleWidthCount = c.doubleWidth;
    EXPECT_EQ(describeSpacing(facts).utf8_string(), c.text);
  }
  // Counts are grouped the locale's way.
  FontFacts many;
  many.spacing.verdict = 1;
  many.markedMonospaced = true;
  many.spacing.doubleWidthCount = 1200;
  // The expected text goes through formatCount as well, because the separator in 1200 depends on
  // the locale the test runs under.
  EXPECT_EQ(describeSpacing(many), "Monospaced, " + formatCount(1200) + " characters double width");
}

// ---- audio, video and shortcut cards ----

TEST_F(FontFileViewTest, MediaCardsAgreeWithFfprobe) {
  const std::vector<std::string> files = {"audio/cbr-id3v23-cover.mp3", "audio/tags-cover.flac",
                                          "video/h264-aac-2lang.mp4"};
  FileView* view = makeView();
  // A known client size gives the bound that the cover's width is checked against further down.
  view->SetClientSize(600, 600);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::filesystem::path path = test::mediaFixtures() / file;
    const nlohmann::json answer = test::ffprobeAnswer(path);
    auto* card = dynamic_cast<CenteredCard*>(showAndWait(view, path.string()));
    ASSERT_NE(card, nullptr);
    const std::vector<std::string> lines = cardLines(card);
    const std::string duration =
        formatDuration(static_cast<std::uint32_t>(test::answerDurationMs(answer)));
    ASSERT_FALSE(lines.empty());
    // A video's first line carries the file name, while an audio file's carries the title tag. The
    // continue leaves out the tag and cover checks, which are meant for audio.
    if (file.rfind("video/", 0) == 0) {
      EXPECT_EQ(lines[0], path.filename().string() + "   " + duration);
      const nlohmann::json* video = test::answerStream(answer, "video");
      ASSERT_NE(video, nullptr);
      const std::string size = std::to_string(test::jsonNumber(*video, "width")) + "\u00d7" +
                               std::to_string(test::jsonNumber(*video, "height"));
      EXPECT_NE(cardRow(card, "Video: ").find(size), std::string::npos) << cardRow(card, "Video: ");
      EXPECT_EQ(cardRow(card, "Format: ").rfind("MP4", 0), 0u);
      continue;
    }
    EXPECT_EQ(lines[0], test::answerTag(answer, "title") + "   " + duration);
    EXPECT_EQ(cardRow(card, "Artist: "), test::answerTag(answer, "artist"));
    EXPECT_EQ(cardRow(card, "Album: "), test::answerTag(answer, "album"));
    const nlohmann::json* audio = test::answerStream(answer, "audio");
    ASSERT_NE(audio, nullptr);
    const std::string rate = test::jsonText(*audio, "sample_rate");
    // Only the first two digits are looked for, so 44100 matches whether the card writes the rate
    // in hertz or in kilohertz.
    EXPECT_NE(cardRow(card, "Format: ").find(rate.substr(0, 2)), std::string::npos);
    // The cover came along, decoded and fitted to the view.
    EXPECT_EQ(card->picture().IsOk(), test::answerHasCover(answer));
    if (card->picture().IsOk()) {
      EXPECT_LE(card->picture().GetWidth(), 600);
    }
  }
}

TEST_F(FontFileViewTest, AHugeCoverCostsNoMoreThanTheReadersLimit) {
  const std::string mp3 =
      readWhole((test::mediaFixtures() / "audio/cbr-id3v23-cover.mp3").string());
  // The fixture's own tag is dropped; a new one carries a title and a cover of 100 MB.
  const std::size_t oldTag = 10 + ((std::uint8_t(mp3[6]) << 21) | (std::uint8_t(mp3[7]) << 14) |
                                   (std::uint8_t(mp3[8]) << 7) | std::uint8_t(mp3[9]));
  // An ID3v2.3 frame is a four-letter id, the body's size as four plain big-endian bytes, two flag
  // bytes and the body. A body of 4 bytes has the size 00 00 00 04.
  auto frame32 = [](const char* id, const std::string& body) {
    std::string f(id, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
      f += static_cast<char>((body.size() >> shift) & 0xFF);
    return f + std::string(2, '\0') + body;
  };
  // The data opens with a JPEG's first bytes and goes on as filler, so it passes for a picture by
  // its start but holds no image.
  std::string picture("\xFF\xD8\xFF\xE0", 4);
  picture.resize(100u << 20, '\x55');
  // The lengths are spelled out because the literals contain zero bytes, where a plain C string
  // would end. The 14 bytes before the picture are the text encoding, the MIME type with its zero,
  // picture type 3 and an empty description.
  const std::string frames = frame32("TIT2", std::string("\0Big", 4)) +
                             frame32("APIC", std::string("\0image/jpeg\0\3\0", 14) + picture);
  std::string tag("ID3\3\0\0", 6);
  // Unlike the frame sizes, the tag's size uses seven bits of each byte and leaves out the 10-byte
  // header. Here the frames come to 104857638 bytes, written as 50, 0, 0, 38, since 50 << 21 is
  // 104857600.
  for (int shift = 21; shift >= 0; shift -= 7)
    tag += static_cast<char>((frames.size() >> shift) & 0x7F);
  const std::string path = dir.writeFile("big-cover.mp3", tag + frames + mp3.substr(oldTag));

  FileView* view = makeView();
  auto* card = dynamic_cast<CenteredCard*>(showAndWait(view, path));
  ASSERT_NE(card, nullptr);
  // The card must come up without the cover, and the Format row shows that the audio behind the
  // large tag was still read.
  EXPECT_FALSE(card->picture().IsOk());
  EXPECT_NE(cardRow(card, "Format: "), "<none>");
}

TEST_F(FontFileViewTest, AShortcutsWindowsTargetIsTextAndAPathOfThisSystemALink) {
  using test::Bytes;
  struct Case {
    const char* name;
    std::string target;
    std::u16string workingDir;
    bool linked;
  };
  const std::vector<Case> cases = {
      {"notepad.lnk", "C:\\Windows\\notepad.exe", u"C:\\Windows", false},
      {"share.lnk", "\\\\server\\share\\tool.exe", u"\\\\server\\share", false},
      {"env.lnk", "/usr/bin/env", u"/usr/bin", true},
  };
  FileView* view = makeView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pieces are appended in the order the shortcut format lays them down: header, link info,
    // then the counted string with the working directory.
    Bytes b = test::header(0x2 | 0x10 | 0x80);
    test::append(b, test::linkInfo({.localBase = c.target}));
    test::append(b, test::countedString(c.workingDir, true));
    const std::string path = dir.writeFile(c.name, std::string(b.begin(), b.end()));
    auto* card = dynamic_cast<CenteredCard*>(showAndWait(view, path));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(cardLines(card)[0], c.name);
    EXPECT_EQ(cardRow(card, "Target: "), c.target);
    // A row is a label span followed by a value span, so lines with fewer than two spans have no
    // value to check. The value's link target must be filled for the path of this system and empty
    // for the two Windows paths.
    for (const CardLine& line : card->lines()) {
      if (line.size() < 2) continue;
      const std::string label = line[0].text.utf8_string();
      if (label == "Target: " || label == "Start in: ") {
        EXPECT_EQ(line[1].target.empty(), !c.linked) << label;
      }
    }
  }
}

}  // namespace font_view_tests
}  // namespace tsl
