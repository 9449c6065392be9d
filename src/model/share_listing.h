// A computer's shares and whether the user may enter one, through libsmbclient on a worker
// thread, with the credentials the user gave in this session (see platform/smb_client.h).
#pragma once

#include "model/network_host.h"

#include <vector>

namespace tsl {

// The outcome of listShares and checkShareAccess.
enum class ShareListing : int {
  Listed = 0,       // done: the list is complete and sorted (or the share can be entered)
  NeedsSignIn = 1,  // the computer refused the identity; signing in may help
  Failed = 2,       // anything else; the message holds the system's text
};

// Blocking, for a worker thread. Clears shares first; sets message for Failed, and for
// NeedsSignIn when credentials were given and refused (the server's reason).
ShareListing listShares(const NetworkHost& host, std::vector<NetworkShare>& shares,
                        wxString& message);

// Whether the share's root folder opens with the credentials remembered for its computer
// (a guest when none): Listed when it does. Blocking, for a worker thread.
ShareListing checkShareAccess(const NetworkShare& share, wxString& message);

}  // namespace tsl
