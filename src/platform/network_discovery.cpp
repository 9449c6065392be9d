/*
 * Finds SMB servers by running a private Avahi event loop on the calling thread, and lists mounted
 * shares from the kernel's mount table and GVfs's FUSE folder. In a browse, avahiBrowsed starts a
 * resolver for each new service, and avahiResolved checks the names that come back and passes them
 * to the caller. They share one AvahiBrowseState on the stack of browseSmbServices, so that state
 * must outlive the client. The callbacks run only inside Avahi calls made on that thread and need
 * no lock.
 */
#include "platform/network_discovery.h"

#include "platform/network_names.h"
#include "platform/volumes.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>

namespace tsl {

namespace {

struct AvahiBrowseState {
  // Null until avahi_client_new has returned, although the client callback may already run inside
  // that call.
  AvahiClient* client = nullptr;
  const std::function<void(const SmbService&)>* found = nullptr;
  const std::function<void(const std::string&)>* refused = nullptr;
  bool daemonLost = false;
};

// Only records the failure; the loop in browseSmbServices sees the flag after the current
// iteration and ends the browse there, outside the callback.
void avahiClientChanged(AvahiClient*, AvahiClientState state, void* context) {
  auto* browse = static_cast<AvahiBrowseState*>(context);
  if (state == AVAHI_CLIENT_FAILURE) browse->daemonLost = true;
}

void avahiResolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                   AvahiResolverEvent event, const char* name, const char*, const char*,
                   const char* hostName, const AvahiAddress*, uint16_t, AvahiStringList*,
                   AvahiLookupResultFlags, void* context) {
  auto* browse = static_cast<AvahiBrowseState*>(context);
  if (event == AVAHI_RESOLVER_FOUND && name && hostName) {
    SmbService service;
    service.instance = name;
    service.hostName = hostName;
    while (!service.hostName.empty() && service.hostName.back() == '.') service.hostName.pop_back();
    // The announcement is whatever some machine on the link chose to send.
    if (isSafeServiceName(service.instance) && isSafeHostName(service.hostName)) {
      (*browse->found)(service);
    } else if (*browse->refused) {
      (*browse->refused)(isSafeServiceName(service.instance)
                             ? "an announced host name is not acceptable"
                             : "an announced service name is not acceptable");
    }
  }
  // A resolver goes on watching its service after the first answer. Freed here, after a failure
  // too, each one reports at most once.
  avahi_service_resolver_free(resolver);
}

void avahiBrowsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                  AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                  AvahiLookupResultFlags, void* context) {
  auto* browse = static_cast<AvahiBrowseState*>(context);
  // Removals and end-of-list events carry nothing to resolve. The new resolver is not kept in a
  // variable: it belongs to the client and frees itself in avahiResolved.
  if (event != AVAHI_BROWSER_NEW || !name || !type || !domain) return;
  // Resolving both address families of one service gives the same host twice; the callers
  // drop repeats, and asking for one family would miss hosts that have only the other.
  avahi_service_resolver_new(browse->client, interface, protocol, name, type, domain,
                             AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), avahiResolved, browse);
}

// Without XDG_RUNTIME_DIR the usual per-user folder is assumed: user id 1000 gives
// /run/user/1000/gvfs.
std::string gvfsFuseFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/gvfs";
  return "/run/user/" + std::to_string(::getuid()) + "/gvfs";
}

}  // namespace

NetResult browseSmbServices(const std::function<void(const SmbService&)>& found,
                            const CancelToken& cancel, std::chrono::milliseconds duration,
                            const std::function<void(const std::string& why)>& refused) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  // Declared before the client so that it is destroyed after it: the client's watches and timers
  // live in this poll object.
  std::unique_ptr<AvahiSimplePoll, void (*)(AvahiSimplePoll*)> poll(avahi_simple_poll_new(),
                                                                    avahi_simple_poll_free);
  if (!poll) return netFailure("cannot start the service browser");
  AvahiBrowseState state;
  state.found = &found;
  state.refused = &refused;
  int error = 0;
  std::unique_ptr<AvahiClient, void (*)(AvahiClient*)> client(
      avahi_client_new(avahi_simple_poll_get(poll.get()), AvahiClientFlags(0), avahiClientChanged,
                       &state, &error),
      avahi_client_free);
  if (!client) return netFailure(std::string("Avahi: ") + avahi_strerror(error));
  state.client = client.get();
  AvahiServiceBrowser* browser =
      avahi_service_browser_new(client.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, "_smb._tcp",
                                nullptr, AvahiLookupFlags(0), avahiBrowsed, &state);
  if (!browser)
    return netFailure(std::string("Avahi: ") + avahi_strerror(avahi_client_errno(client.get())));
  NetResult result = netSuccess();
  while (std::chrono::steady_clock::now() < deadline) {
    if (!cancel.keepGoing()) {
      result.cancelled = true;
      break;
    }
    // Waits at most 50 ms for events, so the deadline and cancel are tested even on a silent
    // network. A lost daemon turns the result into a failure, but services already passed to found
    // stay reported.
    if (avahi_simple_poll_iterate(poll.get(), 50) != 0 || state.daemonLost) {
      result = netFailure("Avahi: the daemon went away");
      break;
    }
  }
  // Freeing the client frees the browser and every resolver still running.
  avahi_service_browser_free(browser);
  return result;
}

std::vector<MountedSmbShare> mountedSmbShares() {
  std::vector<MountedSmbShare> shares;
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (const MountEntry& mount : parseMountInfo(text)) {
    if (mount.fsType != "cifs" && mount.fsType != "smb3") continue;
    MountedSmbShare share;
    // A cifs source such as "//nas/data" gives host "nas" and share "data"; a source with an
    // unsafe name is skipped.
    if (!splitSmbPath(mount.source, share.host, share.share)) continue;
    share.mountPoint = mount.mountPoint;
    shares.push_back(std::move(share));
  }
  const std::string fuse = gvfsFuseFolder();
  // A missing folder, as when GVfs is not running, leaves just the kernel mounts.
  if (DIR* dir = ::opendir(fuse.c_str())) {
    std::vector<MountedSmbShare> found;
    while (const dirent* item = ::readdir(dir)) {
      MountedSmbShare share;
      // Also drops "." and "..", which lack the prefix GVfs gives SMB mounts.
      if (!parseGvfsSmbMountName(item->d_name, share.host, share.share)) continue;
      share.mountPoint = fuse + "/" + item->d_name;
      found.push_back(std::move(share));
    }
    ::closedir(dir);
    // readdir promises no order; sorting keeps the list steady between calls. Kernel mounts stay
    // in front, in mount table order.
    std::sort(found.begin(), found.end(), [](const MountedSmbShare& a, const MountedSmbShare& b) {
      return a.mountPoint < b.mountPoint;
    });
    shares.insert(shares.end(), found.begin(), found.end());
  }
  return shares;
}

}  // namespace tsl
