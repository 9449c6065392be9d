// Finding the computers of the network and listing a computer's shares, each on a thread of
// its own. Both wait on the network, which may not answer for a long time: nobody ever waits
// for their threads; a job given up or destroyed lets its thread go, and the thread's late
// results are thrown away.
#pragma once

#include "core/job_control.h"
#include "jobs/owner_link.h"
#include "model/network_host.h"
#include "model/share_listing.h"

#include <wx/event.h>
#include <wx/string.h>

#include <functional>
#include <memory>
#include <vector>

namespace tsl {

class NetworkScanJob {
 public:
  // The computers the system already knows of, from the places the user visited.
  using KnownHosts = std::function<std::vector<NetworkHost>(const std::vector<wxString>&)>;
  // Listens for computers until its time is up or the token is cancelled, calling found on
  // the calling thread for each.
  using Discover =
      std::function<void(const std::function<void(const NetworkHost&)>& found, const CancelToken&)>;
  struct Request {
    std::vector<wxString> knownPaths;  // the directory history
    KnownHosts knownHosts;             // empty: enumerateNetworkResources
    Discover discover;                 // empty: discoverSmbHosts
  };
  struct Callbacks {
    std::function<void(NetworkHost)> onHost;  // each computer as soon as it is found
    std::function<void()> onDone;             // once, after the last computer
  };

  static std::unique_ptr<NetworkScanJob> start(wxEvtHandler* owner, Request request,
                                               Callbacks callbacks);
  NetworkScanJob(wxEvtHandler* owner, Request request, Callbacks callbacks);
  ~NetworkScanJob();
  NetworkScanJob(const NetworkScanJob&) = delete;
  NetworkScanJob& operator=(const NetworkScanJob&) = delete;

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

 private:
  std::shared_ptr<OwnerLink> link_;
  JobThread thread_;
};

class ShareListJob {
 public:
  using Lister = std::function<ShareListing(const NetworkHost&, std::vector<NetworkShare>&,
                                            wxString& message)>;
  struct Request {
    NetworkHost host;
    Lister listShares;  // empty: listShares
  };
  struct Callbacks {
    // Once: the outcome, the shares (only when listed) and the message.
    std::function<void(ShareListing, std::vector<NetworkShare>, wxString)> onShares;
  };

  static std::unique_ptr<ShareListJob> start(wxEvtHandler* owner, Request request,
                                             Callbacks callbacks);
  ShareListJob(wxEvtHandler* owner, Request request, Callbacks callbacks);
  ~ShareListJob();
  ShareListJob(const ShareListJob&) = delete;
  ShareListJob& operator=(const ShareListJob&) = delete;

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

 private:
  std::shared_ptr<OwnerLink> link_;
  JobThread thread_;
};

}  // namespace tsl
