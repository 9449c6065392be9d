/*
 * Tests the messages and scripts that pass between FileView and its web page, using a page that
 * records what it is told and finishes a load only when asked. A test opens a frame, shows a file,
 * then plays the page's part: finishLoad or fail ends a load, postFromPage and postFromKeys send
 * what the page or the key script would. takePageScripts returns the scripts gathered so far and
 * empties the list, so a comparison covers only what came since the last call. imageInfoShown and
 * htmlFullRender are globals, so TearDown sets them back along with the log target.
 */
#include "core/font_zoom.h"
#include "core/format_size.h"
#include "core/preferences.h"
#include "core/text.h"
#include "preview/file_view.h"
#include "preview/file_view_frame.h"
#include "preview/file_view_web.h"
#include "support/key_script.h"
#include "support/stand_in_web_page.h"
#include "support/temp_dir.h"
#include "viewers/image_view.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

using test::StandInWebPage;

// Just a header line and an end marker, 15 bytes without any page. That is enough here, since
// nothing in these tests renders it.
constexpr std::string_view kTinyPdf = "%PDF-1.4\n%%EOF\n";

// The lines of every static text of a window, top to bottom as it holds them.
std::string staticTexts(wxWindow* window) {
  std::string text;
  for (wxWindow* child : window->GetChildren()) {
    if (auto* label = dynamic_cast<wxStaticText*>(child)) text += label->GetLabel().utf8_string();
    // Labels inside nested panels are reached too, and nothing is put between one text and the
    // next.
    text += staticTexts(child);
  }
  return text;
}

class FileViewWebBridgeTest : public ::testing::Test {
 protected:
  void open(FontScope scope) {
    view = test::openFileViewFrame(frame, "web", scope, TextMode::Rich, wxSize(640, 480));
    // Key events sent to the view travel up to the frame. The handler does not call Skip, so a key
    // ends here and is only recorded, with a note of whether the view itself was its source.
    frame->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
      keys.push_back(
          {event.GetKeyCode(), event.AltDown(), event.ShiftDown(), event.GetEventObject() == view});
    });
  }
  void SetUp() override {
    // SetActiveTarget hands back the target it replaces, which TearDown needs to restore. Until
    // then log messages go to stderr, where no message box can take the focus from a test.
    previousLog = wxLog::SetActiveTarget(&stderrLog);
    savedInfoShown = imageInfoShown;
    imageInfoShown = false;
  }
  void TearDown() override {
    // A test that never called open has no frame. Destroy on a top-level window only schedules the
    // deletion, and pumping the events carries it out before the globals are put back.
    if (frame) frame->Destroy();
    test::pumpEvents();
    imageInfoShown = savedInfoShown;
    htmlFullRender = true;
    wxLog::FlushActive();
    wxLog::SetActiveTarget(previousLog);
  }

  // Shows the file and waits until the view has asked a page for it (or built anything else).
  void show(const std::string& filePath) {
    // Taken before showPath, so that content built during the call counts as new. For a PDF the
    // count rises when the page is asked for it, not when the page has loaded.
    const std::int64_t built = view->builtCount();
    view->showPath(fromFileName(filePath));
    ASSERT_TRUE(
        test::waitFor([&] { return view->builtCount() > built; }, std::chrono::seconds(60)));
  }
  StandInWebPage* page() { return test::StandInWebPages::latest(); }
  // Shows a PDF and lets its page finish loading.
  void showLoadedPdf(const std::string& filePath) {
    show(filePath);
    ASSERT_NE(page(), nullptr);
    page()->finishLoad();
    ASSERT_EQ(view->contentWindow(), page()->window());
    // Drops the scripts the load itself caused, so that later comparisons see only what the test
    // provokes.
    page()->takePageScripts();
  }

  struct Key {
    int code;
    bool alt, shift, fromView;
    friend bool operator==(const Key&, const Key&) = default;
  };

  test::StandInWebPages pages;
  wxLogStderr stderrLog;
  wxLog* previousLog = nullptr;
  bool savedInfoShown = false;
  wxFrame* frame = nullptr;
  FileView* view = nullptr;
  test::TempDir dir;
  std::vector<Key> keys;
};

TEST_F(FileViewWebBridgeTest, APdfIsShownOnceItsPageHasLoadedAndTheNextOneOpensInThatPage) {
  open(FontScope::Panels);
  show(dir.writeFile("notes.txt", "some text\n"));
  wxWindow* text = view->contentWindow();
  // A space and a two-byte letter show the escaping: the address must contain a%20b%20%C3%A9.pdf,
  // followed by the suffix of the viewer page.
  const std::string first = dir.writeFile("a b \xC3\xA9.pdf", kTinyPdf);
  show(first);
  ASSERT_NE(page(), nullptr);
  ASSERT_EQ(page()->loads.size(), 1u);
  EXPECT_EQ(page()->loads[0], localPageAddress(first, true));
  EXPECT_NE(page()->loads[0].find("a%20b%20%C3%A9.pdf.tslpdfview"), std::string::npos);
  EXPECT_EQ(page()->document.path, first);
  EXPECT_TRUE(page()->document.pageScripts);
  EXPECT_EQ(page()->document.toolbarArguments, pdfToolbarArguments());
  // Until the page is there the panel keeps what it showed.
  EXPECT_EQ(view->contentWindow(), text);
  page()->finishLoad();
  EXPECT_EQ(view->contentWindow(), page()->window());
  page()->takePageScripts();

  // The next PDF goes to the loaded page, which opens it itself.
  const std::string second = dir.writeFile("sub/second.pdf", kTinyPdf);
  show(second);
  // Still the one load of the first PDF. The second arrives as a document change plus a script
  // that names its plain address, the form localPageAddress gives for false.
  EXPECT_EQ(page()->loads.size(), 1u);
  EXPECT_EQ(page()->documentChanges, std::vector<std::string>{second});
  EXPECT_EQ(page()->takePageScripts(),
            std::vector<std::string>{"window.tslPdfOpen && window.tslPdfOpen(\"" +
                                     localPageAddress(second, false) + "\")"});
  EXPECT_EQ(view->contentWindow(), page()->window());
  // Its folder is now the one the page may move in.
  EXPECT_TRUE(page()->allows(localPageAddress(dir / "sub/other.pdf", false)));
  EXPECT_FALSE(page()->allows(localPageAddress(first, false)));
  EXPECT_EQ(test::standInPages().size(), 1u);
}

TEST_F(FileViewWebBridgeTest, APageTheViewMovedOnFromNeverReplacesWhatItShowsNow) {
  open(FontScope::Panels);
  const std::string pdf = dir.writeFile("late.pdf", kTinyPdf);
  show(pdf);
  ASSERT_NE(page(), nullptr);
  show(dir.writeFile("now.txt", "now\n"));
  wxWindow* text = view->contentWindow();
  // The page of the PDF is still alive and reports late. Neither its success nor its failure may
  // replace the text that was shown after it.
  page()->finishLoad();
  EXPECT_EQ(view->contentWindow(), text);
  page()->fail(page()->loads.back(), "Load request cancelled");
  EXPECT_EQ(view->contentWindow(), text);
}

TEST_F(FileViewWebBridgeTest, AFailedLoadShowsTheAddressAndTheReason) {
  open(FontScope::Viewers);
  show(dir.writeFile("broken.pdf", kTinyPdf));
  ASSERT_NE(page(), nullptr);
  // A viewer window shows an empty card while the page loads.
  EXPECT_EQ(test::cardLines(view->contentWindow()), std::vector<std::string>{""});
  const std::string url = page()->loads.back();
  page()->fail(url, "Not found");
  EXPECT_EQ(test::cardLines(view->contentWindow()),
            (std::vector<std::string>{"Could not load this page.", "", url, "", "Not found"}));
  // Without a reason the card also loses the blank line before it: three lines in place of five.
  page()->fail(url, "");
  EXPECT_EQ(test::cardLines(view->contentWindow()),
            (std::vector<std::string>{"Could not load this page.", "", url}));
}

TEST_F(FileViewWebBridgeTest, AHugePdfInAPanelShowsACardAndNoPage) {
  open(FontScope::Panels);
  const std::string big = dir / "huge.pdf";
  const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, kTinyPdf.data(), kTinyPdf.size()), static_cast<ssize_t>(kTinyPdf.size()));
  // Stretches the file to 268,435,457 bytes, one more than 256 MiB, without writing them. The
  // header stays in front, so it still begins like a PDF.
  ASSERT_EQ(::ftruncate(fd, (std::int64_t{256} << 20) + 1), 0);
  ::close(fd);
  show(big);
  EXPECT_EQ(test::cardLines(view->contentWindow()),
            (std::vector<std::string>{"This PDF is too large for the quick view.", "",
                                      "Press F3 to view it."}));
  // Either outcome will do: no page was made at all, or one exists that was never told to load.
  EXPECT_TRUE(page() == nullptr || page()->loads.empty());
}

TEST_F(FileViewWebBridgeTest, AMemberPdfIsServedFromItsBytesUnderItsArchivePath) {
  open(FontScope::Panels);
  struct Case {
    const char* member;
    const char* displayPath;
    const char* documentPath;
  };
  // The display path may already end in the member's name, and is then used as it is, or be just
  // the archive, and then the name is added: /data/b.tar.gz becomes /data/b.tar.gz/inner.pdf.
  const Case cases[] = {
      {"doc.pdf", "/data/a.zip/docs/doc.pdf", "/data/a.zip/docs/doc.pdf"},
      {"inner.pdf", "/data/b.tar.gz", "/data/b.tar.gz/inner.pdf"},
  };
  for (const Case& c : cases) {
    const std::int64_t built = view->builtCount();
    view->showMemberBytes(std::string(kTinyPdf), c.member, c.displayPath);
    // The count is read afresh for each case, so the second one waits for its own build and cannot
    // pass on the page state left by the first.
    ASSERT_TRUE(test::waitFor([&] { return view->builtCount() > built; }));
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(page()->document.path, c.documentPath);
    ASSERT_NE(page()->document.bytes, nullptr);
    EXPECT_EQ(*page()->document.bytes, kTinyPdf);
  }
}

TEST_F(FileViewWebBridgeTest, EscapeClosesTheFindRowThenThePropertiesBoxThenNothing) {
  open(FontScope::Panels);
  showLoadedPdf(dir.writeFile("esc.pdf", kTinyPdf));
  // The page's report that its find row is open. The view keeps this in mind, as closeOverlay has
  // to decide without asking the page.
  page()->postFromPage("pdf:find:1:1");
  imageInfoShown = true;
  EXPECT_TRUE(view->keys().closeOverlay());
  EXPECT_EQ(page()->takePageScripts(),
            std::vector<std::string>{"window.tslPdfCloseFind && window.tslPdfCloseFind()"});
  // No message came from the page since the last call, so the view itself must already count the
  // find row as closed. Otherwise it would send the same script again and never get to the
  // properties box.
  EXPECT_TRUE(view->keys().closeOverlay());
  const std::vector<std::string> info = page()->takePageScripts();
  ASSERT_EQ(info.size(), 1u);
  EXPECT_TRUE(info[0].starts_with("window.tslPdfInfo && window.tslPdfInfo({\"shown\":false,"))
      << info[0];
  EXPECT_FALSE(imageInfoShown);
  // With nothing left to close the call returns false and sends no script, which leaves Escape to
  // the caller.
  EXPECT_FALSE(view->keys().closeOverlay());
  EXPECT_TRUE(page()->takePageScripts().empty());
}

TEST_F(FileViewWebBridgeTest, ThePageKeysAndCommandsGoToThePdfPageOnly) {
  open(FontScope::Panels);
  // Nothing has been shown yet, so there is no PDF page to take the key.
  EXPECT_FALSE(view->keys().sendPdfSlash());
  showLoadedPdf(dir.writeFile("keys.pdf", kTinyPdf));
  EXPECT_TRUE(view->keys().sendPdfSlash());
  EXPECT_TRUE(view->keys().forwardViewKey('F'));
  EXPECT_TRUE(view->keys().forwardViewKey('r'));
  EXPECT_FALSE(view->keys().forwardViewKey('x'));
  // The page's argument is the opposite of findAgain's: true here arrives as false in the script,
  // and false as true.
  view->findAgain(true);
  view->findAgain(false);
  toolbarEdge = ToolbarEdge::Top;
  view->applyToolbarPlacement();
  // The edge is a global that applyToolbarPlacement reads when it is called. Changing it
  // afterwards sends nothing, so the list below holds a single toolbar script, for 'top'.
  toolbarEdge = ToolbarEdge::Bottom;
  wxKeyEvent plus(wxEVT_CHAR_HOOK);
  plus.m_keyCode = '+';
  // Shift must not matter, since many keyboards need it to type a plus. With Control held as well,
  // the key is refused and no second zoom script follows.
  plus.m_shiftDown = true;
  EXPECT_TRUE(view->keys().zoomByKey(plus));
  plus.m_controlDown = true;
  EXPECT_FALSE(view->keys().zoomByKey(plus));
  EXPECT_EQ(page()->takePageScripts(),
            (std::vector<std::string>{
                "window.tslPdfSlash && window.tslPdfSlash()",
                "window.tslPdfKey && window.tslPdfKey('F')",
                "window.tslPdfKey && window.tslPdfKey('r')",
                "window.tslPdfFindAgain && window.tslPdfFindAgain(false)",
                "window.tslPdfFindAgain && window.tslPdfFindAgain(true)",
                "window.tslPdfToolbarAt && window.tslPdfToolbarAt('top', 'left')",
                "window.tslPdfZoom && window.tslPdfZoom('+')",
            }));
  // Once another file is shown, none of them is the page's.
  show(dir.writeFile("plain.txt", "x\n"));
  EXPECT_FALSE(view->keys().sendPdfSlash());
  EXPECT_FALSE(view->keys().toggleInfo());
  EXPECT_FALSE(view->keys().closeOverlay());
  // The old page can still post after the view has moved on to the text file, and its request must
  // go unanswered.
  page()->postFromPage("pdf:info");
  EXPECT_TRUE(page()->takePageScripts().empty());
}

TEST_F(FileViewWebBridgeTest, TheFileSizeOfThePropertiesBoxComesFromTheReadyMessage) {
  open(FontScope::Panels);
  showLoadedPdf(dir.writeFile("size.pdf", kTinyPdf));
  // The larger size is followed by the exact count in brackets, while 512 bytes, already exact, is
  // given once.
  const std::string large =
      toUtf8(formatByteSize(10240)) + " (" + toUtf8(formatCount(10240)) + " bytes)";
  // Zero, a negative number, trailing letters and a missing number all count as no size: the
  // properties are still sent, but without a fileSize entry.
  const std::pair<const char*, std::string> cases[] = {
      {"pdf:ready:512", jsonString(toUtf8(formatByteSize(512)))},
      {"pdf:ready:10240", jsonString(large)},
      {"pdf:ready:0", ""},
      {"pdf:ready:-5", ""},
      {"pdf:ready:12x", ""},
      {"pdf:ready", ""},
  };
  for (const auto& [message, fileSize] : cases) {
    page()->postFromPage(message);
    const std::vector<std::string> scripts = page()->takePageScripts();
    ASSERT_EQ(scripts.size(), 1u) << message;
    const std::size_t at = scripts[0].find("\"fileSize\":");
    if (fileSize.empty()) {
      EXPECT_EQ(at, std::string::npos) << scripts[0];
    } else {
      // Compares to the very end of the script, so fileSize has to be the last entry of the
      // object.
      EXPECT_EQ(scripts[0].substr(at), "\"fileSize\":" + fileSize + "})") << message;
    }
  }
}

TEST_F(FileViewWebBridgeTest, AnHtmlPageZoomsInAViewerWindowWithinItsLimits) {
  open(FontScope::Viewers);
  show(dir.writeFile("page.html", "<html><body><p>Hello</p></body></html>"));
  ASSERT_NE(page(), nullptr);
  EXPECT_FALSE(page()->document.pageScripts);
  EXPECT_EQ(page()->loads.back(), localPageAddress(dir / "page.html", false));
  page()->finishLoad();
  ASSERT_EQ(view->contentWindow(), page()->window());
  const auto press = [&](int code, int times) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = code;
    for (int i = 0; i < times; ++i) EXPECT_TRUE(view->keys().zoomByKey(key));
    return page()->zoom();
  };
  // Each press multiplies or divides by 1.1. Eighteen presses give 1.1^18 = 5.5599 and three more
  // 7.400; the next would be 8.14 and stops at 8. Going down, 1.1^-14 = 0.2633, and one more press
  // would give 0.239 but stops at 0.25.
  EXPECT_NEAR(press('+', 18), 5.5599, 0.001);
  EXPECT_NEAR(press('=', 3), 7.400, 0.001);
  EXPECT_DOUBLE_EQ(press(WXK_NUMPAD_ADD, 1), 8.0);
  EXPECT_DOUBLE_EQ(press('0', 1), 1.0);
  EXPECT_NEAR(press('-', 14), 0.2633, 0.001);
  EXPECT_DOUBLE_EQ(press('_', 1), 0.25);
  // A page posts no program messages of its own.
  page()->postFromPage("pdf:info");
  page()->postFromPage("cmd:q");
  // Keys would reach the frame through the event loop, so the events are run before concluding
  // that none came.
  test::pumpEvents();
  EXPECT_TRUE(page()->pageScripts.empty());
  EXPECT_TRUE(keys.empty());
}

TEST_F(FileViewWebBridgeTest, HtmlGoesToTheLightPaneWhenFullRenderingIsOff) {
  open(FontScope::Panels);
  // Read when a file is shown, so one view can go from the light pane to a web page between two
  // calls of show.
  htmlFullRender = false;
  show(dir.writeFile("light.html", "<p>Light</p>"));
  EXPECT_EQ(view->contentWindow()->GetName(), "htmlWindow");
  EXPECT_EQ(page(), nullptr);
  htmlFullRender = true;
  show(dir.writeFile("full.html", "<p>Full</p>"));
  ASSERT_NE(page(), nullptr);
  // In a panel the page follows the panel's font size and takes no zoom keys.
  EXPECT_DOUBLE_EQ(
      page()->zoom(),
      static_cast<double>(scaledPointSize(FontScope::Panels, basePointSize())) / basePointSize());
  page()->finishLoad();
  wxKeyEvent plus(wxEVT_CHAR_HOOK);
  plus.m_keyCode = '+';
  EXPECT_FALSE(view->keys().zoomByKey(plus));
}

TEST_F(FileViewWebBridgeTest, TheKeyScriptsMessagesReachTheWindowAsItsOwnKeys) {
  open(FontScope::Panels);
  showLoadedPdf(dir.writeFile("k.pdf", kTinyPdf));
  for (const char* message :
       {"cmd:v", "cmd:7", "zoom:+", "F3:shift", "Escape", "Tab:shift", "/", "cmd:", "nonsense"})
    page()->postFromKeys(message);
  // Nine messages make seven keys: "cmd:" names no key and "nonsense" is unknown. Once seven have
  // arrived the remaining events are run too, so that an eighth would show up in the comparison.
  ASSERT_TRUE(test::waitFor([&] { return keys.size() >= 7; }));
  test::pumpEvents();
  // Letters after "cmd:" come out in upper case with Alt held, as the program's own commands do,
  // so "cmd:v" is Alt+V. "zoom:+" gets Alt as well, while the named keys and "/" carry only the
  // Shift they ask for.
  EXPECT_EQ(keys, (std::vector<Key>{{'V', true, false, true},
                                    {'7', true, false, true},
                                    {'+', true, false, true},
                                    {WXK_F3, false, true, true},
                                    {WXK_ESCAPE, false, false, true},
                                    {WXK_TAB, false, true, true},
                                    {'/', false, false, true}}));
  // A page's own post of the same texts is no key.
  keys.clear();
  page()->postFromPage("cmd:v");
  page()->postFromPage("Escape");
  test::pumpEvents();
  EXPECT_TRUE(keys.empty());
  // The plain zoom keys of a page go to the PDF page's own zoom.
  page()->takePageScripts();
  // Answered directly with a script to the page and not turned into a key event, so there is
  // nothing to wait for.
  page()->postFromKeys("pagezoom:-");
  EXPECT_EQ(page()->takePageScripts(),
            std::vector<std::string>{"window.tslPdfZoom && window.tslPdfZoom('-')"});
}

class FileViewPdfPasswordTest : public FileViewWebBridgeTest {
 protected:
  // Answers the next password dialog (typed, or cancelled when typed is null) and hands back
  // its message.
  std::string answerDialog(const char* typed) {
    std::string message;
    // Set up before waitFor runs the events: a modal dialog holds its own event loop until it is
    // closed, so its answer has to come from inside that loop. The first function tells when the
    // dialog has the focus, the second then acts on it.
    test::KeyScript script({{[] { return test::focusedModal<wxPasswordEntryDialog>() != nullptr; },
                             [&] {
                               auto* dialog = test::focusedModal<wxPasswordEntryDialog>();
                               // Read before any key is sent, because the dialog is gone once it
                               // has been answered.
                               message = staticTexts(dialog);
                               EXPECT_EQ(dialog->GetTitle(), "Password");
                               if (!typed) {
                                 test::pressKey(WXK_ESCAPE);
                                 return;
                               }
                               test::typeText(typed);
                               test::pressKey(WXK_RETURN);
                             }}});
    // Waits for the reply to the page as well as for the keys. The list of page scripts must be
    // empty when this is called, or an old script would end the wait too early.
    EXPECT_TRUE(test::waitFor([&] { return script.done() && !page()->pageScripts.empty(); },
                              std::chrono::seconds(20)));
    return message;
  }
};

TEST_F(FileViewPdfPasswordTest, AViewerWindowAsksAtOnceAndAgainAfterAWrongPassword) {
  open(FontScope::Viewers);
  showLoadedPdf(dir.writeFile("locked.pdf", kTinyPdf));
  page()->postFromPage("pdf:password:1:0");
  EXPECT_EQ(answerDialog("open sesame"), "locked.pdf is protected by a password.");
  EXPECT_EQ(page()->takePageScripts(),
            std::vector<std::string>{"window.tslPdfPassword(\"open sesame\")"});
  // The first number chooses the message: 1 asks for a password, 2 says that the last one did not
  // open the file. A cancelled dialog is reported to the page as null, not as an empty password.
  page()->postFromPage("pdf:password:2:0");
  EXPECT_EQ(answerDialog(nullptr), "That password did not open locked.pdf.");
  EXPECT_EQ(page()->takePageScripts(), std::vector<std::string>{"window.tslPdfPassword(null)"});
}

TEST_F(FileViewPdfPasswordTest, APanelAsksOnlyWhenThePagesButtonIsPressed) {
  open(FontScope::Panels);
  showLoadedPdf(dir.writeFile("quiet.pdf", kTinyPdf));
  page()->postFromPage("pdf:password:1:0");
  test::pumpEvents();
  EXPECT_EQ(test::focusedModal<wxPasswordEntryDialog>(), nullptr);
  EXPECT_TRUE(page()->pageScripts.empty());
  // The last number tells that the button was pressed; with 0 the panel stayed quiet above, so
  // that moving through files is not interrupted by dialogs.
  page()->postFromPage("pdf:password:1:1");
  EXPECT_EQ(answerDialog("x"), "quiet.pdf is protected by a password.");
  EXPECT_EQ(page()->takePageScripts(), std::vector<std::string>{"window.tslPdfPassword(\"x\")"});
  // After an answer was given, a wrong password brings the dialog back without another press of
  // the button.
  page()->postFromPage("pdf:password:2:0");
  EXPECT_EQ(answerDialog("y"), "That password did not open quiet.pdf.");
}

}  // namespace
}  // namespace tsl
