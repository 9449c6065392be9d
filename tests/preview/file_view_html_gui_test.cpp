#include "core/text.h"
#include "preview/file_view.h"
#include "preview/source_view.h"
#include "support/gui_test.h"
#include "support/screen_pixels.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/settings.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace tsl {
namespace {

class FileViewHtmlTest : public ::testing::Test {
 protected:
  void open(TextMode mode) {
    frame = new wxFrame(nullptr, wxID_ANY, "html", wxPoint(30, 30), wxSize(640, 400));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    view = new FileView(frame, FontScope::Panels, mode);
    frame->GetSizer()->Add(view, 1, wxEXPAND);
    frame->Show();
    frame->Raise();
    frame->Layout();
    ASSERT_TRUE(test::waitFor([&] { return view->IsShownOnScreen(); }));
  }
  void SetUp() override {
    // Warnings logged on the preparation's threads (the archive probe's, for one) would end the
    // program in a modal message box; they go to the test's output instead.
    previousLog = wxLog::SetActiveTarget(&stderrLog);
    open(TextMode::Rich);
  }
  void TearDown() override {
    frame->Destroy();
    test::pumpEvents();
    wxLog::FlushActive();
    wxLog::SetActiveTarget(previousLog);
  }

  // Shows the file at path and waits for its view to be built.
  wxWindow* show(const std::string& filePath) {
    const std::int64_t built = view->builtCount();
    view->showPath(fromFileName(filePath));
    if (!test::waitFor([&] { return view->builtCount() > built; }, std::chrono::seconds(60)))
      return nullptr;
    return view->contentWindow();
  }

  wxLogStderr stderrLog;
  wxLog* previousLog = nullptr;
  wxFrame* frame = nullptr;
  FileView* view = nullptr;
  test::TempDir dir;
};

TEST_F(FileViewHtmlTest, MarkdownAndHtmlAreShownRenderedAndScrollWithTheKeys) {
  std::string markdown =
      "# Sizes\n\n| Name | Size |\n|---|---|\n| alpha.txt | 1234 |\n\n"
      "```\nint answer = 42;\n```\n";
  for (int i = 0; i < 80; ++i) markdown += "Line " + std::to_string(i) + "\n\n";
  auto* page = dynamic_cast<wxHtmlWindow*>(show(dir.writeFile("read.md", markdown)));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetName(), "htmlWindow");
  const wxString text = page->ToText();
  for (const char* part : {"Sizes", "alpha.txt", "1234", "int answer = 42;", "Line 79"})
    EXPECT_NE(text.Find(part), wxNOT_FOUND) << part << "\n" << text;
  EXPECT_TRUE(view->preferredViewSize().IsFullySpecified());

  page->SetFocus();
  ASSERT_TRUE(test::waitFor([&] {
    if (!frame->IsActive()) frame->Raise();
    return wxWindow::FindFocus() == page;
  }));
  test::typeKey(WXK_END);
  EXPECT_TRUE(test::waitFor([&] { return page->GetViewStart().y > 0; }));

  auto* html = dynamic_cast<wxHtmlWindow*>(
      show(dir.writeFile("page.html", "<html><body><h1>Welcome</h1><p>to the page</p>")));
  ASSERT_NE(html, nullptr);
  EXPECT_NE(html->ToText().Find("to the page"), wxNOT_FOUND) << html->ToText();
}

// The toolkit's dark or light theme variant while it lives; GTK_THEME, which overrides the
// wish, is set aside meanwhile.
class PreferredVariant {
 public:
  explicit PreferredVariant(bool dark) {
    if (const char* was = std::getenv("GTK_THEME")) was_ = was;
    unsetenv("GTK_THEME");
    GtkSettings* settings = gtk_settings_get_default();
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    // The toolkit reads its system colours again only when it hears of a new theme name.
    g_object_notify(G_OBJECT(settings), "gtk-theme-name");
  }
  ~PreferredVariant() {
    if (was_) setenv("GTK_THEME", was_->c_str(), 1);
    GtkSettings* settings = gtk_settings_get_default();
    gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
    g_object_notify(G_OBJECT(settings), "gtk-theme-name");
  }

 private:
  std::optional<std::string> was_;
};

int channelDistance(const wxColour& a, const wxColour& b) {
  return std::abs(a.Red() - b.Red()) + std::abs(a.Green() - b.Green()) +
         std::abs(a.Blue() - b.Blue());
}

// Rendered Markdown is the program's own page, without colours: it takes the list colours of
// the theme, so the dark theme shows no white page, and its letters stand out from the ground
// as the list's do.
TEST_F(FileViewHtmlTest, MarkdownTakesTheColoursOfTheTheme) {
  const std::string path = dir.writeFile("notes.md", "# Heading\n\nSome **words** to read.\n");
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    PreferredVariant variant(dark);
    frame->Destroy();
    test::pumpEvents();
    open(TextMode::Rich);
    auto* html = dynamic_cast<wxHtmlWindow*>(show(path));
    ASSERT_NE(html, nullptr);
    const wxColour list = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    const wxColour listText = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    EXPECT_EQ(dark, list.Red() + list.Green() + list.Blue() < 3 * 128) << list.GetAsString();
    wxColour ground;
    bool letters = false;
    test::waitFor([&] {
      const wxImage shot = test::screenPixels(*html);
      std::map<wxUint32, int> counts;
      for (int y = 0; y < shot.GetHeight(); ++y)
        for (int x = 0; x < shot.GetWidth(); ++x)
          ++counts[wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)).GetRGB()];
      if (counts.empty()) return false;
      auto commonest = counts.begin();
      for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > commonest->second) commonest = it;
      ground.SetRGB(commonest->first);
      letters = test::pixelsNear(shot, listText, 30) > 20;
      return channelDistance(ground, list) <= 12 && letters;
    });
    EXPECT_LE(channelDistance(ground, list), 12)
        << ground.GetAsString(wxC2S_HTML_SYNTAX) << " for " << list.GetAsString(wxC2S_HTML_SYNTAX);
    EXPECT_TRUE(letters) << "no letters in " << listText.GetAsString(wxC2S_HTML_SYNTAX);
  }
}

TEST_F(FileViewHtmlTest, ThePlainFormShowsTheSource) {
  frame->Destroy();
  test::pumpEvents();
  open(TextMode::Plain);
  for (const char* name : {"read.md", "page.html"}) {
    const std::string source = "# Title\n<b>bold</b> | a | b |\n";
    ASSERT_NE(show(dir.writeFile(name, source)), nullptr) << name;
    ASSERT_NE(view->sourceControl(), nullptr) << name;
    EXPECT_EQ(view->sourceControl()->GetText(), wxString::FromUTF8(source)) << name;
  }
}

TEST_F(FileViewHtmlTest, PagesNestedTooDeeplyAreShownAsTheirSource) {
  const std::string quotes(100000, '>');
  std::string nested;
  for (int i = 0; i < 100000; ++i) nested += "<blockquote>";
  nested += "deep";
  for (int i = 0; i < 100000; ++i) nested += "</blockquote>";
  for (const auto& [name, source] : {std::pair{"quotes.md", quotes}, {"nested.html", nested}}) {
    ASSERT_NE(show(dir.writeFile(name, source)), nullptr) << name;
    ASSERT_NE(view->sourceControl(), nullptr) << name;
    // The whole source, its long lines shown in rows.
    const auto* pane = dynamic_cast<const SourcePane*>(view->sourceControl()->GetParent());
    ASSERT_NE(pane, nullptr) << name;
    const wxCharBuffer shown = view->sourceControl()->GetTextRaw();
    EXPECT_EQ(pane->cuts().textOf(std::string_view(shown.data(), shown.length()), 0), source)
        << name;
  }
}

TEST_F(FileViewHtmlTest, APageReachesOnlyRegularFilesInItsFolder) {
  // Every one of these would hang the window or read outside the page's folder if opened: a
  // FIFO never answers, /dev/zero never ends, and the rest lie outside.
  dir.makeDir("site");
  ASSERT_EQ(::mkfifo((dir / "site/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "outside-pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((dir / "outside-pipe").c_str(), (dir / "site/link.png").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "site/zero.png").c_str()), 0);
  const std::string page =
      "<html><body background=\"pipe\"><p>Still here</p><img src=\"pipe\"><img src=\"/dev/zero\">"
      "<img src=\"file:///dev/zero\"><img src=\"../outside-pipe\"><img src=\"link.png\">"
      "<img src=\"zero.png\"><img src=\"http://127.0.0.1:9/x.png\"><a href=\"pipe\">pipe</a>"
      "</body></html>";
  auto* html = dynamic_cast<wxHtmlWindow*>(show(dir.writeFile("site/index.html", page)));
  ASSERT_NE(html, nullptr);
  EXPECT_NE(html->ToText().Find("Still here"), wxNOT_FOUND);
  // A followed link passes the same test: the FIFO is not opened and the page stays.
  html->LoadPage("pipe");
  test::pumpEvents();
  EXPECT_NE(html->ToText().Find("Still here"), wxNOT_FOUND);
  // A regular page outside the folder is not read; one inside is.
  dir.writeFile("secret.html", "<p>Secret words</p>");
  dir.writeFile("site/next.html", "<p>Next page</p>");
  for (const char* outside : {"../secret.html", "file:///proc/self/status"}) {
    html->LoadPage(outside);
    test::pumpEvents();
    EXPECT_NE(html->ToText().Find("Still here"), wxNOT_FOUND) << outside;
  }
  html->LoadPage("next.html");
  EXPECT_TRUE(test::waitFor([&] { return html->ToText().Find("Next page") != wxNOT_FOUND; }));
}

}  // namespace
}  // namespace tsl
