// Share listing and sign-in through libsmbclient, which is loaded at run time (it is GPL, so
// the program never links it). Every call blocks and is meant for a worker thread; calls into
// the library are serialised, and each has a time-out.
#pragma once

#include "platform/network_result.h"

#include <chrono>
#include <string>
#include <vector>

namespace tsl {

// Who to connect as. The password lives only in memory: it is wiped when the record goes and
// never written, logged or put on a command line. An empty user connects as a guest.
struct SmbCredentials {
  std::string user;
  std::string domain;
  std::string password;

  SmbCredentials() = default;
  SmbCredentials(std::string user, std::string domain, std::string password);
  SmbCredentials(const SmbCredentials& other);
  SmbCredentials& operator=(const SmbCredentials& other);
  ~SmbCredentials();
  void wipe();
};

inline constexpr std::chrono::milliseconds kSmbDefaultTimeout{15000};

// True when libsmbclient could be loaded; otherwise why not.
bool smbClientAvailable(std::string* why = nullptr);

// The disk shares of host (a safe host name), sorted ignoring case; printer queues, IPC$ and
// the administrative shares (names ending in "$" that the server marks as such) are left out.
// Unsafe share names are dropped. needsSignIn when the server refused the identity.
NetResult listSmbShares(const std::string& host, const SmbCredentials& credentials,
                        std::vector<std::string>& shares,
                        std::chrono::milliseconds timeout = kSmbDefaultTimeout);

// Opens the root folder of host's share as the given identity and closes it again: whether
// these credentials reach the share (needsSignIn with the server's reason when refused).
NetResult checkSmbShare(const std::string& host, const std::string& share,
                        const SmbCredentials& credentials,
                        std::chrono::milliseconds timeout = kSmbDefaultTimeout);

// The credentials the user gave for a computer in this session, kept by hostKey-like key
// (lower-case host without ".local"); memory only, shared by every thread.
void rememberSmbCredentials(const std::string& host, const SmbCredentials& credentials);
bool rememberedSmbCredentials(const std::string& host, SmbCredentials& credentials);
void forgetSmbCredentials(const std::string& host);

}  // namespace tsl
