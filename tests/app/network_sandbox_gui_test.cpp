// The drive list of the real main window against the network sandbox's Samba and Avahi
// (tests/support/net-sandbox): the computer is found while the scan runs, its shares list, the
// protected share signs in through the program's dialog, files copy in and out with F5 and F6,
// a server that goes away is reported, hostile announcements stay out of addresses, and the
// password is found nowhere afterwards. Every case runs in a network namespace of its own.
#include "app/command_fixture.h"
#include "core/operation_state.h"
#include "core/text.h"
#include "model/drive_list_model.h"
#include "ops/copy_dialog.h"
#include "ops/operation_log_window.h"
#include "platform/network_names.h"
#include "platform/smb_client.h"
#include "support/key_script.h"
#include "support/net_sandbox.h"
#include "support/temp_dir.h"
#include "support/test_env.h"
#include "ui/path_input.h"
#include "ui/sign_in_dialog.h"

#include <gio/gio.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace tsl {
namespace {

using namespace std::chrono_literals;

bool gvfsHasSmb() {
  const gchar* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
  for (; schemes && *schemes; ++schemes)
    if (std::string(*schemes) == "smb") return true;
  return false;
}

// Skips (inside the sandbox) when something the case needs is missing, saying what.
#define TSL_NEED_SANDBOX_SERVER(box, gvfs)                   \
  do {                                                       \
    TSL_NEED_NET_DAEMON((box).smbdProblem, "smbd");          \
    TSL_NEED_NET_DAEMON((box).avahiProblem, "avahi-daemon"); \
    std::string why_;                                        \
    if (!smbClientAvailable(&why_))                          \
      why_ = "libsmbclient cannot be loaded: " + why_;       \
    else if ((gvfs) && !gvfsHasSmb())                        \
      why_ = "GIO has no smb:// support (gvfs-backends)";    \
    else                                                     \
      why_.clear();                                          \
    if (!why_.empty()) {                                     \
      test::noteNetSandboxSkip(why_);                        \
      GTEST_SKIP() << why_;                                  \
    }                                                        \
  } while (0)

// Plain reads: a process's files can vanish half-way, which a stream would throw for.
std::string fileText(const fs::path& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

std::string ownNetNamespace() {
  std::error_code error;
  return fs::read_symlink("/proc/self/ns/net", error).string();
}

// The processes of this network namespace that run smbd: all were started by the sandbox or
// by the case, so ending them by their ids ends nothing else.
std::vector<pid_t> sandboxSmbdProcesses() {
  std::vector<pid_t> pids;
  const std::string own = ownNetNamespace();
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    if (fs::read_symlink(entry.path() / "ns" / "net", ignored).string() != own) continue;
    if (fs::read_symlink(entry.path() / "exe", ignored).filename() != "smbd") continue;
    pids.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return pids;
}

void signalSmbd(int signal) {
  for (const pid_t pid : sandboxSmbdProcesses()) ::kill(pid, signal);
}

bool smbPortAnswers() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(445);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// A process started for the length of one case, ended by its id.
class CaseChild {
 public:
  explicit CaseChild(std::vector<std::string> args, bool ownSession = false) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownSession) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    if (::posix_spawnp(&pid_, argv[0], nullptr, &attributes, argv.data(), environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
  }
  ~CaseChild() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  CaseChild(const CaseChild&) = delete;
  CaseChild& operator=(const CaseChild&) = delete;
  bool started() const { return pid_ > 0; }
  // Still running (a publisher that refused its name has ended).
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }

 private:
  pid_t pid_ = -1;
};

// Watches every process's arguments while it runs: a secret put on a command line (a helper
// started with the password as an argument) is caught even when the helper lives briefly.
class CommandLineWatch {
 public:
  explicit CommandLineWatch(std::vector<std::string> secrets) : secrets_(std::move(secrets)) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { scan(); });
    timer_.Start(20);
  }
  void scan() {
    ++scans_;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string line = fileText(entry.path() / "cmdline");
      for (const std::string& secret : secrets_) {
        if (line.find(secret) == std::string::npos) continue;
        std::replace(line.begin(), line.end(), '\0', ' ');
        hits.insert(name + ": " + line);
      }
      ++processes;
    }
  }
  int scans() const { return scans_; }
  std::set<std::string> hits;
  long processes = 0;

 private:
  std::vector<std::string> secrets_;
  int scans_ = 0;
  wxTimer timer_;
};

bool copyDialogUp() {
  auto* dialog = test::focusedModal<CopyDialog>();
  return dialog && wxWindow::FindFocus() == dialog->pathField();
}

class NetworkSandboxProgram : public CommandTest {
 protected:
  void TearDown() override {
    closeLog();
    CommandTest::TearDown();
  }

  DriveListModel* drives(int index = 0) { return panels().panelAt(index)->drives().model(); }
  wxString cursorKey(int index = 0) {
    Panel* panel = panels().panelAt(index);
    const int cursor = panel->listingView()->cursorIndex();
    return drives(index) && cursor >= 0 ? drives(index)->rowKey(static_cast<size_t>(cursor))
                                        : wxString();
  }
  wxString serverPath() const { return fromUtf8(smbServerPath(box.host)); }

  // Alt+D in the left panel, then waits until the sandbox's computer is listed. Whether it came
  // while the scan still ran is handed back.
  bool showDrivesAndFindTheServer() {
    activateLeft();
    test::typeKey('D', wxMOD_ALT);
    bool whileScanning = false;
    const bool found = test::waitFor(
        [&] {
          DriveListModel* list = drives();
          if (!list || list->hostMode() || list->findRow(serverPath()) < 0) return false;
          whileScanning = list->scanningNetwork;
          return true;
        },
        20s);
    EXPECT_TRUE(found) << "the sandbox's computer never turned up; status: "
                       << left()->chrome().statusText();
    return found && whileScanning;
  }

  // The cursor onto the row with key, with real keys from the first row.
  void cursorToKey(const wxString& key) {
    activateLeft();
    const int row = drives()->findRow(key);
    ASSERT_GE(row, 0) << key;
    test::typeKey(WXK_HOME);
    for (int i = 0; i < row; ++i) test::typeKey(WXK_DOWN);
    ASSERT_TRUE(test::waitFor([&] { return cursorKey() == key; })) << key;
  }

  // Enter on the sandbox's computer: its share list comes up.
  void enterTheServer() {
    cursorToKey(serverPath());
    test::typeKey(WXK_RETURN);
    ASSERT_TRUE(drives() && drives()->hostMode());
  }

  bool idle() {
    if (OperationState::runningCount.load() != 0) return false;
    for (int i = 0; i < panels().panelCount(); ++i) {
      if (panels().panelAt(i)->jobs().busy()) return false;
    }
    return true;
  }

  // F5 or F6 of the entry named name in panel from, answering the copy dialog with Enter.
  void copyWith(int key, int from, const wxString& name) {
    activate(from);
    Panel* panel = panels().panelAt(from);
    ASSERT_TRUE(test::waitFor([&] { return panel->rowOfName(name) >= 0; })) << name;
    panel->listingView()->setCursorIndex(panel->rowOfName(name));
    test::KeyScript script({{copyDialogUp, [] { test::pressKey(WXK_RETURN); }}}, 60s);
    test::typeKey(key);
    ASSERT_TRUE(test::waitFor([&] { return script.done(); }, 60s));
    ASSERT_TRUE(test::waitFor([&] { return idle(); }, 60s));
    logs += logText();
    closeLog();
  }

  wxString logText() {
    OperationLogWindow* window = frame->windows().find<OperationLogWindow>();
    return window && window->textView() ? window->textView()->GetText() : wxString();
  }
  void closeLog() {
    if (frame && frame->windows().find<OperationLogWindow>()) {
      frame->windows().find<OperationLogWindow>()->Close(true);
      test::waitFor([&] { return frame->windows().find<OperationLogWindow>() == nullptr; });
    }
  }

  test::NetSandbox box = test::netSandbox();
  wxString logs;
};

// The sign-in dialog is up, waiting for the user in the given field.
std::function<bool()> signInWaitsIn(wxTextCtrl* (SignInDialog::*field)() const) {
  return [field] {
    auto* dialog = test::focusedModal<SignInDialog>();
    return dialog && !dialog->checking() && wxWindow::FindFocus() == (dialog->*field)();
  };
}

TEST_F(NetworkSandboxProgram, FindsTheServerSignsInToItsShareAndCopiesBothWaysLeavingNoPassword) {
  if (test::rerunInNetSandbox()) return;
  TSL_NEED_SANDBOX_SERVER(box, true);
  const std::string wrongPassword = "Wrong-Kestrel-4411";
  const fs::path local = fs::path(test::testHome()) / "local";
  fs::create_directories(local);
  std::ofstream(local / "outgoing.txt") << "made on this machine\n";
  open();
  ASSERT_TRUE(test::showDirectory(*right(), fromFileName(local.string())));
  CommandLineWatch commandLines({box.password, wrongPassword});

  EXPECT_TRUE(showDrivesAndFindTheServer()) << "found only after the scan had ended";
  EXPECT_TRUE(left()->chrome().statusText().Contains("looking for computers") ||
              !drives()->scanningNetwork)
      << left()->chrome().statusText();
  ASSERT_NO_FATAL_FAILURE(enterTheServer());
  ASSERT_TRUE(
      test::waitFor([&] { return drives()->shareState() != DriveListModel::kSharesAsking; }, 30s));
  ASSERT_EQ(drives()->shareState(), DriveListModel::kSharesListed) << drives()->shareMessage();
  const wxString privatePath = fromUtf8(smbSharePath(box.host, box.userShare));
  EXPECT_GE(drives()->findRow(privatePath), 0);
  EXPECT_GE(drives()->findRow(fromUtf8(smbSharePath(box.host, box.guestShare))), 0);
  EXPECT_EQ(left()->chrome().statusText(), "2 shares");

  // Enter on the protected share: the program's own dialog asks; a wrong password is refused
  // with the server's reason and asked again; the right one opens the share.
  ASSERT_NO_FATAL_FAILURE(cursorToKey(privatePath));
  wxString refusal;
  wxString reasonBefore;
  {
    test::KeyScript script(
        {{signInWaitsIn(&SignInDialog::userField),
          [&] {
            reasonBefore = test::focusedModal<SignInDialog>()->messageLine()->GetLabel();
            test::typeText(box.user.c_str());
            test::pressKey(WXK_TAB);
            test::pressKey(WXK_TAB);
          }},
         {signInWaitsIn(&SignInDialog::passwordField),
          [&] {
            test::typeText(wrongPassword.c_str());
            test::pressKey(WXK_RETURN);
          }},
         {[&] {
            // Back in the password field, emptied, with the refusal on show.
            auto* dialog = test::focusedModal<SignInDialog>();
            return dialog && !dialog->checking() &&
                   wxWindow::FindFocus() == dialog->passwordField() &&
                   dialog->passwordField()->GetValue().empty() &&
                   dialog->messageLine()->GetLabel() != reasonBefore;
          },
          [&] {
            refusal = test::focusedModal<SignInDialog>()->messageLine()->GetLabel();
            test::typeText(box.password.c_str());
            test::pressKey(WXK_RETURN);
          }}},
        60s);
    test::typeKey(WXK_RETURN);
    ASSERT_TRUE(test::waitFor([&] { return script.done(); }, 60s));
    MessageCatcher messages;
    ASSERT_TRUE(test::waitFor(
        [&] { return left()->sourceKind() == SourceKind::Local && !left()->isLoading(); }, 60s))
        << left()->chrome().statusText() << " / " << messages.text;
  }
  EXPECT_FALSE(refusal.empty());
  EXPECT_NE(refusal, "Signing in…");
  EXPECT_GE(left()->rowOfName("notes.txt"), 0) << left()->modelPath();
  const fs::path serverSide(box.userDir);

  // F5 from the local panel into the share; F6 from the share out to the local panel.
  ASSERT_NO_FATAL_FAILURE(copyWith(WXK_F5, 1, "outgoing.txt"));
  EXPECT_EQ(fileText(serverSide / "outgoing.txt"), "made on this machine\n");
  ASSERT_NO_FATAL_FAILURE(copyWith(WXK_F6, 0, "notes.txt"));
  EXPECT_EQ(fileText(local / "notes.txt"), "private notes\n");
  EXPECT_FALSE(fs::exists(serverSide / "notes.txt"));
  EXPECT_TRUE(fs::exists(local / "outgoing.txt"));

  close();
  commandLines.scan();
  // The password is nowhere: not in any process's arguments while signing in and mounting, not
  // in the operation logs, not in the session file or anything else the program wrote, not in
  // a file name.
  EXPECT_GT(commandLines.scans(), 10);
  EXPECT_TRUE(commandLines.hits.empty()) << *commandLines.hits.begin();
  for (const std::string& secret : {box.password, wrongPassword}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(toUtf8(logs).find(secret), std::string::npos);
    // The operation log opens only when it has something to say; what it said is checked.
    const std::string session = fileText(sessionFile());
    EXPECT_FALSE(session.empty());
    EXPECT_EQ(session.find(secret), std::string::npos);
    for (const fs::path& root : {fs::path(test::testHome()), fs::path(box.folder)}) {
      std::error_code error;
      for (auto it = fs::recursive_directory_iterator(
               root, fs::directory_options::skip_permission_denied, error);
           it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        EXPECT_EQ(it->path().string().find(secret), std::string::npos) << it->path();
        // The program's own files; the server's password database is the server's business.
        if (root == fs::path(test::testHome()) && it->is_regular_file(error)) {
          EXPECT_EQ(fileText(it->path()).find(secret), std::string::npos) << it->path();
        }
      }
    }
  }
}

// Esc ends the network scan at once; Esc in the sign-in dialog while the server sits on the
// password check closes it at once too, and the share is reported as not opened.
TEST_F(NetworkSandboxProgram, EscStopsTheScanAndAPasswordCheckThatHangs) {
  if (test::rerunInNetSandbox()) return;
  TSL_NEED_SANDBOX_SERVER(box, true);
  open();
  activateLeft();
  test::typeKey('D', wxMOD_ALT);
  ASSERT_TRUE(test::waitFor([&] { return drives() && drives()->scanningNetwork; }));
  ASSERT_TRUE(left()->chrome().statusText().Contains("looking for computers"))
      << left()->chrome().statusText();
  test::typeKey(WXK_ESCAPE);
  EXPECT_FALSE(drives()->scanningNetwork);
  EXPECT_FALSE(left()->chrome().statusText().Contains("looking for computers"))
      << left()->chrome().statusText();

  // A fresh drive list looks again.
  test::typeKey('R', wxMOD_CONTROL);
  showDrivesAndFindTheServer();
  ASSERT_NO_FATAL_FAILURE(enterTheServer());
  ASSERT_TRUE(
      test::waitFor([&] { return drives()->shareState() == DriveListModel::kSharesListed; }, 30s))
      << drives()->shareMessage();
  ASSERT_NO_FATAL_FAILURE(cursorToKey(fromUtf8(smbSharePath(box.host, box.userShare))));

  std::chrono::steady_clock::time_point escAt;
  std::chrono::steady_clock::duration closedAfter{};
  wxString message;
  {
    test::KeyScript script({{signInWaitsIn(&SignInDialog::userField),
                             [&] {
                               // The server stops answering: the check that follows hangs.
                               signalSmbd(SIGSTOP);
                               test::typeText(box.user.c_str());
                               test::pressKey(WXK_TAB);
                               test::pressKey(WXK_TAB);
                               test::typeText(box.password.c_str());
                               test::pressKey(WXK_RETURN);
                             }},
                            {[&] {
                               auto* dialog = test::focusedModal<SignInDialog>();
                               return dialog && dialog->checking();
                             },
                             [&] {
                               escAt = std::chrono::steady_clock::now();
                               test::pressKey(WXK_ESCAPE);
                             }},
                            {[&] {
                               for (wxWindow* window : wxTopLevelWindows)
                                 if (auto* dialog = dynamic_cast<SignInDialog*>(window);
                                     dialog && dialog->IsModal())
                                   return false;
                               return true;
                             },
                             [&] {
                               closedAfter = std::chrono::steady_clock::now() - escAt;
                               // The server wakes up, so that GVfs hears of the cancel without waiting it out.
                               signalSmbd(SIGCONT);
                             }},
                            {[&] { return test::focusedModal<ConfirmDialog>() != nullptr; },
                             [&] {
                               message = test::labelText(test::focusedModal<ConfirmDialog>());
                               test::pressKey(WXK_RETURN);
                             }}},
                           60s);
    test::typeKey(WXK_RETURN);
    ASSERT_TRUE(test::waitFor([&] { return script.done(); }, 60s));
  }
  signalSmbd(SIGCONT);
  // Well inside the server's own time-out, which the dialog did not wait for.
  EXPECT_LT(closedAfter, 5s);
  EXPECT_TRUE(message.Contains("Could not open " + box.userShare)) << message;
  EXPECT_TRUE(message.Contains("Not signed in")) << message;
  ASSERT_TRUE(test::waitFor([&] { return test::focusedModal<ConfirmDialog>() == nullptr; }));
  EXPECT_TRUE(drives() && drives()->hostMode());
}

// The server goes away while its shares are listed, and between listing them and opening one:
// each time the panel says so and the window never waits for it.
TEST_F(NetworkSandboxProgram, AServerThatGoesAwayIsReportedAndHangsNothing) {
  if (test::rerunInNetSandbox()) return;
  TSL_NEED_SANDBOX_SERVER(box, true);
  ASSERT_FALSE(sandboxSmbdProcesses().empty());
  open();
  showDrivesAndFindTheServer();

  // Mid-listing: the server takes the connection and never answers, then dies.
  signalSmbd(SIGSTOP);
  ASSERT_NO_FATAL_FAILURE(enterTheServer());
  ASSERT_TRUE(left()->drives().isListingShares());
  EXPECT_EQ(drives()->shareState(), DriveListModel::kSharesAsking);
  // The window keeps taking keys meanwhile.
  test::typeKey(WXK_TAB);
  EXPECT_TRUE(test::waitFor([&] { return focusedIndex() == 1; }));
  test::typeKey(WXK_TAB);
  EXPECT_TRUE(test::waitFor([&] { return focusedIndex() == 0; }));
  EXPECT_EQ(drives()->shareState(), DriveListModel::kSharesAsking);
  signalSmbd(SIGKILL);
  ASSERT_TRUE(test::waitFor([&] { return sandboxSmbdProcesses().empty(); }));
  ASSERT_TRUE(
      test::waitFor([&] { return drives()->shareState() != DriveListModel::kSharesAsking; }, 30s));
  EXPECT_EQ(drives()->shareState(), DriveListModel::kSharesFailed);
  EXPECT_FALSE(drives()->shareMessage().empty());
  EXPECT_EQ(left()->chrome().statusText(), drives()->shareMessage());

  // The server comes back: the shares list again.
  CaseChild smbd({"smbd", "-s", box.folder + "/smb.conf", "--foreground", "--no-process-group"},
                 true);
  ASSERT_TRUE(smbd.started());
  ASSERT_TRUE(test::waitFor(smbPortAnswers, 30s)) << "smbd did not start again";
  test::typeKey('R', wxMOD_CONTROL);
  ASSERT_TRUE(
      test::waitFor([&] { return drives()->shareState() == DriveListModel::kSharesListed; }, 30s))
      << drives()->shareMessage();

  // Between steps: listed, then gone before the share is opened.
  signalSmbd(SIGKILL);
  ASSERT_TRUE(test::waitFor([&] { return !smbPortAnswers(); }));
  ASSERT_NO_FATAL_FAILURE(cursorToKey(fromUtf8(smbSharePath(box.host, box.guestShare))));
  wxString message;
  {
    test::KeyScript script({{[] { return test::focusedModal<ConfirmDialog>() != nullptr; },
                             [&] {
                               message = test::labelText(test::focusedModal<ConfirmDialog>());
                               test::pressKey(WXK_RETURN);
                             }}},
                           60s);
    test::typeKey(WXK_RETURN);
    ASSERT_TRUE(test::waitFor([&] { return script.done(); }, 60s));
  }
  EXPECT_TRUE(message.Contains("Could not open " + box.guestShare)) << message;
  EXPECT_TRUE(drives() && drives()->hostMode());
}

// Names announced through Avahi as any machine on the link could: a host name with "/", a
// service name with a control character, a service called "..", names of the longest length
// DNS allows and one of 10,000 characters. None becomes part of an address.
TEST_F(NetworkSandboxProgram, HostileAnnouncementsReachTheDriveListChecked) {
  if (test::rerunInNetSandbox()) return;
  TSL_NEED_SANDBOX_SERVER(box, false);
  const std::string longLabel(63, 'h');
  CaseChild evilAddress({"avahi-publish", "-a", "-R", "ev/il.local", "127.0.0.1"});
  CaseChild evil({"avahi-publish", "-s", "-H", "ev/il.local", "Slash Host", "_smb._tcp", "445"});
  CaseChild bell({"avahi-publish", "-s", "-H", box.host, "Bell\aName", "_smb._tcp", "445"});
  CaseChild dotsAddress({"avahi-publish", "-a", "-R", "dotdot.local", "127.0.0.1"});
  CaseChild dots({"avahi-publish", "-s", "-H", "dotdot.local", "..", "_smb._tcp", "445"});
  CaseChild longAddress({"avahi-publish", "-a", "-R", longLabel + ".local", "127.0.0.1"});
  CaseChild longest({"avahi-publish", "-s", "-H", longLabel + ".local", std::string(63, 'm'),
                     "_smb._tcp", "445"});
  CaseChild huge(
      {"avahi-publish", "-s", "-H", box.host, std::string(10000, 'n'), "_smb._tcp", "445"});
  open();
  activateLeft();
  test::typeKey('D', wxMOD_ALT);
  ASSERT_TRUE(test::waitFor([&] { return drives() && drives()->networkScanStarted; }));
  ASSERT_TRUE(test::waitFor([&] { return !drives()->scanningNetwork; }, 30s));
  // Avahi itself refuses a service name longer than a DNS label.
  EXPECT_FALSE(huge.running());

  std::map<std::string, std::string> shown;  // server path → shown name
  for (const NetworkHost& host : drives()->hosts())
    shown[toUtf8(host.serverPath)] = toUtf8(host.name);
  const std::map<std::string, std::string> expectedNames = {
      {"smb://dotdot.local", ".."},
      {"smb://" + longLabel + ".local", std::string(63, 'm')},
  };
  for (const auto& [server, name] : expectedNames) {
    ASSERT_TRUE(shown.count(server)) << server;
    EXPECT_EQ(shown[server], name);
  }
  ASSERT_TRUE(shown.count(toUtf8(serverPath())));
  for (const auto& [server, name] : shown) {
    SCOPED_TRACE(server);
    std::string host;
    std::string share;
    ASSERT_TRUE(splitSmbPath(server, host, share));
    EXPECT_TRUE(share.empty());
    EXPECT_EQ(server, "smb://" + host);
    EXPECT_TRUE(isSafeServiceName(name));
    EXPECT_EQ(name.find('\a'), std::string::npos);
    EXPECT_EQ(host.find("ev"), std::string::npos);
  }
  EXPECT_EQ(shown.size(), 3u);

  // Entering the computer shown as ".." lists the shares of its host, not a parent of anything.
  ASSERT_NO_FATAL_FAILURE(cursorToKey("smb://dotdot.local"));
  test::typeKey(WXK_RETURN);
  ASSERT_TRUE(drives() && drives()->hostMode());
  EXPECT_EQ(drives()->host().serverPath, "smb://dotdot.local");
  EXPECT_EQ(left()->chrome().headerText(), "smb://dotdot.local");
}

}  // namespace
}  // namespace tsl
