// Helpers of the archive index tests: running the system's archivers with argument vectors,
// and indexing an archive into a model the way an open pass does.
#pragma once

#include "archive/archive_entry.h"
#include "archive/archive_input.h"
#include "archive/archive_model.h"

#include <archive.h>
#include <archive_entry.h>
#include <wx/stopwatch.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tsl::test {

// Runs a program with an argument vector in a directory; its exit status, -1 when it could
// not be run. Output goes to /dev/null so archivers' chatter stays out of test logs.
inline int runToolIn(const std::string& directory, const std::vector<std::string>& argv) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (FILE* null = std::fopen("/dev/null", "w")) {
      dup2(fileno(null), 1);
      dup2(fileno(null), 2);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs a Python script with its arguments in a directory.
inline int runScriptIn(const std::string& directory, const std::string& script,
                       const std::vector<std::string>& args) {
  std::vector<std::string> argv{"python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return runToolIn(directory, argv);
}

// What indexArchive saw.
struct IndexRun {
  bool complete = false;  // read to the end without a header failure
  std::vector<ArchiveFileSystemModel::DeltaRows> batches;
};

// Indexes everything the library can read from input into model, as the open pass does it:
// rows are batched for the partial listing (when asked), at most every 250 ms, the first at
// once; a header failure ends the pass with what was read so far.
inline IndexRun indexArchive(ArchiveFileSystemModel& model, ArchiveInput& input,
                             const ArchiveLocation& location, bool collectBatches = false) {
  IndexRun run;
  model.resetIndex(location);
  ArchiveFileSystemModel::DeltaCallback onDelta;
  if (collectBatches)
    onDelta = [&run](ArchiveFileSystemModel::DeltaRows rows) {
      run.batches.push_back(std::move(rows));
    };
  ArchiveFileSystemModel::DeltaRows pending;
  wxStopWatch watch;
  DeltaBatch batch{onDelta, pending, watch};
  if (onDelta) model.setPendingBatch(&pending);

  archive* handle = openArchiveReader(input);
  if (handle != nullptr) {
    archive_entry* entry = nullptr;
    for (;;) {
      const int result = archive_read_next_header(handle, &entry);
      if (result == ARCHIVE_EOF) {
        run.complete = true;
        break;
      }
      if (result != ARCHIVE_OK && result != ARCHIVE_WARN) break;
      model.indexEntry(entry);
      if (onDelta && batch.due()) batch.flush();
      if (!skipMemberData(handle, entry, {})) break;
    }
    archive_read_free(handle);
  }
  batch.flush();
  model.finishIndex();
  model.showRoot();
  return run;
}

inline IndexRun indexArchiveFile(ArchiveFileSystemModel& model, const std::string& path,
                                 bool collectBatches = false) {
  std::unique_ptr<ArchiveInput> input = FileInput::open(wxString::FromUTF8(path));
  if (!input) return {};
  return indexArchive(model, *input, ArchiveLocation(wxString::FromUTF8(path)), collectBatches);
}

}  // namespace tsl::test
