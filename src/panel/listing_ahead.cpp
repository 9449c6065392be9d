#include "panel/listing_ahead.h"

#include "model/local_file_system_model.h"

#include <future>
#include <utility>

namespace tsl {

namespace {

using Listed = std::unique_ptr<LocalFileSystemModel>;

struct Ahead {
  wxString directory;
  std::future<Listed> model;
  // A listing nobody took finishes here; its future waits for the worker only at exit.
  std::future<Listed> dropped;
};

Ahead& ahead() {
  static Ahead state;
  return state;
}

}  // namespace

void listAhead(const wxString& directory) {
  Ahead& state = ahead();
  if (state.model.valid()) state.dropped = std::move(state.model);
  state.directory = directory;
  // The worker gets its own copy of the text: wxString keeps conversion caches.
  state.model = std::async(std::launch::async, [path = wxString(directory.wc_str())]() -> Listed {
    auto model = std::make_unique<LocalFileSystemModel>();
    if (!model->load(path)) return nullptr;
    return model;
  });
}

std::unique_ptr<LocalFileSystemModel> takeListedAhead(const wxString& directory) {
  Ahead& state = ahead();
  if (!state.model.valid()) return nullptr;
  if (state.directory != directory) {
    state.dropped = std::move(state.model);
    return nullptr;
  }
  return state.model.get();
}

void dropListedAhead() {
  Ahead& state = ahead();
  if (state.model.valid()) state.dropped = std::move(state.model);
}

}  // namespace tsl
