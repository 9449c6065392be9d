/*
 * Holds at most one directory read in a single static slot, which listAhead fills and the first
 * take or a drop empties.
 */
#include "panel/listing_ahead.h"

#include "jobs/load_job.h"
#include "model/local_file_system_model.h"

#include <utility>

namespace tsl {

namespace {

struct Ahead {
  wxString directory;
  std::unique_ptr<LoadJob> job;
};

Ahead& ahead() {
  static Ahead state;
  return state;
}

}  // namespace

void listAhead(const wxString& directory) {
  Ahead& state = ahead();
  state.directory = directory;
  state.job = LoadJob::start(nullptr, {makeLocalModel(directory)->reader(directory, false)}, {});
}

std::unique_ptr<LoadJob> takeListedAhead(const wxString& directory) {
  Ahead& state = ahead();
  if (!state.job) return nullptr;
  // Moved out before the directories are compared, so a mismatch destroys the job on return and a
  // second call finds nothing, whichever directory it asks for.
  std::unique_ptr<LoadJob> job = std::move(state.job);
  if (state.directory != directory) return nullptr;
  return job;
}

bool waitListedAhead(std::chrono::milliseconds patience) {
  const Ahead& state = ahead();
  return state.job && state.job->waitFinished(patience);
}

void dropListedAhead() { ahead().job.reset(); }

}  // namespace tsl
