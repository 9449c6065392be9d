#include "session/session_store.h"

#include "core/codec.h"
#include "core/format.h"
#include "core/settings_merge.h"
#include "core/text.h"
#include "core/user_data_dir.h"
#include "platform/safe_save.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tsl {

namespace {

constexpr mode_t kSessionFileMode = 0600;
constexpr int kSessionDirMode = 0700;

// True when something other than a regular file has the name: a symbolic link (whatever it
// points to), a folder, a FIFO, a device. Such a thing never held a session of ours, so it is
// neither read nor replaced; a link is read only through linkedOwnFile.
bool holdsSomethingElse(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

bool isLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Where a symbolic link at path finally leads, when that is a regular file of this user: people
// keep their settings in a repository of dotfiles and link them into place. Anything else (a
// file of another user, a folder, a device, a dangling link) is nothing.
std::optional<std::string> linkedOwnFile(const std::string& path) {
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return std::nullopt;
  struct stat st {};
  if (::lstat(resolved, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return std::nullopt;
  return std::string(resolved);
}

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash != std::string::npos && slash > 0 ? path.substr(0, slash) : std::string();
}

// The whole file, or nothing when it is not a non-empty regular file that reads completely.
// O_NONBLOCK keeps a FIFO put in the file's place from blocking start-up; O_NOFOLLOW keeps a
// link's target from being taken for the session.
std::optional<std::string> readRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> result;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (done == bytes.size()) result = std::move(bytes);
  }
  ::close(fd);
  return result;
}

nlohmann::json parseObject(std::string_view text) {
  nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr,
                                                /*allow_exceptions=*/false,
                                                /*ignore_comments=*/false);
  if (!parsed.is_object()) return nlohmann::json();
  return parsed;
}

// Counts the nesting of brackets outside strings, so that text nested too deep never reaches
// the parser. Text that is not JSON may be counted wrongly; the parser refuses it anyway.
bool nestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::string localTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  char text[32] = {};
  if (!::localtime_r(&now, &parts) ||
      std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%S", &parts) == 0) {
    return "unknown-time";
  }
  return text;
}

// Writes the whole of bytes to a new file of that name; false (and no file left) when the
// name is taken or the bytes could not all be written and flushed to the disk.
bool writeNewFile(const std::string& name, std::string_view bytes, bool* taken) {
  const int fd =
      ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kSessionFileMode);
  if (fd < 0) {
    *taken = errno == EEXIST;
    return false;
  }
  *taken = false;
  ::fchmod(fd, kSessionFileMode);  // whatever the umask
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    ok = wrote > 0;
    if (ok) done += static_cast<std::size_t>(wrote);
  }
  // The copy must be on the disk before the file it copies is replaced.
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(name.c_str());
  return ok;
}

void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Puts bytes in place of the file at path: a new private file beside it, flushed, then renamed
// over the name. The rename replaces the name itself and never goes through a link put there
// meanwhile, no mode of an existing file is ever changed, and a file with other hard links
// keeps its contents under those names.
bool replaceFile(const std::string& path, const std::string& folder, std::string_view bytes) {
  removeStaleSaveTemporaries(path);
  const int pid = static_cast<int>(::getpid());
  for (int attempt = 0; attempt < 64; ++attempt) {
    const std::string temporary = saveTemporaryName(path, pid, attempt);
    bool taken = false;
    if (!writeNewFile(temporary, bytes, &taken)) {
      if (taken) continue;
      return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
      ::unlink(temporary.c_str());
      return false;
    }
    syncFolder(folder);
    return true;
  }
  return false;
}

// Saves of instances sharing the data folder take turns. Without this, two instances closing
// at once (a desktop logout ends them together) both merge with the same old file, and the
// later replacement drops the earlier one's changes. The folder itself is locked: the file is
// replaced on every save, so a lock on it would not last from one save to the next.
class SaveTurn {
 public:
  explicit SaveTurn(const std::string& folder) {
    if (folder.empty()) return;
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // A save takes milliseconds; an instance stopped in the middle of one must not keep the
    // others from closing, so after a while this one goes ahead without its turn.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~SaveTurn() {
    if (fd_ >= 0) ::close(fd_);  // closing ends the turn
  }
  SaveTurn(const SaveTurn&) = delete;
  SaveTurn& operator=(const SaveTurn&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

wxString sessionPath() { return userDataDir() + "/session.json"; }

SessionReading readSessionText(std::string_view bytes) {
  SessionReading reading;
  if (bytes.empty()) return reading;
  std::string repaired;
  const std::string_view text = repairUtf8(bytes, repaired) ? std::string_view(repaired) : bytes;
  if (!nestsDeeperThan(text, kSessionMaxDepth)) reading.document = parseObject(text);
  reading.unreadable = !reading.document.is_object();
  return reading;
}

nlohmann::json readSessionFile(const wxString& path) {
  if (path.empty()) return nlohmann::json();
  wxLogNull quiet;
  const auto bytes = readRegularFile(toFileName(path));
  if (!bytes) return nlohmann::json();
  return readSessionText(*bytes).document;
}

wxString keepSessionCopy(const wxString& path, std::string_view bytes) {
  if (path.empty()) return {};
  const std::string base = toFileName(path) + ".broken-" + localTimeStamp();
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string name = attempt == 1 ? base : fmt::format("{}-{}", base, attempt);
    bool taken = false;
    if (writeNewFile(name, bytes, &taken)) return fromFileName(name);
    if (!taken) break;
  }
  return {};
}

std::string sessionText(const nlohmann::json& document) {
  return document.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

SessionStore::SessionStore(wxString path) : path_(std::move(path)) {}

const nlohmann::json& SessionStore::document() {
  if (held_) return *held_;
  held_ = nlohmann::json();
  // The keys noted unreadable describe the document read before; a new reading starts clean.
  unreadable_.clear();
  if (path_.empty()) return *held_;
  wxLogNull quiet;
  const std::string file = toFileName(path_);
  linkedSession_.reset();
  auto refuse = [this]() -> const nlohmann::json& {
    if (!refusedNoticed_) unreadableNotice_ = wxString();
    refusedNoticed_ = true;
    return *held_;
  };
  if (isLink(file)) {
    // Read through the link only when it leads to a session: another file of the user's that
    // happens to be linked here is never taken apart, kept aside or written over.
    const auto target = linkedOwnFile(file);
    const auto bytes = target ? readRegularFile(*target) : std::nullopt;
    SessionReading reading = bytes ? readSessionText(*bytes) : SessionReading();
    if (reading.unreadable || !reading.document.is_object()) return refuse();
    *held_ = std::move(reading.document);
    linkedSession_ = target;
    return *held_;
  }
  if (holdsSomethingElse(file)) return refuse();
  const auto bytes = readRegularFile(file);
  if (!bytes) return *held_;
  SessionReading reading = readSessionText(*bytes);
  *held_ = std::move(reading.document);
  if (reading.unreadable) {
    const bool seenBefore = keptBytes_ && *keptBytes_ == *bytes;
    wxString copy;
    keptAside(*bytes, &copy);
    if (!seenBefore) unreadableNotice_ = copy;
  }
  return *held_;
}

std::optional<wxString> SessionStore::takeUnreadableNotice() {
  return std::exchange(unreadableNotice_, std::nullopt);
}

bool SessionStore::keptAside(std::string_view bytes, wxString* copy) {
  if (keptBytes_ && *keptBytes_ == bytes) return true;
  const wxString written = keepSessionCopy(path_, bytes);
  if (written.empty()) return false;
  keptBytes_ = std::string(bytes);
  if (copy) *copy = written;
  return true;
}

void SessionStore::releaseDocument() {
  lastText_ = sessionText(held_ ? *held_ : nlohmann::json());
  held_.reset();
}

std::string SessionStore::lastWrittenText() const {
  if (lastText_) return *lastText_;
  // Saving before the start-up hand-over (a crash while the window was being built): the
  // document read so far is what this instance last saw on disk.
  return sessionText(held_ ? *held_ : nlohmann::json());
}

SessionStore::SaveResult SessionStore::save(const nlohmann::json& newDocument) {
  wxLogNull quiet;
  // Through the written form and back, so that a value that the dump had to repair compares
  // equal to what the next save produces and to what the file holds.
  std::string newText = sessionText(newDocument);
  nlohmann::json current = parseObject(newText);
  bool dropped = false;
  for (const auto& [key, valueInForce] : unreadable_) {
    auto found = current.find(key);
    if (found == current.end()) continue;
    if (!valueInForce || *found == *valueInForce) {
      current.erase(found);
      dropped = true;
    }
  }
  if (dropped) newText = sessionText(current);

  const std::string name = toFileName(path_);
  const std::string folder = folderOf(name);
  if (!folder.empty()) {
    wxFileName::Mkdir(fromFileName(folder), kSessionDirMode, wxPATH_MKDIR_FULL);
  }
  // Reading, merging and replacing happen in one turn, so no other instance's save lands in
  // between. The folder is made first, so even the first save takes its turn.
  SaveTurn turn(folder);
  // A link that led to a session when it was read is saved through: the file it leads to is
  // replaced, beside itself, and the link stays. It must still lead there.
  std::string target = name;
  std::string targetFolder = folder;
  if (isLink(name)) {
    const auto linked = linkedOwnFile(name);
    if (!linkedSession_ || !linked || *linked != *linkedSession_) return SaveResult::Refused;
    target = *linked;
    targetFolder = folderOf(target);
  } else if (holdsSomethingElse(name)) {
    return SaveResult::Refused;
  }
  const auto diskBytes = readRegularFile(target);
  SessionReading diskReading = diskBytes ? readSessionText(*diskBytes) : SessionReading();
  if (diskReading.unreadable && !keptAside(*diskBytes)) return SaveResult::Failed;
  const nlohmann::json disk = std::move(diskReading.document);
  const std::string base = lastWrittenText();
  if (newText == base && disk.is_object()) return SaveResult::Unchanged;

  const nlohmann::json baseDocument = disk.is_object() ? parseObject(base) : nlohmann::json();
  const nlohmann::json merged = mergeSessionJson(disk, baseDocument, current);
  if (!replaceFile(target, targetFolder, sessionText(merged))) return SaveResult::Failed;
  lastText_ = std::move(newText);
  return SaveResult::Written;
}

void SessionStore::noteUnreadable(const std::string& key,
                                  std::optional<nlohmann::json> valueInForce) {
  unreadable_[key] = std::move(valueInForce);
}

void SessionStore::forgetUnreadable(const std::string& key) {
  auto found = unreadable_.find(key);
  if (found != unreadable_.end()) unreadable_.erase(found);
}

bool SessionStore::isUnreadable(const std::string& key) const {
  return unreadable_.find(key) != unreadable_.end();
}

SessionStore& sessionStore() {
  static SessionStore store(sessionPath());
  return store;
}

const nlohmann::json& sessionJson() { return sessionStore().document(); }

bool readSessionKey(SessionStore& store, const nlohmann::json& document, std::string_view key,
                    const std::function<void(const nlohmann::json& value)>& read,
                    std::string_view context, const std::function<nlohmann::json()>& valueInForce) {
  if (!document.is_object()) return true;
  const auto found = document.find(key);
  if (found == document.end()) return true;
  try {
    read(*found);
    return true;
  } catch (const nlohmann::json::exception& error) {
    logDebug("{} ignored: {}", context, error.what());
    std::optional<nlohmann::json> inForce;
    if (valueInForce) inForce = valueInForce();
    store.noteUnreadable(std::string(key), std::move(inForce));
    return false;
  }
}

SessionRestore::SessionRestore(SessionStore& store, const nlohmann::json& document)
    : store_(store), document_(document) {}

const nlohmann::json* SessionRestore::find(std::string_view key) const {
  if (!document_.is_object()) return nullptr;
  const auto found = document_.find(key);
  return found == document_.end() ? nullptr : &*found;
}

bool SessionRestore::section(std::initializer_list<std::string_view> keys,
                             const std::function<void()>& apply) {
  auto note = [this, &keys](std::vector<std::string>& into) {
    for (std::string_view key : keys) {
      if (find(key)) into.emplace_back(key);
    }
  };
  if (stopped_ || !document_.is_object()) {
    note(skipped_);
    return false;
  }
  try {
    apply();
    return true;
  } catch (const std::exception& error) {
    logDebug("session ignored: {} (\"{}\")", error.what(),
             keys.size() > 0 ? *keys.begin() : std::string_view());
    note(damaged_);
    return false;
  }
}

void SessionRestore::finish(const std::function<nlohmann::json()>& inForce) {
  if (!damaged_.empty()) {
    const nlohmann::json now = inForce ? inForce() : nlohmann::json();
    for (const std::string& key : damaged_) {
      std::optional<nlohmann::json> value;
      if (now.is_object()) {
        if (const auto found = now.find(key); found != now.end()) value = *found;
      }
      // Through the written form, as the saves compare it.
      if (value) value = nlohmann::json::parse(sessionText(*value), nullptr, false);
      store_.noteUnreadable(key, std::move(value));
    }
  }
  for (const std::string& key : skipped_) store_.noteUnreadable(key);
  if (!skipped_.empty()) {
    std::string names;
    for (const std::string& key : skipped_) {
      if (!names.empty()) names += ", ";
      names += key;
    }
    logDebug("session not restored: {}", names);
  }
}

int sessionInt(const nlohmann::json& value) {
  constexpr auto kMin = std::numeric_limits<int>::min();
  constexpr auto kMax = std::numeric_limits<int>::max();
  switch (value.type()) {
    case nlohmann::json::value_t::number_integer: {
      const auto n = value.get<std::int64_t>();
      return n < kMin ? kMin : n > kMax ? kMax : static_cast<int>(n);
    }
    case nlohmann::json::value_t::number_unsigned: {
      const auto n = value.get<std::uint64_t>();
      return n > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<int>(n);
    }
    case nlohmann::json::value_t::number_float: {
      // Converting a double outside the int range is undefined, so clamp before cutting.
      const double d = std::trunc(value.get<double>());
      if (std::isnan(d)) return 0;
      if (d <= static_cast<double>(kMin)) return kMin;
      if (d >= static_cast<double>(kMax)) return kMax;
      return static_cast<int>(d);
    }
    default:
      // Anything else, booleans included, is the library's type error.
      (void)value.get_ref<const nlohmann::json::number_integer_t&>();
      return 0;
  }
}

bool sessionBool(const nlohmann::json& value) { return value.get<bool>(); }

const std::string& sessionString(const nlohmann::json& value) {
  return value.get_ref<const std::string&>();
}

wxString sessionWxString(const nlohmann::json& value) { return fromUtf8(sessionString(value)); }

}  // namespace tsl
