// The computers of the network as the drive list finds them: the servers of the SMB shares
// mounted here and of the smb:// places the user visited, then the SMB servers that announce
// themselves on the local link (Avahi, "_smb._tcp"). Both functions run on the network scan's
// worker thread.
#pragma once

#include "core/job_control.h"
#include "model/network_host.h"

#include <chrono>
#include <functional>
#include <vector>

namespace tsl {

// The server part of a network place: "smb://host" for "smb://host/share/dir", for
// "smb://host" itself and for "//host/share" (as cifs mount tables write it); empty for
// anything else and for a host name that is not safe.
wxString serverOfUncPath(const wxString& path);

// The servers of the mounted SMB shares (kernel and GVfs), then those of extraPaths (the
// panel-folder history), each once by hostKey, in the order found. Quick; never fails.
std::vector<NetworkHost> enumerateNetworkResources(const std::vector<wxString>& extraPaths);

// How long discoverSmbHosts listens.
inline constexpr std::chrono::milliseconds kSmbDiscoveryTime{6000};

// Listens for SMB servers announced on the local link for duration (less when cancelled,
// noticed within 50 ms) and calls found on the calling thread once per new computer by
// hostKey, as soon as it is resolved: name = the service instance name, serverPath =
// smb://host-name. Without an Avahi daemon it finds nothing; the reason goes to the debug log.
void discoverSmbHosts(const std::function<void(const NetworkHost&)>& found,
                      const CancelToken& cancel,
                      std::chrono::milliseconds duration = kSmbDiscoveryTime);

}  // namespace tsl
