/*
 * Lists, sorts and hashes one directory on a worker thread, then passes a single result, listed or
 * not, to postFinalDelivery for the owner.
 */
#include "jobs/relist_job.h"

#include "model/entry_order.h"
#include "model/local_dir_reader.h"

namespace tsl {

std::unique_ptr<RelistJob> RelistJob::start(wxEvtHandler* owner, Request request,
                                            Callbacks callbacks) {
  return std::make_unique<RelistJob>(owner, std::move(request), std::move(callbacks));
}

RelistJob::RelistJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
    : owner_(owner), request_(std::move(request)), callbacks_(std::move(callbacks)) {
  // Started in the constructor body, once the members that run reads are set.
  thread_.start([this] { run(); });
}

void RelistJob::run() {
  std::vector<FileEntry> entries;
  const bool listed = listDirectory(request_.path, &entries, thread_.token());
  // Whatever a failed listing had gathered is dropped, so onListed gets no entries with listed
  // false.
  if (!listed) entries.clear();
  const ListingSort& order = request_.sortedBy;
  if (listed) sortEntries(entries, order.key, order.ascending, order.collation);
  const std::uint64_t hash = listed ? listingHash(entries) : 0;
  postFinalDelivery(owner_, thread_.control(), callbacks_.onListed, listed, std::move(entries),
                    hash);
}

}  // namespace tsl
