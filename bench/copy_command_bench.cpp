// The copy command as a user runs it, against cp -a, side by side in one run: the real main
// window (under an X server: run it with xvfb-run), the left panel on the item to copy, the
// right panel on an empty destination, then the copy command with its dialog accepted as it
// opens, the progress dialog shown and the job run to its end (result shown, panels refreshed).
// cp -a copies the same item into the same kind of empty destination; the two alternate, and
// every copy starts after a sync.
//
//   copy_command_bench FIXTURE [ROUNDS]
//
// FIXTURE is copy_job_bench's fixture folder (copy_job_bench --make-fixture): "small" holds
// 10,000 small files in 100 folders, "big/big.bin" is one 1 GiB file. Each round copies both,
// through the command and with cp -a. The figures are medians: the time from the command to
// its end, and the processor time of the whole program over it (window and job threads) next
// to cp's. Exit status 0 when every copy matched cp's (checked once with diff -r).
//
// The program runs in a home folder of its own, so no session of the user is read or written.
#include "app/main_frame.h"
#include "core/operation_state.h"
#include "core/text.h"
#include "ops/copy_dialog.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "platform/delete.h"
#include "ui/confirm_dialog.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/uilocale.h>

#include "bench_tools.h"

#include <fmt/format.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using bench::median;
using bench::processorSeconds;
using bench::runProgram;

using Clock = std::chrono::steady_clock;

struct Case {
  const char* label;
  std::string parent;  // the folder the left panel shows
  std::string name;    // the item copied
  std::vector<double> commandTimes{}, commandProcessor{}, cpTimes{}, cpProcessor{};
};

void freshDirectory(const std::string& path) {
  tsl::deleteTree(path);
  std::filesystem::create_directories(path);
  ::sync();
}

// Runs the event loop until condition holds; false after the time-out.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::seconds timeout = std::chrono::seconds(600)) {
  const auto deadline = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    // As the program's own loop runs: idle time is handed out by the toolkit, not here.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->DispatchTimeout(20);
    wxTheApp->ProcessPendingEvents();
  }
  return true;
}

class BenchApp : public wxApp {
 public:
  bool OnInit() override {
    if (argc < 2) {
      std::fprintf(stderr, "usage: copy_command_bench FIXTURE [ROUNDS]\n");
      return false;
    }
    fixture_ = tsl::toFileName(argv[1]);
    if (argc >= 3) rounds_ = std::max(1, std::atoi(argv[2].utf8_str()));
    wxUILocale::UseDefault();
    {
      // As the program starts it: the window's watchers need an event loop to attach to.
      wxGUIEventLoop startupLoop;
      wxEventLoopActivator activate(&startupLoop);
      frame_ = new tsl::MainFrame;
    }
    frame_->Show();
    CallAfter([this] {
      status_ = run();
      frame_->Close(true);
    });
    return true;
  }
  int OnExit() override { return status_; }

 private:
  // Accepts the copy dialog as soon as it is modal, and answers any message box with its first
  // button (a copy that needs one is counted as a failure).
  void watchDialogs() {
    watcher_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      for (wxWindow* window : wxTopLevelWindows) {
        if (auto* dialog = dynamic_cast<tsl::CopyDialog*>(window); dialog && dialog->IsModal()) {
          wxWindow* ok = dialog->FindWindow(wxID_OK);
          wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
          press.SetEventObject(ok ? ok : dialog);
          dialog->GetEventHandler()->ProcessEvent(press);
        } else if (auto* box = dynamic_cast<tsl::ConfirmDialog*>(window); box && box->IsModal()) {
          ++messages_;
          box->EndModal(0);
        }
      }
    });
    watcher_.Start(2);
  }

  bool showItem(tsl::Panel* panel, const std::string& directory, const std::string& cursor) {
    panel->navigateTo(tsl::fromFileName(directory), tsl::fromFileName(cursor));
    return waitFor([&] { return !panel->isLoading(); }, std::chrono::seconds(60));
  }

  bool copyByCommand(Case& item, const std::string& out) {
    tsl::Panel* left = frame_->panels()->panelAt(0);
    tsl::Panel* right = frame_->panels()->panelAt(1);
    freshDirectory(out);
    if (!showItem(left, item.parent, item.name) || !showItem(right, out, {})) return false;
    left->SetFocus();
    const int messagesBefore = messages_;
    const double processorBefore = processorSeconds(false);
    const auto start = Clock::now();
    frame_->fileCommands().copyOrMove(left, right, false);
    const bool ended = waitFor([] { return !tsl::operationRunning(); });
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    item.commandTimes.push_back(took);
    item.commandProcessor.push_back(processorSeconds(false) - processorBefore);
    return ended && messages_ == messagesBefore;
  }

  bool copyByCp(Case& item, const std::string& out) {
    freshDirectory(out);
    const double processorBefore = processorSeconds(true);
    const auto start = Clock::now();
    const bool ok = runProgram({"cp", "-a", item.parent + "/" + item.name, out + "/"}) == 0;
    item.cpTimes.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    item.cpProcessor.push_back(processorSeconds(true) - processorBefore);
    return ok;
  }

  int run() {
    if (!waitFor([&] { return frame_->panels() && frame_->panels()->panelCount() >= 2; },
                 std::chrono::seconds(60))) {
      std::fprintf(stderr, "the main window shows no two panels\n");
      return 2;
    }
    watchDialogs();
    const std::string outCommand = fixture_ + "/out-command";
    const std::string outCp = fixture_ + "/out-cp";
    std::vector<Case> cases = {{"10,000 small files", fixture_, "small"},
                               {"one 1 GiB file", fixture_ + "/big", "big.bin"}};
    int status = 0;
    for (Case& item : cases) {
      // The same tree on both sides before any time counts.
      if (!copyByCommand(item, outCommand) || !copyByCp(item, outCp) ||
          runProgram({"diff", "-r", "--no-dereference", outCp, outCommand}) != 0) {
        std::fprintf(stderr, "%s: the command's copy differs from cp -a's\n", item.label);
        status = 1;
      }
      item.commandTimes.clear();
      item.commandProcessor.clear();
      item.cpTimes.clear();
      item.cpProcessor.clear();
    }
    for (int round = 0; round < rounds_; ++round) {
      for (Case& item : cases) {
        // Alternating which side goes first, so neither always follows the other's writes.
        const bool ok = round % 2 ? copyByCp(item, outCp) && copyByCommand(item, outCommand)
                                  : copyByCommand(item, outCommand) && copyByCp(item, outCp);
        if (!ok) status = 1;
      }
    }
    tsl::deleteTree(outCommand);
    tsl::deleteTree(outCp);

    double load[3] = {};
    ::getloadavg(load, 3);
    std::printf("%d rounds; load average at the end %.2f %.2f %.2f\n", rounds_, load[0], load[1],
                load[2]);
    for (const Case& item : cases) {
      const double command = median(item.commandTimes), cp = median(item.cpTimes);
      const double commandCpu = median(item.commandProcessor), cpCpu = median(item.cpProcessor);
      std::printf("%s\n", item.label);
      std::printf("  copy command  median %8.1f ms   processor %8.1f ms\n", command * 1000,
                  commandCpu * 1000);
      std::printf("  cp -a         median %8.1f ms   processor %8.1f ms\n", cp * 1000,
                  cpCpu * 1000);
      std::printf("  ratio         time %.2f          processor %.2f\n", cp > 0 ? command / cp : 0,
                  cpCpu > 0 ? commandCpu / cpCpu : 0);
    }
    // The program's peak over the whole run (window, panels and jobs together). The
    // children's peak cannot stand beside it: a child started by posix_spawn shares the
    // program's memory until it runs cp, so the kernel counts the program's pages for it.
    // bench/compare-copy-command.sh measures cp -a's own peak with /usr/bin/time.
    struct rusage self {};
    ::getrusage(RUSAGE_SELF, &self);
    std::printf("peak memory   program %.1f MB\n", static_cast<double>(self.ru_maxrss) / 1024);
    return status;
  }

  std::string fixture_;
  int rounds_ = 5;
  int status_ = 0;
  int messages_ = 0;
  tsl::MainFrame* frame_ = nullptr;
  wxTimer watcher_;
};

}  // namespace

int main(int argc, char** argv) {
  // A home of its own: the window reads and writes its session there, not the user's.
  std::string home = "/tmp/tsl-copy-command-home-XXXXXX";
  if (!::mkdtemp(home.data())) return 2;
  ::setenv("HOME", home.c_str(), 1);
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const std::string dir = home + "/" + variable;
    ::mkdir(dir.c_str(), 0700);
    ::setenv(variable, dir.c_str(), 1);
  }
  ::setenv("GDK_BACKEND", "x11", 0);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  wxApp::SetInstance(new BenchApp);
  const int status = wxEntry(argc, argv);
  tsl::deleteTree(home);
  return status;
}
