/*
 * Gathers SMB servers in two ways: from mounted shares and given paths, and by listening for
 * announcements. Both build a server path, drop a host for which none results, and let the first
 * spelling of each hostKey win. The set of seen keys lives for one call, so the listener may
 * report a server that the enumeration already returned.
 */
#include "model/network_neighbourhood.h"

#include "core/format.h"
#include "core/text.h"
#include "platform/network_discovery.h"
#include "platform/network_names.h"

#include <set>

namespace tsl {

namespace {

// Adds smb://host once by hostKey.
void addNeighbourHost(const std::string& host, std::set<wxString>& seenKeys,
                      std::vector<NetworkHost>& hosts) {
  const std::string server = smbServerPath(host);
  if (server.empty()) return;
  const wxString serverPath = fromUtf8(server);
  // Keys compare the host, not its spelling: after "NAS", "nas.local" is not added.
  if (!seenKeys.insert(hostKey(serverPath)).second) return;
  hosts.push_back(NetworkHost{fromUtf8(host), serverPath});
}

}  // namespace

wxString serverOfUncPath(const wxString& path) {
  std::string host;
  std::string share;
  if (!splitSmbPath(toUtf8(path), host, share)) return {};
  return fromUtf8(smbServerPath(host));
}

std::vector<NetworkHost> enumerateNetworkResources(const std::vector<wxString>& extraPaths) {
  std::set<wxString> seenKeys;
  std::vector<NetworkHost> hosts;
  for (const MountedSmbShare& mounted : mountedSmbShares())
    addNeighbourHost(mounted.host, seenKeys, hosts);
  for (const wxString& path : extraPaths) {
    std::string host;
    std::string share;
    if (splitSmbPath(toUtf8(path), host, share)) addNeighbourHost(host, seenKeys, hosts);
  }
  return hosts;
}

void discoverSmbHosts(const std::function<void(const NetworkHost&)>& found,
                      const CancelToken& cancel, std::chrono::milliseconds duration) {
  std::set<wxString> seenKeys;
  const NetResult result = browseSmbServices(
      [&](const SmbService& service) {
        const std::string server = smbServerPath(service.hostName);
        if (server.empty()) return;
        const wxString serverPath = fromUtf8(server);
        if (!seenKeys.insert(hostKey(serverPath)).second) return;
        std::string name = service.instance;
        // "NAS._smb._tcp.local" is shown as "NAS"; a name that starts with the marker stays whole,
        // as cutting at 0 would leave it empty.
        if (const auto cut = name.find("._smb._tcp"); cut != std::string::npos && cut > 0)
          name.resize(cut);
        found(NetworkHost{fromUtf8(name), serverPath});
      },
      cancel, duration);
  if (!result.ok) logDebug("network discovery: {}", result.error);
}

}  // namespace tsl
