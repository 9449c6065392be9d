// A command-line driver that deletes the way the delete command does, for hyperfine to time
// next to rm -rf and gio trash (bench/compare-delete-command.sh, bench/compare-trash.sh).
//
//   delete_command_bench --make-tree DIR     100 directories of 100 small files at DIR
//   delete_command_bench --make-files DIR    10,000 small files directly in DIR
//   delete_command_bench --delete DIR        DIR deleted permanently
//   delete_command_bench --trash DIR         every entry of DIR moved to the Trash, one
//                                            marked item each
//   delete_command_bench --compare DIR N     N rounds of rm -rf and of the command on fresh
//                                            copies of DIR, timed here; prints the medians
//
// As the command runs it: the confirmation's count walks the directories first (its walk is
// handed to the job, so the job does not walk again), then the delete job runs with an
// operation log and a permission fixer, and its progress and result reach an owner through
// the event queue, where a progress dialog would take them. The exit status is 0 when the job
// reports every item done and nothing failed.
#include "core/operation_log.h"
#include "core/permission_fixer.h"
#include "core/text.h"
#include "jobs/delete_job.h"
#include "jobs/measure_job.h"

#include "bench_tools.h"

#include <fmt/format.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/event.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using bench::median;
using bench::runProgram;

constexpr int kDirectories = 100;
constexpr int kFilesPerDirectory = 100;

void writeSmallFile(const std::string& path, std::size_t size) {
  const std::string content(size, 'x');
  bench::writeFileOrExit(path, content.data(), content.size(), 2);
}

void makeTree(const std::string& root) {
  bench::writeSmallTree(root, kDirectories, kFilesPerDirectory, 2);
}

void makeFiles(const std::string& root) {
  std::filesystem::create_directories(root);
  for (int f = 0; f < kDirectories * kFilesPerDirectory; ++f)
    writeSmallFile(fmt::format("{}/file{:05}.txt", root, f), static_cast<std::size_t>(f % 4096));
}

// Runs the GUI-thread side of the jobs, the queued deliveries, until done holds: asleep in
// the event loop between deliveries, as the program's own loop is.
template <typename Done>
void serveUntil(const Done& done) {
  std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
  wxEventLoopActivator active(loop.get());
  while (!done()) {
    wxTheApp->ProcessPendingEvents();
    if (!done()) loop->DispatchTimeout(100);
  }
}

struct Delivered {
  int progressReports = 0;
  bool finished = false;
  tsl::DeleteJob::Result result;
};

using Clock = std::chrono::steady_clock;

// Where the time of one delete went: the confirmation's count, then the job.
struct Phases {
  double count = 0;
  double job = 0;
};

int runDelete(std::vector<tsl::DeleteJob::Target> targets, bool toTrash, Phases* phases = nullptr) {
  const auto start = Clock::now();
  wxEvtHandler owner;
  std::vector<wxString> directories;
  for (const tsl::DeleteJob::Target& t : targets)
    if (t.isDirectory) directories.push_back(t.path);

  // The confirmation's count, whose walks travel to the job: it keeps them as the command
  // does under the default workload preference.
  if (!directories.empty() && !toTrash) {
    std::map<wxString, std::shared_ptr<tsl::WalkRecords>> walks;
    bool counted = false;
    tsl::MeasureJob::Callbacks callbacks;
    callbacks.onMeasured = [&walks](std::vector<tsl::MeasureJob::Measured> batch) {
      for (tsl::MeasureJob::Measured& m : batch)
        if (m.complete && m.records) walks[m.path] = std::move(m.records);
    };
    callbacks.onDone = [&counted](bool) { counted = true; };
    auto measure = tsl::MeasureJob::start(&owner, {directories, false, true}, std::move(callbacks));
    serveUntil([&] { return counted; });
    for (tsl::DeleteJob::Target& t : targets)
      if (auto found = walks.find(t.path); found != walks.end()) t.records = found->second;
  }

  const auto counted = Clock::now();
  auto log = std::make_shared<tsl::OperationLog>("Deleting", "bench");
  std::shared_ptr<tsl::PermissionFixer> fixer;
  if (!toTrash) {
    fixer = std::make_shared<tsl::PermissionFixer>(
        &owner, [](tsl::FixKind, const std::string&) { return tsl::FixAnswer::No; });
    fixer->attachLog(log.get());
  }
  Delivered delivered;
  tsl::DeleteJob::Callbacks callbacks;
  callbacks.onProgress = [&delivered](tsl::JobProgress::Snapshot) { ++delivered.progressReports; };
  callbacks.onResult = [&delivered](tsl::DeleteJob::Result result) {
    delivered.result = std::move(result);
    delivered.finished = true;
  };
  auto job = tsl::DeleteJob::start(&owner, {std::move(targets), toTrash, log, fixer},
                                   std::move(callbacks));
  serveUntil([&] { return delivered.finished; });
  if (phases) {
    phases->count = std::chrono::duration<double>(counted - start).count();
    phases->job = std::chrono::duration<double>(Clock::now() - counted).count();
  }
  const tsl::DeleteJob::Result& r = delivered.result;
  if (r.failed != 0 || r.done != r.total) {
    std::fprintf(stderr, "done %lld of %lld, failed %lld\n", static_cast<long long>(r.done),
                 static_cast<long long>(r.total), static_cast<long long>(r.failed));
    for (const tsl::OperationLog::Line& line : log->text())
      std::fprintf(stderr, "  %s\n", tsl::toUtf8(line.text).c_str());
    return 1;
  }
  return 0;
}

tsl::DeleteJob::Target targetFor(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    std::perror(path.c_str());
    std::exit(2);
  }
  const bool directory = S_ISDIR(st.st_mode);
  return tsl::DeleteJob::Target{tsl::fromFileName(path), directory,
                                directory ? 0 : static_cast<std::int64_t>(st.st_size), nullptr};
}

// Every entry of dir as one marked item, in the order of the listing.
std::vector<tsl::DeleteJob::Target> entriesOf(const std::string& dir) {
  std::vector<tsl::DeleteJob::Target> targets;
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) {
    std::perror(dir.c_str());
    std::exit(2);
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // As a panel hands them over: its listing knows each entry's kind already.
    const std::string path = dir + "/" + entry->d_name;
    if (entry->d_type == DT_UNKNOWN) {
      targets.push_back(targetFor(path));
    } else {
      targets.push_back(
          tsl::DeleteJob::Target{tsl::fromFileName(path), entry->d_type == DT_DIR, 0, nullptr});
    }
  }
  ::closedir(listing);
  return targets;
}

// Alternates rm -rf (a process, as a user runs it) and the command inside this process, each
// on a fresh copy of pristine made before its clock starts, and prints the medians.
int compareInProcess(const std::string& pristine, int rounds) {
  const std::string work = pristine + ".work";
  std::vector<double> rmTimes, commandTimes, countTimes, jobTimes;
  int status = 0;
  auto fresh = [&] {
    runProgram({"rm", "-rf", "--", work});
    runProgram({"cp", "-a", "--", pristine, work});
    ::sync();
  };
  for (int round = 0; round < rounds; ++round) {
    for (int side = 0; side < 2; ++side) {
      // Alternating which side goes first, so neither always follows the other's writes.
      const bool command = (side == 0) == (round % 2 == 0);
      fresh();
      if (command) {
        Phases phases;
        if (runDelete({targetFor(work)}, false, &phases) != 0) status = 1;
        countTimes.push_back(phases.count);
        jobTimes.push_back(phases.job);
        commandTimes.push_back(phases.count + phases.job);
      } else {
        const auto start = Clock::now();
        if (runProgram({"rm", "-rf", "--", work}) != 0) status = 1;
        rmTimes.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      }
      if (::access(work.c_str(), F_OK) == 0) status = 1;
    }
  }
  const double rm = median(rmTimes);
  std::printf("%d rounds, medians:\n", rounds);
  std::printf("  rm -rf                        %8.1f ms\n", rm * 1000);
  std::printf("  count + delete job            %8.1f ms   ratio %.2f\n",
              median(commandTimes) * 1000, rm > 0 ? median(commandTimes) / rm : 0);
  std::printf("    the confirmation's count    %8.1f ms\n", median(countTimes) * 1000);
  std::printf("    the delete job              %8.1f ms   ratio %.2f\n", median(jobTimes) * 1000,
              rm > 0 ? median(jobTimes) / rm : 0);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  wxInitializer toolkit;
  if (argc == 4 && std::strcmp(argv[1], "--compare") == 0)
    return compareInProcess(argv[2], std::max(1, std::atoi(argv[3])));
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: delete_command_bench --make-tree|--make-files|--delete|--trash DIR\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::string path = argv[2];
  if (mode == "--make-tree") {
    makeTree(path);
    return 0;
  }
  if (mode == "--make-files") {
    makeFiles(path);
    return 0;
  }
  if (mode == "--delete") return runDelete({targetFor(path)}, false);
  if (mode == "--trash") return runDelete(entriesOf(path), true);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
