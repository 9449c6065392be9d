/*
 * Checks the preview's info cards: the rows they build, where rows and pictures land, the colours
 * they take, and what clicks and menu requests on them do. The fixture supplies a shown frame. Row
 * tests make a card in it and compare lines(), flattened by cardText() or rowValue(). Tests of
 * positions and clicks first put the card on screen through install() or linkCard(), because they
 * need the areas linkAreas() reports, and the click tests then move the real pointer. The
 * remaining tests call text, layout and colour functions and need no window.
 */
#include "preview/info_card.h"

#include "core/format_size.h"
#include "support/clipboard_text.h"
#include "support/gui_test.h"
#include "support/ui_actions.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <cmath>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::pumpEvents;
using test::waitFor;

// Joins the spans of a line, so "Artist: " and "Nobody" compare as "Artist: Nobody". A line
// without spans gives an empty string, which is how the expected lists below write a spacer row.
// Colours and link targets are lost here; tests that check them index the lines directly.
std::vector<std::string> cardText(const CardLines& lines) {
  std::vector<std::string> text;
  for (const CardLine& line : lines) {
    std::string row;
    for (const TextSpan& span : line) row += span.text.utf8_string();
    text.push_back(row);
  }
  return text;
}

// Gives a test a visible frame with an empty sizer. The frame is the parent of the cards, so a
// card that a test does not destroy goes away with it in TearDown().
class InfoCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "card", wxPoint(30, 30), wxSize(420, 320));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    frame->Show();
    ASSERT_TRUE(waitFor([&] { return frame->IsShownOnScreen(); }));
  }
  void TearDown() override {
    // Destroy() on a top-level window only queues the deletion; pumping events lets it happen
    // before the next test opens its own frame.
    frame->Destroy();
    pumpEvents();
  }

  // Installs the card as the frame's only content and waits for it to be painted.
  CenteredCard* install(wxWindow* window) {
    // Null when window is not a CenteredCard. The window is still added and shown, so the caller
    // has to check the result.
    auto* card = dynamic_cast<CenteredCard*>(window);
    frame->GetSizer()->Add(window, 1, wxEXPAND);
    frame->Layout();
    window->Refresh();
    window->Update();
    waitFor([&] { return window->IsShownOnScreen(); });
    return card;
  }
  CenteredCard* linkCard(CardLines lines) {
    auto* card =
        install(new CenteredCard(frame, std::move(lines), FontScope::Panels, wxImage(), 256));
    // The result of the wait is dropped, so callers assert the number of areas before they index
    // linkAreas().
    waitFor([&] { return !card->linkAreas().empty(); });
    return card;
  }

  wxFrame* frame = nullptr;
};

TEST_F(InfoCardTest, DirectoryCardRows) {
  struct Case {
    const char* path;
    const char* link;
    DirTotals totals;
    bool counting;
    std::vector<std::string> rows;
  };
  const std::string big = formatCount(10240).utf8_string();
  const std::string human = formatSize(10240, true).utf8_string();
  // The cases sit on edges: a count of one takes the singular, a trailing slash does not empty the
  // name, the root stays "/", and an empty link leaves out its row. The size in brackets appears
  // at 10240 bytes but not at 10239. The totals are files, directories, bytes.
  const std::vector<Case> cases = {
      {"/home/ann/music",
       "",
       {1, 1, 1},
       false,
       {"Sub-directory: music", "", "Entries: 1 file, 1 directory", "", "Totalling: 1 byte"}},
      {"/home/ann/music/",
       "/srv/music",
       {0, 2, 10239},
       false,
       {"Sub-directory: music", "", "Symbolic link to: /srv/music", "",
        "Entries: 0 files, 2 directories", "",
        "Totalling: " + formatCount(10239).utf8_string() + " bytes"}},
      {"/",
       "",
       {3, 0, 10240},
       true,
       {"Sub-directory: /", "", "Entries: 3 files, 0 directories", "",
        "Totalling: " + big + " bytes (" + human + ")", "", "\u2026 counting"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    wxWindow* card =
        makeDirectoryCard(frame, wxString::FromUTF8(c.path), wxString::FromUTF8(c.link), c.totals,
                          c.counting, FontScope::Panels);
    EXPECT_EQ(cardText(static_cast<CenteredCard*>(card)->lines()), c.rows);
    // A child window is deleted at once, so cards do not pile up in the frame between cases.
    card->Destroy();
  }
}

TEST_F(InfoCardTest, MessageCardShowsItsTextAndNoLinks) {
  // linkCard() would wait for link areas that this card does not have, hence install().
  CenteredCard* card = install(makeMessageCard(frame, "No preview available", FontScope::Panels));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(cardText(card->lines()), std::vector<std::string>{"No preview available"});
  EXPECT_TRUE(card->linkAreas().empty());
}

TEST_F(InfoCardTest, RowsLeaveOutEmptyValuesAndEmptyTargets) {
  CardLines lines;
  CardRows rows(lines, *wxBLACK, *wxBLUE);
  // An empty value drops the row even when a target is given, as with "/x" below. A value with an
  // empty target keeps its row, as plain text.
  rows.add("Title: ", "");
  rows.add("Artist: ", "Nobody");
  rows.addLink("Target: ", "", "/x", *wxRED, false);
  rows.addLink("Start in: ", "/tmp", "", wxNullColour, true);
  rows.addLink("Target: ", "/bin/ls", "/bin/ls", wxNullColour, false);
  ASSERT_EQ(cardText(lines),
            (std::vector<std::string>{"Artist: Nobody", "Start in: /tmp", "Target: /bin/ls"}));
  // Dropped rows leave no gap, so lines[1] is "Start in: "; span 0 is the label and span 1 the
  // value.
  EXPECT_TRUE(lines[1][1].target.empty());
  EXPECT_EQ(lines[2][1].colour, *wxBLUE);  // no colour given: the value colour
  EXPECT_EQ(lines[2][1].target, "/bin/ls");
}

TEST_F(InfoCardTest, LongLineStartsAtTheLeftEdgeAndRunsOff) {
  // 301 characters are far wider than the 420-pixel frame, so centring this row would push its
  // start past the left edge.
  const wxString longPath = "/" + wxString('x', 300);
  CardLines lines;
  CardRows rows(lines, *wxBLACK, *wxBLUE);
  rows.addLink("Target: ", "/a", "/a", wxNullColour, false);
  rows.addLink("Target: ", longPath, longPath, wxNullColour, false);
  CenteredCard* card = linkCard(std::move(lines));
  ASSERT_EQ(card->linkAreas().size(), 2u);
  const int width = card->GetClientSize().GetWidth();
  const wxRect shortLink = card->linkAreas()[0].rect;
  const wxRect longLink = card->linkAreas()[1].rect;
  EXPECT_GT(shortLink.x, width / 4);   // centred
  EXPECT_LT(longLink.x, shortLink.x);  // only the label before it
  EXPECT_GT(longLink.GetRight(), width);
  // Rows follow each other without a gap, one line height apart. The click test below counts on
  // this to hit its second row.
  EXPECT_EQ(longLink.y - shortLink.y, shortLink.height);
}

TEST_F(InfoCardTest, ClickOnALinkReachesTheOwnerOnlyForThatLink) {
  CardLines lines;
  // The spaces between the links have no target, so this line yields two areas in span order:
  // index 0 is "one", index 1 is "two".
  lines.push_back({TextSpan("one", *wxBLUE, "/srv/one", false), TextSpan("  ", *wxBLACK),
                   TextSpan("two", *wxBLUE, "/srv/two", true)});
  lines.push_back({TextSpan("plain text here", *wxBLACK)});
  CenteredCard* card = linkCard(std::move(lines));
  ASSERT_EQ(card->linkAreas().size(), 2u);

  std::vector<std::pair<wxString, bool>> opened;
  card->setLinkCallback(
      [&](const wxString& target, bool folder) { opened.emplace_back(target, folder); });
  // What the file view's click hook would decide for each press.
  std::vector<bool> linkPresses;
  // A handler bound later runs before the ones already there, so this one sees the press first.
  // Without Skip() the press would stop here and the card could not open the link.
  card->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& event) {
    linkPresses.push_back(isCardLinkPress(event));
    event.Skip();
  });

  test::PointerBack pointerBack;
  wxUIActionSimulator sim;
  // Clicks at a point given in the card's client coordinates; the simulator works in screen
  // coordinates. A nonzero modifiers value holds Control, whatever its bits.
  auto clickAt = [&](wxPoint client, int modifiers) {
    const wxPoint screen = card->ClientToScreen(client);
    sim.MouseMove(screen);
    waitFor([&] { return wxGetMousePosition() == screen; }, std::chrono::seconds(2));
    pumpEvents();
    const std::size_t before = linkPresses.size();
    if (modifiers != 0) sim.KeyDown(WXK_CONTROL);
    sim.MouseClick();
    // The press has to be handled while Control is still down; an earlier KeyUp() could turn the
    // Ctrl+click into a plain one.
    waitFor([&] { return linkPresses.size() > before; });
    if (modifiers != 0) sim.KeyUp(WXK_CONTROL);
    pumpEvents();
  };

  const wxRect two = card->linkAreas()[1].rect;
  clickAt(two.GetPosition() + wxSize(two.width / 2, two.height / 2), 0);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first, "/srv/two");
  EXPECT_TRUE(opened[0].second);
  EXPECT_EQ(card->hoverIndex(), 1);  // only the run under the pointer is underlined

  // Plain text next to the links is no link: it goes to the view, not the owner's callback.
  const wxRect one = card->linkAreas()[0].rect;
  // One and a half line heights below the top of "one" is the middle of the second row. That row
  // is centred too and longer than the first, so it has text at this x.
  clickAt(wxPoint(one.x + one.width / 2, one.y + one.height + one.height / 2), 0);
  EXPECT_EQ(opened.size(), 1u);

  // Ctrl+click copies the target instead of opening it.
  clickAt(one.GetPosition() + wxSize(one.width / 2, one.height / 2), wxMOD_CONTROL);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_TRUE(waitFor([] { return test::clipboardText() == "/srv/one"; }));

  // In click order: a link, plain text, a link with Control held. The last is false, so a press
  // that copies does not count as a link press.
  EXPECT_EQ(linkPresses, (std::vector<bool>{true, false, false}));

  // A right click outside the links, and a menu asked for from the keyboard, are the
  // enclosing window's to answer.
  int outerMenus = 0;
  // Context menu events travel up to the parent when a window does not handle them, so the count
  // rises only if the card lets them pass.
  frame->Bind(wxEVT_CONTEXT_MENU, [&](wxContextMenuEvent&) { ++outerMenus; });
  const wxPoint plain =
      card->ClientToScreen(wxPoint(one.x + one.width / 2, one.y + one.height + one.height / 2));
  sim.MouseMove(plain);
  waitFor([&] { return wxGetMousePosition() == plain; }, std::chrono::seconds(2));
  pumpEvents();
  sim.MouseClick(wxMOUSE_BTN_RIGHT);
  EXPECT_TRUE(waitFor([&] { return outerMenus == 1; }));
  // A menu key gives no pointer position, which wxDefaultPosition stands for. ProcessEvent() runs
  // the handlers before it returns, so this check needs no wait.
  wxContextMenuEvent fromKeyboard(wxEVT_CONTEXT_MENU, card->GetId(), wxDefaultPosition);
  fromKeyboard.SetEventObject(card);
  card->GetEventHandler()->ProcessEvent(fromKeyboard);
  EXPECT_EQ(outerMenus, 2);
}

TEST_F(InfoCardTest, AudioAndMediaCardRows) {
  AudioInfo mp3;
  mp3.title = "Song";
  mp3.artist = "Band";
  // Equal to the artist, so the card leaves out the "Album artist: " row; the last case has no
  // artist and shows it.
  mp3.albumArtist = "Band";
  mp3.album = "Record";
  mp3.durationMs = 185000;
  mp3.stream.codec = "MP3";
  mp3.stream.sampleRate = 44100;
  mp3.stream.channels = 2;
  const std::string duration = formatDuration(185000);
  const std::string format = describeAudioStream(mp3.stream);
  AudioInfo untagged;
  untagged.stream = mp3.stream;
  AudioInfo albumArtistOnly = untagged;  // hidden row, but the file has tags
  albumArtistOnly.albumArtist = "Band";

  struct AudioCase {
    const char* what;
    const AudioInfo& audio;
    std::vector<std::string> rows;
  };
  // A title heads the card, with the duration three spaces after it. Without a title the file name
  // takes its place; no duration follows there because durationMs was not set.
  const std::vector<AudioCase> audioCases = {
      {"tagged",
       mp3,
       {"Song   " + duration, "", "Artist: Band", "Album: Record", "", "Format: " + format}},
      {"untagged", untagged, {"a.mp3", "", "Format: " + format}},
      {"album artist only",
       albumArtistOnly,
       {"a.mp3", "", "Album artist: Band", "", "Format: " + format}},
  };
  for (const AudioCase& c : audioCases) {
    SCOPED_TRACE(c.what);
    wxWindow* card = makeAudioCard(frame, c.audio, wxImage(), "a.mp3", FontScope::Panels);
    EXPECT_EQ(cardText(static_cast<CenteredCard*>(card)->lines()), c.rows);
    card->Destroy();
  }

  MediaInfo video;
  video.format = "MP4";
  video.bitrate = 2460000;
  video.video.codec = "H.264";
  video.audio.codec = "AAC";
  // With no entries in audioTracks the languages are unknown, so the row counts the tracks beyond
  // the described one: 2 - 1 gives "+1 more".
  video.audioTrackCount = 2;
  // Equals the file name without its extension, so no "Internal name: " row appears; "Director's
  // cut" below gets one.
  video.title = "clip";
  const std::string videoLine = describeVideoStream(video.video);
  const std::string audioLine = describeAudioStream(video.audio);
  wxWindow* card = makeMediaCard(frame, video, wxImage(), "clip.mp4", FontScope::Panels);
  EXPECT_EQ(
      cardText(static_cast<CenteredCard*>(card)->lines()),
      (std::vector<std::string>{"clip.mp4", "", "Video: " + videoLine,
                                "Audio: " + audioLine + "   (+1 more)", "Format: MP4, 2.5 Mbps"}));
  card->Destroy();

  const std::string own = userLanguageCode();
  // Using the user's own language code, and its name in the expected text, keeps the test
  // independent of the locale it runs in.
  video.audioTracks = {{own, ""}, {own, ""}, {own, ""}};
  video.audioTrackCount = 3;
  video.subtitleCount = 2;
  video.chapterCount = 4;
  video.title = "Director's cut";
  video.bitrate = 0;
  card = makeMediaCard(frame, video, wxImage(), "clip.mp4", FontScope::Panels);
  const std::string language = userLanguageName();
  EXPECT_EQ(
      cardText(static_cast<CenteredCard*>(card)->lines()),
      (std::vector<std::string>{"clip.mp4", "", "Video: " + videoLine,
                                "Audio: " + audioLine + "   (3 " + language + ")", "Subtitles: 2",
                                "Chapters: 4", "Internal name: Director's cut", "Format: MP4"}));
  card->Destroy();
}

// The value of the row with this label; "<none>" when the card has no such row.
std::string rowValue(const CardLines& lines, const std::string& label) {
  for (const CardLine& line : lines) {
    // The size check comes first, because a spacer row has no span 0 to read.
    if (line.size() >= 2 && line[0].text.utf8_string() == label) {
      std::string value;
      for (std::size_t i = 1; i < line.size(); ++i) value += line[i].text.utf8_string();
      return value;
    }
  }
  return "<none>";
}

TEST_F(InfoCardTest, ShortcutCardRows) {
  ShellLink link;
  link.valid = true;
  link.localPath = "/srv/tools/run";
  link.workingDir = "/srv/tools";
  link.hasVolumeId = true;
  // Shown as "Fixed disk" in the volume row. The serial is split into two groups of four hex
  // digits, 0x1234ABCD as 1234-ABCD.
  link.driveType = 3;
  link.volumeLabel = "System";
  link.driveSerial = 0x1234ABCD;
  link.trackerMachineId = "host";
  link.console.present = true;
  link.console.faceName = "Terminal";
  link.console.fontWidth = 8;
  link.console.fontHeight = 12;
  link.console.cursorSize = 26;
  // The low four bits pick the text colour and the high four the background, so 0x1F means entry
  // 15 on entry 1. Entries keep red in the lowest byte, so 0xDA3700 is written as #0037DA.
  link.console.fillAttributes = 0x1F;
  link.console.colorTable[15] = 0xFFFFFF;
  link.console.colorTable[1] = 0xDA3700;  // red 0x00, green 0x37, blue 0xDA
  link.console.numberOfHistoryBuffers = 1;
  link.console.historyBufferSize = 50;

  auto* card = static_cast<CenteredCard*>(makeShortcutCard(
      frame, link, "Application", true, wxImage(), "run.lnk", FontScope::Panels, {}));
  const CardLines& lines = card->lines();
  EXPECT_EQ(lines[0][0].text, "run.lnk");
  EXPECT_EQ(rowValue(lines, "Font: "), "Terminal, 8\u00d712");
  EXPECT_EQ(rowValue(lines, "Cursor: "), "Medium");
  EXPECT_EQ(rowValue(lines, "Screen colours: "), "#FFFFFF on #0037DA");
  EXPECT_EQ(rowValue(lines, "Command history: "), "50 commands, 1 buffer");
  EXPECT_EQ(rowValue(lines, "Volume: "), "Fixed disk \"System\", serial 1234-ABCD");
  EXPECT_EQ(rowValue(lines, "Window position: "), "<none>");
  EXPECT_EQ(rowValue(lines, "Advanced: "), "<none>");
  // Empty rows separate groups, so the card must not end in one.
  EXPECT_FALSE(lines.back().empty());

  // A missing target is red; the link still points at it and the other values keep the accent.
  for (const CardLine& line : lines) {
    if (line.size() < 2) continue;
    if (line[0].text == "Target: ") {
      EXPECT_EQ(line[1].target, "/srv/tools/run");
      // Either of two reds passes, so the test holds whichever one the card picks.
      EXPECT_TRUE(line[1].colour == wxColour(192, 0, 0) ||
                  line[1].colour == wxColour(255, 107, 107));
    } else if (line[0].text == "Start in: ") {
      EXPECT_EQ(line[1].target, "/srv/tools");
      EXPECT_TRUE(line[1].targetIsFolder);
      EXPECT_EQ(line[1].colour, cardAccentColour());
    }
  }
  card->Destroy();

  link.volumeLabel.clear();
  link.driveType = 0;
  link.volumeLabel = "Data";
  card = static_cast<CenteredCard*>(
      makeShortcutCard(frame, link, "", false, wxImage(), "run.lnk", FontScope::Panels, {}));
  EXPECT_EQ(rowValue(card->lines(), "Volume: "), "\"Data\", serial 1234-ABCD");
  card->Destroy();
}

TEST_F(InfoCardTest, ShortcutLinkAsksTheOwnerAfterTheClick) {
  ShellLink link;
  link.valid = true;
  link.localPath = "/srv/tools/run";
  link.workingDir = "/srv/tools";
  std::vector<std::pair<wxString, bool>> asked;
  CenteredCard* card =
      install(makeShortcutCard(frame, link, "", false, wxImage(), "run.lnk", FontScope::Panels,
                               [&](const wxString& target, bool folder) {
                                 asked.emplace_back(target, folder);
                                 return true;
                               }));
  // Area 0 belongs to "Target: " and area 1 to "Start in: ", so both must be there before index 1
  // is read.
  ASSERT_TRUE(waitFor([&] { return card->linkAreas().size() == 2; }));
  test::PointerBack pointerBack;
  wxUIActionSimulator sim;
  const wxRect startIn = card->linkAreas()[1].rect;
  const wxPoint screen =
      card->ClientToScreen(startIn.GetPosition() + wxSize(startIn.width / 2, startIn.height / 2));
  sim.MouseMove(screen);
  waitFor([&] { return wxGetMousePosition() == screen; }, std::chrono::seconds(2));
  pumpEvents();
  sim.MouseClick();
  // The owner may be asked after the click event itself has been handled, so wait for the call.
  ASSERT_TRUE(waitFor([&] { return !asked.empty(); }));
  EXPECT_EQ(asked[0].first, "/srv/tools");
  EXPECT_TRUE(asked[0].second);
}

// The raw rate picks the unit and rounding comes after: 999500 is below 1000000, so it stays in
// kbps and reads 1000, while 2460000 is 2.46 and reads 2.5 Mbps. A zero rate leaves the name
// alone.
TEST(CardRowTexts, ContainerRates) {
  EXPECT_EQ(describeContainer("AVI", 999499), "AVI, 999 kbps");
  EXPECT_EQ(describeContainer("AVI", 999500), "AVI, 1000 kbps");
  EXPECT_EQ(describeContainer("MP4", 1000000), "MP4, 1.0 Mbps");
  EXPECT_EQ(describeContainer("MP4", 2460000), "MP4, 2.5 Mbps");
  EXPECT_EQ(describeContainer("MP4", 0), "MP4");
}

TEST(CardLayout, PictureFitsItsBoxWithoutGrowing) {
  struct Case {
    wxSize image;
    int box;
    wxSize client;
    int lines;
    // Width, height and block; block is the height plus one line of 20 pixels, as in 32 + 20 = 52.
    CardPicture expected;
  };
  // Three lines of 20 pixels take 60. A 100-pixel card leaves 100 - 60 - 20 = 20 for the picture,
  // and an 80-pixel one leaves 0, which zeroes block as well. In the second case 256 / 1024 scales
  // both sides by a quarter.
  const std::vector<Case> cases = {
      {{64, 32}, 256, {800, 600}, 3, {64, 32, 52}},        // smaller: own size
      {{1024, 512}, 256, {800, 600}, 3, {256, 128, 148}},  // larger: aspect kept
      {{4000, 1}, 256, {800, 600}, 3, {256, 1, 21}},       // never below 1 pixel
      {{512, 512}, 256, {800, 100}, 3, {20, 20, 40}},      // short card: room left by text
      {{512, 512}, 256, {800, 80}, 3, {0, 0, 0}},          // no room: no picture
      {{512, 512}, 256, {0, 600}, 3, {0, 0, 0}},           // zero width
  };
  for (const Case& c : cases) {
    const CardPicture got = fitCardPicture(c.image, c.box, c.client, c.lines, 20);
    EXPECT_EQ(got.width, c.expected.width);
    EXPECT_EQ(got.height, c.expected.height);
    EXPECT_EQ(got.block, c.expected.block);
  }
}

// WCAG contrast ratio of two colours.
double contrast(const wxColour& a, const wxColour& b) {
  auto luminance = [](const wxColour& c) {
    // Undoes the sRGB curve, because luminance is a weighted sum of linear light.
    auto channel = [](unsigned char v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.Red()) + 0.7152 * channel(c.Green()) + 0.0722 * channel(c.Blue());
  };
  // The 0.05 keeps the divisor above zero: black against white gives 1.05 / 0.05 = 21. Dividing
  // the larger by the smaller makes the order of the arguments irrelevant.
  const double la = luminance(a) + 0.05;
  const double lb = luminance(b) + 0.05;
  return la > lb ? la / lb : lb / la;
}

TEST(CardColours, AccentStaysReadableOnLightAndDarkBackgrounds) {
  // List backgrounds of common light, dark and high-contrast themes.
  const std::vector<wxColour> backgrounds = {*wxWHITE,
                                             *wxBLACK,
                                             wxColour(240, 240, 240),
                                             wxColour(45, 45, 45),
                                             wxColour(36, 36, 36),
                                             wxColour(255, 255, 204),
                                             wxColour(0, 43, 54)};
  for (const wxColour& background : backgrounds) {
    SCOPED_TRACE(background.GetAsString(wxC2S_HTML_SYNTAX).utf8_string());
    // Body text contrast, against the list background it is drawn on.
    EXPECT_GE(contrast(cardAccentColour(background), background), 4.5);
  }
  // The switch from the bright to the dark accent lies between these two greys. They are checked
  // for the choice made, not against the 4.5 ratio.
  EXPECT_EQ(cardAccentColour(wxColour(139, 139, 139)), wxColour(255, 221, 0));
  EXPECT_EQ(cardAccentColour(wxColour(141, 141, 141)), wxColour(138, 90, 0));
}

TEST(CardRowTexts, TrackLanguagesAndFlags) {
  // "eng", "en" and an empty code all count as English here, which gives 3. In the mixed list only
  // "eng" does, leaving 2 others.
  const std::vector<TrackLabel> english = {{"eng", ""}, {"en", ""}, {"", ""}};
  const std::vector<TrackLabel> mixed = {{"eng", ""}, {"fre", ""}, {"de", ""}};
  const std::vector<TrackLabel> foreign = {{"fre", ""}, {"deu", ""}};
  EXPECT_EQ(describeTrackLanguages("en", "English", english, 3), "3 English");
  EXPECT_EQ(describeTrackLanguages("en", "English", mixed, 3), "1 English, 2 others");
  EXPECT_EQ(describeTrackLanguages("en", "English", foreign, 2), "2, no English");
  // A zero count or an empty list gives an empty text.
  EXPECT_EQ(describeTrackLanguages("en", "English", english, 0), "");
  EXPECT_EQ(describeTrackLanguages("en", "English", {}, 3), "");
  // Labels whose flag is false leave no stray comma behind, and with none set the text is empty.
  EXPECT_EQ(joinFlagLabels({{false, "Minimised"}, {false, "Admin"}}), "");
  EXPECT_EQ(joinFlagLabels({{true, "Minimised"}, {false, "x"}, {true, "Admin"}}),
            "Minimised, Admin");
}

}  // namespace
}  // namespace tsl
