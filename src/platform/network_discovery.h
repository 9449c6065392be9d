// Finding SMB servers on the local link and among the mounted file systems. Discovery runs on
// a worker thread and may take seconds; everything it reports was checked by network_names.h.
#pragma once

#include "core/cancel_token.h"
#include "platform/network_result.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tsl {

// One "_smb._tcp" service that Avahi resolved.
struct SmbService {
  std::string instance;  // the service instance name, shown for the computer
  std::string hostName;  // the resolved host name without trailing dots, e.g. "nas.local"
};

// Browses "_smb._tcp" in the default domain through the Avahi daemon on the system bus for
// duration, calling found on the calling thread for each resolved service whose names are
// safe (the same host may come more than once), and refused (may be empty) with the reason for
// each one whose names are not. cancel is tested about every 50 ms. Fails at
// once with a reason when the daemon cannot be reached; ok when the browse ran its time or was
// cancelled (cancelled then set).
NetResult browseSmbServices(const std::function<void(const SmbService&)>& found,
                            const CancelToken& cancel, std::chrono::milliseconds duration,
                            const std::function<void(const std::string& why)>& refused = {});

// An SMB share mounted on this machine: through the kernel (cifs, smb3) or through GVfs.
struct MountedSmbShare {
  std::string host;
  std::string share;
  std::string mountPoint;  // the local path its files are under; empty when GVfs has no FUSE
};

// The SMB shares of the mount table and of GVfs's FUSE folder; never fails (sources that
// cannot be read contribute nothing). Safe on any thread.
std::vector<MountedSmbShare> mountedSmbShares();

}  // namespace tsl
