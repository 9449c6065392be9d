// Mounting an SMB share through GIO (GVfs's SMB back end) so that panels browse it as a local
// folder. Runs on the thread that owns the default GLib main context (the GUI thread): the
// mount proceeds asynchronously and reports back there; it never blocks.
#pragma once

#include "platform/network_result.h"
#include "platform/smb_client.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tsl {

// What GVfs asks when the share wants credentials.
struct MountPasswordRequest {
  std::string message;      // GVfs's own question
  std::string defaultUser;  // what it proposes
  std::string defaultDomain;
  bool anonymousAllowed = false;
  int attempt = 0;  // 0 for the first question of this mount, then 1, 2 …
};

// Answers a request with credentials, or nothing to give up. Called on the mounting thread.
using MountPasswordAsker =
    std::function<std::optional<SmbCredentials>(const MountPasswordRequest&)>;

// Mounts smb://host/share (GVfs reuses a mount that exists) and calls done once with the
// outcome and the share's local path; GVfs's message when it cannot mount, a failure too when
// the mount has no local path (GVfs without FUSE). Gives up after timeout.
void mountSmbShare(const std::string& host, const std::string& share, const MountPasswordAsker& ask,
                   std::chrono::milliseconds timeout,
                   std::function<void(const NetResult&, const std::string& localPath)> done);

// Unmounts the GVfs mount of host's share, if any, waiting at most timeout while iterating
// the calling thread's main context. For tests and the drive list's eject.
NetResult unmountSmbShare(const std::string& host, const std::string& share,
                          std::chrono::milliseconds timeout);

}  // namespace tsl
