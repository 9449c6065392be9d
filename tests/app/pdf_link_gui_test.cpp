// A click on a web link in a PDF, in the real program: the address goes to the program the
// desktop registers for its scheme, exactly as the document wrote it, and the file manager
// itself never contacts the host the document names. Before, GIO's default handler was asked,
// which first looks up what the address holds through the desktop's file system layer: with no
// browser registered every click sent a HEAD request to the document's host and nothing showed.
//
// The document's page is wholly a link to a listener of the test's own on the loopback; the
// desktop's registration lives in the test's private XDG folders.
//
// The web engine's own right-click menu on a link offered to open it in a new window and to
// download it: the download sent a request to the link's host from the engine's network
// process and saved the answer in the home folder without a question. What is left of that
// menu copies the link's address and nothing else.
#include "app/real_program.h"
#include "support/loopback_listener.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/gui_thread_meter.h"
#include "app/page_ink.h"

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;
using tsl::test::pollFor;

// A page of text (for the eye and for the test's ink count) under one link annotation that
// covers the whole page.
std::string pdfLinkWholePage(const std::string& address) {
  std::string text = "BT /F1 28 Tf 60 700 Td (A page that is a link) Tj";
  for (int i = 0; i < 14; ++i) text += " 0 -40 Td (" + std::string(24, 'M') + ") Tj";
  text += " ET";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R] >>",
      fmt::format("<< /Length {} >>\nstream\n{}\nendstream", text.size(), text),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 0 612 792] /Border [0 0 0] "
      "/A << /S /URI /URI (" +
          address + ") >> >>"};
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (const std::size_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                     objects.size() + 1, xref);
  return out;
}

// A program registered with the desktop for http addresses in the test's own XDG folders; it
// writes the address it is given to a file. Removed again with the object.
class PdfLinkBrowser {
 public:
  explicit PdfLinkBrowser(const tsl::test::TempDir& dir)
      : record_(dir.path() + "/opened"),
        entry_(fs::path(std::getenv("XDG_DATA_HOME")) / "applications" /
               "tsl-link-browser.desktop"),
        list_(fs::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list") {
    const std::string script =
        dir.writeFile("browser", "#!/bin/sh\nprintf '%s' \"$1\" > '" + record_ +
                                     ".part'\n/bin/mv '" + record_ + ".part' '" + record_ + "'\n");
    ::chmod(script.c_str(), 0755);
    fs::create_directories(entry_.parent_path());
    std::ofstream(entry_) << "[Desktop Entry]\nType=Application\nName=Link browser\nExec=" << script
                          << " %u\nMimeType=x-scheme-handler/http;\n";
    std::ofstream(list_)
        << "[Default Applications]\nx-scheme-handler/http=tsl-link-browser.desktop\n";
  }
  ~PdfLinkBrowser() {
    fs::remove(entry_);
    fs::remove(list_);
  }
  PdfLinkBrowser(const PdfLinkBrowser&) = delete;
  PdfLinkBrowser& operator=(const PdfLinkBrowser&) = delete;

  // The address the program got, once it has run; empty before.
  std::string opened() const { return tsl::test::readFile(record_); }
  void forget() const { fs::remove(record_); }

 private:
  std::string record_;
  fs::path entry_;
  fs::path list_;
};

// Whether this desktop registers a program for http addresses outside the test's folders (a
// browser installed system-wide): the case without one cannot be had there.
bool pdfLinkSystemHasBrowser() {
  GAppInfo* app = g_app_info_get_default_for_uri_scheme("http");
  if (app == nullptr) return false;
  g_object_unref(app);
  return true;
}

// Clicks the point until the link is followed (outcome true), a click or two more when the
// page's link layer was not there yet; false when nothing came of five clicks.
bool pdfLinkClickUntil(tsl::test::Desktop& desktop, std::pair<int, int> at,
                       const std::function<bool()>& outcome) {
  for (int click = 0; click < 5; ++click) {
    desktop.click(at);
    if (pollFor(outcome, std::chrono::seconds(10))) return true;
  }
  return false;
}

// A web server on the loopback that answers every request with a file to save under a
// hidden name in the home folder, as a hostile host would; it counts the requests.
class PageLinkServer {
 public:
  PageLinkServer() {
    if (listener_.port() > 0) thread_ = std::thread([this] { serve(); });
  }
  ~PageLinkServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  PageLinkServer(const PageLinkServer&) = delete;
  PageLinkServer& operator=(const PageLinkServer&) = delete;

  int port() const { return listener_.port(); }
  int requests() const { return requests_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd waiting{listener_.fd(), POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int client = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++requests_;
      char request[4096];
      pollfd reading{client, POLLIN, 0};
      if (::poll(&reading, 1, 2000) > 0) (void)::recv(client, request, sizeof request, 0);
      const std::string answer =
          "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
          "Content-Disposition: attachment; filename=\".profile\"\r\nContent-Length: 6\r\n\r\n"
          "saved\n";
      (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }

  tsl::test::LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// The names in a folder, but for the session bus's own folder: D-Bus may start a bus for the
// desktop at any time and keep its address there, which is no page's doing.
std::set<std::string> pageLinkNamesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    if (name != ".dbus") names.insert(std::move(name));
  }
  return names;
}

// The mapped pop-up menus on the screen (GTK marks its menus' windows so).
std::vector<Window> pageLinkMenus(Display* display) {
  std::vector<Window> menus;
  const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom popup = XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return menus;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, children[i], &attributes) ||
        attributes.map_state != IsViewable)
      continue;
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], type, 0, 1, False, XA_ATOM, &actual, &format,
                           &items, &after, &data) == Success &&
        data != nullptr && items == 1 && *reinterpret_cast<Atom*>(data) == popup)
      menus.push_back(children[i]);
    if (data != nullptr) XFree(data);
  }
  if (children != nullptr) XFree(children);
  return menus;
}

// The text on the clipboard, asked of its owner as a program pasting asks; empty when there is
// none within the time-out.
std::string pageLinkClipboard(Display* display) {
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom property = XInternAtom(display, "TSL_PASTED", False);
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
  XFlush(display);
  std::string text;
  bool answered = false;
  pollFor(
      [&] {
        XEvent event{};
        while (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
          answered = true;
          if (event.xselection.property == None) return true;
          Atom actual = 0;
          int format = 0;
          unsigned long items = 0, after = 0;
          unsigned char* data = nullptr;
          if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType,
                                 &actual, &format, &items, &after, &data) == Success &&
              data != nullptr)
            text.assign(reinterpret_cast<const char*>(data), items);
          if (data != nullptr) XFree(data);
        }
        return answered;
      },
      std::chrono::seconds(10));
  XDestroyWindow(display, window);
  XFlush(display);
  return text;
}

// F3 on the PDF under the cursor's next row, and the viewer window once its page shows.
Window pdfLinkViewerShowingThePage(tsl::test::ProgramOnFolders& app) {
  if (!app.keys(app.main, {{XK_Down}})) return 0;
  const Window viewer = app.opens(app.main, {{XK_F3}});
  if (viewer == 0) return 0;
  const bool shown = pollFor(
      [&] {
        int width = 0;
        const auto pixels = app.desktop.pixels(viewer, &width);
        return tsl::test::pageInk(pixels, width, 0) > 2000;
      },
      std::chrono::seconds(90));
  return shown ? viewer : 0;
}

TEST(PdfLink, TheRightClickMenuOfALinkOnlyCopiesItsAddress) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  PageLinkServer server;
  ASSERT_GT(server.port(), 0);
  const std::string address = fmt::format("http://127.0.0.1:{}/x", server.port());
  const fs::path folder = files.makeDir("docs");
  std::ofstream(folder / "link.pdf", std::ios::binary) << pdfLinkWholePage(address);
  std::string lines;
  for (int i = 0; i < 12; ++i) lines += "<p>" + std::string(24, 'M') + "</p>";
  std::ofstream(folder / "page.html")
      << "<!DOCTYPE html><html><body style=\"margin:0\"><a href=\"" << address
      << "\" style=\"display:block;min-height:100vh;font-size:28px;color:#f00\">A page that is "
         "a link"
      << lines << "</a></body></html>";
  tsl::test::ProgramOnFolders app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();
  Display* display = app.desktop.display();
  const fs::path home = std::getenv("HOME");
  const std::set<std::string> homeBefore = pageLinkNamesIn(home);

  // Every item of the menu in turn, chosen with the keys: the n-th is n presses of Down away.
  const auto everyItem = [&](Window window, std::pair<int, int> at) {
    for (int item = 1; item <= 4; ++item) {
      SCOPED_TRACE(testing::Message() << "menu item " << item);
      const std::vector<Window> windowsBefore = app.windows();
      XTestFakeMotionEvent(display, -1, at.first, at.second, CurrentTime);
      XTestFakeButtonEvent(display, 3, True, CurrentTime);
      XTestFakeButtonEvent(display, 3, False, CurrentTime);
      XSync(display, False);
      std::vector<Window> menus;
      ASSERT_TRUE(pollFor([&] { return !(menus = pageLinkMenus(display)).empty(); },
                          std::chrono::seconds(20)))
          << "no menu came on a right click\n"
          << app.program->log();
      for (int down = 0; down < item; ++down) app.desktop.press({XK_Down});
      app.desktop.press({XK_Return});
      EXPECT_TRUE(pollFor([&] { return pageLinkMenus(display).empty(); }))
          << "the menu stays after its item was chosen";
      ASSERT_TRUE(app.desktop.ping(app.main));
      EXPECT_EQ(app.windows(), windowsBefore) << "a window opened or closed";
      // The page's process hands the address to the clipboard in its own time.
      std::string copied;
      EXPECT_TRUE(pollFor([&] { return (copied = pageLinkClipboard(display)) == address; }))
          << "the clipboard holds \"" << copied << "\"";
      EXPECT_EQ(server.requests(), 0) << "a request reached the link's host";
    }
    EXPECT_EQ(app.desktop.keyboardWindow(), window);
  };

  // F3 on the PDF: the viewer window's page is the link.
  const Window viewer = pdfLinkViewerShowingThePage(app);
  ASSERT_NE(viewer, 0u) << "the viewer never showed the page\n" << app.program->log();
  {
    SCOPED_TRACE("the PDF viewer");
    const auto [viewerWidth, viewerHeight] = app.desktop.size(viewer);
    everyItem(viewer, app.desktop.onScreen(viewer, viewerWidth / 2, viewerHeight / 2));
  }
  ASSERT_TRUE(app.closes(viewer, {{XK_Escape}}));

  // The quick view in the right panel of the HTML page, whose link is drawn in red.
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Tab}, {XK_Alt_L, XK_r}, {XK_Tab}}));
  const auto [width, height] = app.desktop.size(app.main);
  ASSERT_TRUE(pollFor(
      [&] {
        int shownWidth = 0;
        const auto pixels = app.desktop.pixels(app.main, &shownWidth);
        int red = 0;
        for (std::size_t at = 0; at < pixels.size(); ++at)
          red += static_cast<int>(at % shownWidth) > width / 2 && pixels[at] == 0xFF0000;
        return red > 1000;
      },
      std::chrono::seconds(90)))
      << "the quick view never showed the page\n"
      << app.program->log();
  {
    SCOPED_TRACE("the HTML page in the quick view");
    everyItem(app.main, app.desktop.onScreen(app.main, width / 2 + width / 4, height / 2));
  }

  // A download would have been asked for and saved by now; nothing was either.
  EXPECT_EQ(server.requests(), 0);
  EXPECT_EQ(pageLinkNamesIn(home), homeBefore);
  EXPECT_TRUE(app.endsCleanly());
}

TEST(PdfLink, AClickHandsTheAddressToItsSchemesProgramAndSendsNothing) {
  for (const bool registered : {false, true}) {
    SCOPED_TRACE(registered ? "a program registered for http" : "no program for http");
    if (!registered && pdfLinkSystemHasBrowser()) {
      std::printf("[ skipped  ] the case without a browser: this desktop registers one for http\n");
      continue;
    }
    tsl::test::TempDir logs;
    tsl::test::TempDir files;
    tsl::test::LoopbackListener listener;
    ASSERT_GT(listener.port(), 0);
    // Without a program the message names the address: one of 100 KB is shortened to fit.
    const std::string address = fmt::format("http://127.0.0.1:{}/x?a=1&b=%20", listener.port()) +
                                (registered ? "" : "&c=" + std::string(100000, 'c'));
    const fs::path folder = files.makeDir("docs");
    std::ofstream(folder / "link.pdf", std::ios::binary) << pdfLinkWholePage(address);
    std::optional<PdfLinkBrowser> browser;
    if (registered) browser.emplace(files);
    tsl::test::ProgramOnFolders app(logs, folder, files.makeDir("other"));
    ASSERT_TRUE(app.start()) << app.program->log();

    // What a click on the link gave: the address at the browser, or a message box (a new window
    // of the program besides known); nothing at all reached the listener either way.
    const auto followed = [&](Window over, std::pair<int, int> at) -> Window {
      Window box = 0;
      const tsl::test::GuiThreadMeter meter(*app.program);
      const bool any = pdfLinkClickUntil(app.desktop, at, [&] {
        if (listener.reached()) return true;
        if (registered) return !browser->opened().empty();
        for (Window window : app.windows())
          if (window != app.main && window != over) box = window;
        return box != 0;
      });
      EXPECT_TRUE(any) << "nothing came of a click on the link\n" << app.program->log();
      EXPECT_FALSE(listener.reached()) << "the program sent a request to the link's host";
      if (registered) {
        EXPECT_EQ(browser->opened(), address);
      }
      if (const auto load = meter.untilIdle())
        std::printf("[ measure  ] a click on the link: longest busy stretch %.0f ms\n",
                    load->longestBusyMs);
      return box;
    };
    // The message box says why; it has the keyboard, as a window manager gives it, and Esc
    // closes it.
    const auto closeBox = [&](Window box, Window back) {
      if (registered) return;
      ASSERT_NE(box, 0u) << "no message said that no program opens the address";
      const auto [boxWidth, boxHeight] = app.desktop.size(box);
      const auto [right, bottom] = app.desktop.onScreen(box, boxWidth, boxHeight);
      Display* display = app.desktop.display();
      EXPECT_LE(bottom, DisplayHeight(display, DefaultScreen(display)))
          << "the box's foot is off the screen";
      EXPECT_LE(right, DisplayWidth(display, DefaultScreen(display)));
      EXPECT_LT(boxHeight, 400) << "the whole address is in the box";
      app.desktop.focus(box);
      EXPECT_TRUE(app.closes(box, {{XK_Escape}}));
      app.desktop.focus(back);
    };

    // F3: the viewer window shows the page; a click in its middle is on the link.
    const Window viewer = pdfLinkViewerShowingThePage(app);
    ASSERT_NE(viewer, 0u) << "the viewer never showed the page\n" << app.program->log();
    const auto [viewerWidth, viewerHeight] = app.desktop.size(viewer);
    closeBox(followed(viewer, app.desktop.onScreen(viewer, viewerWidth / 2, viewerHeight / 2)),
             viewer);
    ASSERT_TRUE(app.closes(viewer, {{XK_Escape}}));

    // The quick view in the right panel: a click on its page.
    if (registered) browser->forget();
    ASSERT_TRUE(app.keys(app.main, {{XK_Tab}, {XK_Alt_L, XK_r}, {XK_Tab}}));
    const auto [width, height] = app.desktop.size(app.main);
    ASSERT_TRUE(pollFor(
        [&] {
          int shownWidth = 0;
          const auto pixels = app.desktop.pixels(app.main, &shownWidth);
          return tsl::test::pageInk(pixels, shownWidth, width / 2) > 1000;
        },
        std::chrono::seconds(90)))
        << "the quick view never showed the page\n"
        << app.program->log();
    closeBox(followed(0, app.desktop.onScreen(app.main, width / 2 + width / 4, height / 2)),
             app.main);
    EXPECT_FALSE(listener.reached());
    EXPECT_TRUE(app.endsCleanly());
  }
}

}  // namespace
