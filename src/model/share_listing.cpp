/*
 * Lists a computer's shares or tests entry to one, both by the same path: split the stored
 * address, look up remembered credentials, make the request and let shareOutcome turn its result
 * into a status and message. An address that does not split ends the call before any request is
 * made.
 */
#include "model/share_listing.h"

#include "core/text.h"
#include "platform/network_names.h"
#include "platform/smb_client.h"

namespace tsl {

namespace {

// Leaves message untouched for a success and for a guest's refusal, so it may still hold older
// text then.
ShareListing shareOutcome(const NetResult& result, bool signedIn, wxString& message) {
  if (result.ok) return ShareListing::Listed;
  if (result.needsSignIn) {
    // A guest that is turned away is asked to sign in; a refused sign-in says why.
    if (signedIn) message = fromUtf8(result.error);
    return ShareListing::NeedsSignIn;
  }
  message = fromUtf8(result.error);
  return ShareListing::Failed;
}

}  // namespace

ShareListing listShares(const NetworkHost& host, std::vector<NetworkShare>& shares,
                        wxString& message) {
  shares.clear();
  std::string server;
  std::string ignored;
  if (!splitSmbPath(toUtf8(host.serverPath), server, ignored)) {
    message = "The computer's name is not acceptable.";
    return ShareListing::Failed;
  }
  SmbCredentials credentials;
  const bool signedIn = rememberedSmbCredentials(server, credentials);
  std::vector<std::string> names;
  const NetResult result = listSmbShares(server, credentials, names);
  const ShareListing outcome = shareOutcome(result, signedIn, message);
  if (outcome != ShareListing::Listed) return outcome;
  for (const std::string& name : names)
    shares.push_back(NetworkShare{fromUtf8(name), fromUtf8(smbSharePath(server, name))});
  return ShareListing::Listed;
}

ShareListing checkShareAccess(const NetworkShare& share, wxString& message) {
  std::string server;
  std::string name;
  if (!splitSmbPath(toUtf8(share.path), server, name) || name.empty()) {
    message = "The share's name is not acceptable.";
    return ShareListing::Failed;
  }
  SmbCredentials credentials;
  const bool signedIn = rememberedSmbCredentials(server, credentials);
  return shareOutcome(checkSmbShare(server, name, credentials), signedIn, message);
}

}  // namespace tsl
