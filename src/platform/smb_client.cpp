#include "platform/smb_client.h"

#include "platform/network_names.h"

#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace tsl {

namespace {

// The little of libsmbclient's interface used here, declared by hand: the library is opened
// at run time and its header is not needed to build.
struct SmbcContext;
struct SmbcFile;
// The layout has to match the library's own record field for field, because the entries it returns
// are read in place through this type. The name runs on past the one-element array.
struct SmbcDirent {
  unsigned int smbcType;
  unsigned int dirlen;
  unsigned int commentlen;
  char* comment;
  unsigned int namelen;
  char name[1];
};
// The entry type of a disk share; printer and IPC shares carry other values.
constexpr unsigned int kSmbcFileShare = 3;

using SmbcAuthFn = void (*)(SmbcContext*, const char*, const char*, char*, int, char*, int, char*,
                            int);
using SmbcOpendirFn = SmbcFile* (*)(SmbcContext*, const char*);
using SmbcReaddirFn = SmbcDirent* (*)(SmbcContext*, SmbcFile*);
using SmbcClosedirFn = int (*)(SmbcContext*, SmbcFile*);

// A null handle means the library is unusable, whatever the pointers hold, and why then gives the
// reason.
struct SmbcLibrary {
  void* handle = nullptr;
  std::string why;
  SmbcContext* (*newContext)() = nullptr;
  SmbcContext* (*initContext)(SmbcContext*) = nullptr;
  int (*freeContext)(SmbcContext*, int) = nullptr;
  void (*setDebug)(SmbcContext*, int) = nullptr;
  void (*setTimeout)(SmbcContext*, int) = nullptr;
  void (*setUserData)(SmbcContext*, void*) = nullptr;
  void* (*getUserData)(SmbcContext*) = nullptr;
  void (*setAuthFn)(SmbcContext*, SmbcAuthFn) = nullptr;
  void (*setNoAutoAnonymous)(SmbcContext*, int) = nullptr;
  SmbcOpendirFn (*getOpendir)(SmbcContext*) = nullptr;
  SmbcReaddirFn (*getReaddir)(SmbcContext*) = nullptr;
  SmbcClosedirFn (*getClosedir)(SmbcContext*) = nullptr;
};

// T is deduced from the slot, so the cast takes its type from the declaration in SmbcLibrary.
// Nothing compares that with the real function, so a wrong declaration shows up only when it is
// called.
template <typename T>
bool smbcBind(SmbcLibrary& lib, T& slot, const char* symbol) {
  slot = reinterpret_cast<T>(::dlsym(lib.handle, symbol));
  if (!slot) lib.why = std::string("libsmbclient lacks ") + symbol;
  return slot != nullptr;
}

// The static initialiser runs once, even when threads race to be first. A failure is kept as well,
// so a library installed later is noticed only after a restart.
SmbcLibrary& smbcLibrary() {
  static SmbcLibrary lib = [] {
    SmbcLibrary l;
    l.handle = ::dlopen("libsmbclient.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!l.handle) {
      const char* error = ::dlerror();
      l.why =
          std::string("libsmbclient is not installed") + (error ? std::string(": ") + error : "");
      return l;
    }
    // The chain stops at the first missing symbol, so why names that one.
    const bool ok = smbcBind(l, l.newContext, "smbc_new_context") &&
                    smbcBind(l, l.initContext, "smbc_init_context") &&
                    smbcBind(l, l.freeContext, "smbc_free_context") &&
                    smbcBind(l, l.setDebug, "smbc_setDebug") &&
                    smbcBind(l, l.setTimeout, "smbc_setTimeout") &&
                    smbcBind(l, l.setUserData, "smbc_setOptionUserData") &&
                    smbcBind(l, l.getUserData, "smbc_getOptionUserData") &&
                    smbcBind(l, l.setAuthFn, "smbc_setFunctionAuthDataWithContext") &&
                    smbcBind(l, l.setNoAutoAnonymous, "smbc_setOptionNoAutoAnonymousLogin") &&
                    smbcBind(l, l.getOpendir, "smbc_getFunctionOpendir") &&
                    smbcBind(l, l.getReaddir, "smbc_getFunctionReaddir") &&
                    smbcBind(l, l.getClosedir, "smbc_getFunctionClosedir");
    if (!ok) {
      ::dlclose(l.handle);
      // Pointers bound before the failure now lead into unloaded code; the null handle is what
      // keeps callers away from them.
      l.handle = nullptr;
    }
    return l;
  }();
  return lib;
}

// libsmbclient keeps process-wide state (its configuration, talloc stack frames) that is not
// safe to use from two threads at once.
std::mutex& smbcLock() {
  static std::mutex lock;
  return lock;
}

// Cuts the value to fit and always terminates it: "guest" into a field of size 4 becomes "gue" and
// a NUL. A field without room even for the NUL is left alone.
void smbcCopyField(char* out, int size, const std::string& value) {
  if (size <= 0) return;
  const auto n = std::min<std::size_t>(value.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(out, value.data(), n);
  out[n] = '\0';
}

// Called by the library when it needs an identity. An empty domain keeps the workgroup the library
// proposed, while user and password are overwritten even when empty, which is how a guest is
// expressed.
void smbcAuth(SmbcContext* context, const char*, const char*, char* workgroup, int workgroupSize,
              char* user, int userSize, char* password, int passwordSize) {
  const auto* credentials = static_cast<const SmbCredentials*>(smbcLibrary().getUserData(context));
  if (!credentials) return;
  if (!credentials->domain.empty()) smbcCopyField(workgroup, workgroupSize, credentials->domain);
  smbcCopyField(user, userSize, credentials->user);
  smbcCopyField(password, passwordSize, credentials->password);
}

// One connection context per call: nothing (credentials, cached connections) carries over
// from one computer or identity to the next.
class SmbcSession {
 public:
  // Options are set between creating and initialising the context. Any failure leaves context_
  // null, which callers must test before use.
  SmbcSession(const SmbCredentials& credentials, std::chrono::milliseconds timeout) {
    SmbcLibrary& lib = smbcLibrary();
    context_ = lib.newContext();
    if (!context_) return;
    lib.setDebug(context_, 0);
    // The library takes an int of milliseconds. The clamp turns 0 into 1 and caps the wait at ten
    // minutes, so the narrowing cast cannot overflow.
    lib.setTimeout(context_,
                   static_cast<int>(std::clamp<std::int64_t>(timeout.count(), 1, 600000)));
    // Only the address is stored, so the credentials must outlive the session.
    lib.setUserData(context_, const_cast<SmbCredentials*>(&credentials));
    lib.setAuthFn(context_, smbcAuth);
    // With a user given, a refusal must come back as a refusal, not as a silent guest login.
    lib.setNoAutoAnonymous(context_, credentials.user.empty() ? 0 : 1);
    if (!lib.initContext(context_)) {
      // Nothing has been opened yet, so no forced shutdown is asked for; the destructor passes 1
      // to close whatever is still open.
      lib.freeContext(context_, 0);
      context_ = nullptr;
    }
  }
  ~SmbcSession() {
    if (context_) smbcLibrary().freeContext(context_, 1);
  }
  SmbcSession(const SmbcSession&) = delete;
  SmbcSession& operator=(const SmbcSession&) = delete;
  SmbcContext* context() const { return context_; }

 private:
  SmbcContext* context_ = nullptr;
};

// Administrative shares that servers mark as special; the client library does not pass the
// mark on, so they are known by name: IPC$, ADMIN$, PRINT$ and drive shares such as C$.
bool isAdministrativeShare(std::string_view name) {
  // Drive shares are one letter and "$", so "C$" and "d$" match but "data$" does not and stays
  // listed.
  if (name.size() == 2 && name[1] == '$' && std::isalpha(static_cast<unsigned char>(name[0])))
    return true;
  for (const char* special : {"IPC$", "ADMIN$", "PRINT$"})
    if (name.size() == std::strlen(special) &&
        ::strncasecmp(name.data(), special, name.size()) == 0)
      return true;
  return false;
}

// Folds the spellings of one computer into one key: "NAS.local." is lowered, loses its final dot
// and then ".local", giving "nas". The dots must go first or the suffix would not match. A bare
// ".local" is kept, so it does not become an empty key.
std::string credentialKey(std::string host) {
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.size() > 6 && host.compare(host.size() - 6, 6, ".local") == 0)
    host.resize(host.size() - 6);
  return host;
}

// Reach the map only while holding credentialLock.
std::map<std::string, SmbCredentials>& credentialStore() {
  static std::map<std::string, SmbCredentials> store;
  return store;
}

std::mutex& credentialLock() {
  static std::mutex lock;
  return lock;
}

// Takes netFailure's result for the code and replaces only the text of a time-out.
NetResult smbcFailure(int code) {
  NetResult result = netFailure(code);
  if (code == ETIMEDOUT) result.error = "the computer did not answer in time";
  return result;
}

}  // namespace

SmbCredentials::SmbCredentials(std::string user, std::string domain, std::string password)
    : user(std::move(user)), domain(std::move(domain)), password(std::move(password)) {}

// With the copy operations declared, the type has no move constructor: std::move on a record
// copies it, and the source keeps its password until it is wiped or destroyed.
SmbCredentials::SmbCredentials(const SmbCredentials& other)
    : user(other.user), domain(other.domain), password(other.password) {}

SmbCredentials& SmbCredentials::operator=(const SmbCredentials& other) {
  // Without this test, assigning a record to itself would wipe the password before copying it.
  if (this != &other) {
    // The old secret is overwritten first, since the assignment below may release its buffer.
    wipe();
    user = other.user;
    domain = other.domain;
    password = other.password;
  }
  return *this;
}

SmbCredentials::~SmbCredentials() { wipe(); }

void SmbCredentials::wipe() {
  // The secret is overwritten before its memory is given back, so it lingers in no free
  // block that a later allocation, a swap-out or a core dump could show.
  if (!password.empty()) ::explicit_bzero(password.data(), password.size());
  // User and domain stay; only the password is removed.
  password.clear();
}

bool smbClientAvailable(std::string* why) {
  const SmbcLibrary& lib = smbcLibrary();
  if (!lib.handle && why) *why = lib.why;
  return lib.handle != nullptr;
}

NetResult listSmbShares(const std::string& host, const SmbCredentials& credentials,
                        std::vector<std::string>& shares, std::chrono::milliseconds timeout) {
  // Cleared before any check, so a failed call never leaves an earlier computer's shares behind.
  shares.clear();
  if (!isSafeHostName(host)) return netFailure("the computer's name is not acceptable");
  std::string why;
  if (!smbClientAvailable(&why)) return netFailure(why);
  // Declared before the session, so the session is destroyed, and its context freed, while the
  // lock is still held.
  std::lock_guard guard(smbcLock());
  SmbcSession session(credentials, timeout);
  if (!session.context()) return netFailure("cannot start the SMB client");
  SmbcLibrary& lib = smbcLibrary();
  const std::string uri = smbUri(host);
  // Reset so that a stale value is not reported; if the open fails without setting errno, EIO
  // stands in.
  errno = 0;
  SmbcFile* dir = lib.getOpendir(session.context())(session.context(), uri.c_str());
  if (!dir) return smbcFailure(errno ? errno : EIO);
  while (const SmbcDirent* item = lib.getReaddir(session.context())(session.context(), dir)) {
    if (item->smbcType != kSmbcFileShare) continue;
    // The length is bounded by namelen plus one, and a NUL found earlier ends the name.
    const std::string name(item->name, ::strnlen(item->name, item->namelen + 1));
    if (isAdministrativeShare(name) || !isSafeShareName(name)) continue;
    shares.push_back(name);
  }
  lib.getClosedir(session.context())(session.context(), dir);
  std::sort(shares.begin(), shares.end(), [](const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  return netSuccess();
}

// Opening the share's root is enough to make the server judge the identity; no entry is read.
NetResult checkSmbShare(const std::string& host, const std::string& share,
                        const SmbCredentials& credentials, std::chrono::milliseconds timeout) {
  if (!isSafeHostName(host) || !isSafeShareName(share))
    return netFailure("the share's name is not acceptable");
  std::string why;
  if (!smbClientAvailable(&why)) return netFailure(why);
  std::lock_guard guard(smbcLock());
  SmbcSession session(credentials, timeout);
  if (!session.context()) return netFailure("cannot start the SMB client");
  SmbcLibrary& lib = smbcLibrary();
  const std::string uri = smbUri(host, share);
  errno = 0;
  SmbcFile* dir = lib.getOpendir(session.context())(session.context(), uri.c_str());
  if (!dir) return smbcFailure(errno ? errno : EIO);
  lib.getClosedir(session.context())(session.context(), dir);
  return netSuccess();
}

void rememberSmbCredentials(const std::string& host, const SmbCredentials& credentials) {
  std::lock_guard guard(credentialLock());
  credentialStore()[credentialKey(host)] = credentials;
}

// Copies the record out under the lock, so the caller's copy stays valid if another thread forgets
// the host. When nothing is stored, the output is untouched.
bool rememberedSmbCredentials(const std::string& host, SmbCredentials& credentials) {
  std::lock_guard guard(credentialLock());
  const auto found = credentialStore().find(credentialKey(host));
  if (found == credentialStore().end()) return false;
  credentials = found->second;
  return true;
}

void forgetSmbCredentials(const std::string& host) {
  std::lock_guard guard(credentialLock());
  // Erasing destroys the record, which wipes its password.
  credentialStore().erase(credentialKey(host));
}

}  // namespace tsl
