/*
 * Looks for computers on the network, and lists the shares of one computer, on detached threads
 * that may outlive their jobs. Each worker owns copies of its inputs and callbacks and reaches the
 * owner only through a shared link, never through the job object. Destroying a job raises its
 * flags and cuts the link, so a query that hangs holds up nobody. An empty function in a request
 * selects the built-in implementation.
 */
#include "jobs/network_scan_job.h"

#include "model/network_neighbourhood.h"

#include <utility>

namespace tsl {

namespace {

// wxString's storage is not shared safely between threads: what a worker keeps is copied out.
wxString ownCopy(const wxString& text) { return wxString(text.wc_str()); }

// Both strings need their own storage; copying the struct as a whole would share it.
NetworkHost ownCopy(const NetworkHost& host) {
  return NetworkHost{ownCopy(host.name), ownCopy(host.serverPath)};
}

}  // namespace

std::unique_ptr<NetworkScanJob> NetworkScanJob::start(wxEvtHandler* owner, Request request,
                                                      Callbacks callbacks) {
  return std::make_unique<NetworkScanJob>(owner, std::move(request), std::move(callbacks));
}

NetworkScanJob::NetworkScanJob(wxEvtHandler* owner, Request request, Callbacks callbacks) {
  // The thread, declared last so that it goes first, holds the flags the link needs.
  link_ = std::make_shared<OwnerLink>(owner, thread_.control());
  // Copied here on the calling thread, before the worker exists, so that the worker's strings
  // share nothing with the caller's.
  std::vector<wxString> paths;
  paths.reserve(request.knownPaths.size());
  for (const wxString& path : request.knownPaths) paths.push_back(ownCopy(path));
  KnownHosts known = request.knownHosts ? std::move(request.knownHosts)
                                        : KnownHosts([](const std::vector<wxString>& extra) {
                                            return enumerateNetworkResources(extra);
                                          });
  Discover discover = request.discover ? std::move(request.discover)
                                       : Discover([](const auto& found, const CancelToken& cancel) {
                                           discoverSmbHosts(found, cancel);
                                         });
  // Captures no this: the job may be destroyed while known or discover is still blocked.
  thread_.startDetached([link = link_, token = thread_.token(), paths = std::move(paths),
                         known = std::move(known), discover = std::move(discover),
                         onHost = std::move(callbacks.onHost),
                         onDone = std::move(callbacks.onDone)] {
    // The cheap, known computers first; then those that answer on the network.
    for (const NetworkHost& host : known(paths)) {
      // The flag is checked between hosts only, since known returns its whole list in one call.
      if (token.cancelled()) break;
      link->post(onHost, ownCopy(host));
    }
    if (!token.cancelled()) {
      // Hosts are posted as they are found, each as a fresh copy because discover may go on using
      // its own. This step does not compare them with the known ones, so a computer that both
      // sources report is posted by each.
      discover([&](const NetworkHost& host) { link->post(onHost, ownCopy(host)); }, token);
    }
    // Reached after a cancel as well, so the end of the scan is signalled on both paths.
    link->postFinal(onDone);
  });
}

NetworkScanJob::~NetworkScanJob() {
  // Returns without joining, as the worker is detached. The worker still holds the link, which is
  // why it must be cut as well.
  thread_.abandon();
  link_->cut();
}

std::unique_ptr<ShareListJob> ShareListJob::start(wxEvtHandler* owner, Request request,
                                                  Callbacks callbacks) {
  return std::make_unique<ShareListJob>(owner, std::move(request), std::move(callbacks));
}

ShareListJob::ShareListJob(wxEvtHandler* owner, Request request, Callbacks callbacks) {
  // The thread, declared last so that it goes first, holds the flags the link needs.
  link_ = std::make_shared<OwnerLink>(owner, thread_.control());
  Lister lister = request.listShares
                      ? std::move(request.listShares)
                      : Lister([](const NetworkHost& host, std::vector<NetworkShare>& shares,
                                  wxString& message) { return listShares(host, shares, message); });
  thread_.startDetached([link = link_, host = ownCopy(request.host), lister = std::move(lister),
                         onShares = std::move(callbacks.onShares)] {
    std::vector<NetworkShare> shares;
    wxString message;
    const ShareListing outcome = lister(host, shares, message);
    // A listing that failed partway may have filled in some shares; they are dropped, so shares
    // arrive only with the Listed outcome.
    if (outcome != ShareListing::Listed) shares.clear();
    link->postFinal(onShares, outcome, std::move(shares), ownCopy(message));
  });
}

ShareListJob::~ShareListJob() {
  // As in the scan job: raise the flags first, then cut the link the worker keeps.
  thread_.abandon();
  link_->cut();
}

}  // namespace tsl
