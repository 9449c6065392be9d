// session.json: where it lies, reading it once at start-up, and writing it back merged with
// what other running instances saved meanwhile.
//
// The main window builds a complete new document on every save (an object with "version": 1
// and each section's keys) and hands it to SessionStore::save, which skips the write when
// nothing changed and otherwise lays the keys this instance changed over the copy on disk
// (mergeSessionJson) and replaces the file atomically, mode 0600. Several instances share the
// file without a lock; the merge by top-level key is the whole of the coordination.
//
// A file that holds no settings document is never silently replaced: its bytes are kept beside
// it under a dated name before any save can write, and the user is told once at start-up.
// Something other than a regular file under the name (a symbolic link, a folder, a FIFO) is
// never read, replaced or changed at all, nor is a link followed: the session is not saved
// while it is there, and the user is told so once. A save replaces the file by renaming a new
// one over its name, so no other file (one a link points to, one sharing a hard link) is ever
// written.
//
// Section readers never let one bad value cost the rest of the session: each key is read on
// its own (readSessionKey), and a key that fails to read keeps its default and is left out of
// the next saves, so the value on disk survives until the user really changes that setting.
//
// Paths go into the document as toUtf8 of their toolkit string and come back with
// sessionWxString: a file name that is not UTF-8 then survives exactly (its raw bytes travel as
// private-use characters).
//
// Everything here belongs to the GUI thread.
#pragma once

#include <nlohmann/json.hpp>
#include <wx/string.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsl {

// $XDG_CONFIG_HOME/Tessaline/session.json (see userDataDir).
wxString sessionPath();

// Arrays and objects nested deeper than this are refused: the deepest real settings are a few
// levels, while the document's recursive walks (comparing, writing) would exhaust the stack on
// text nested tens of thousands deep.
inline constexpr int kSessionMaxDepth = 64;

// What a settings file's bytes hold.
struct SessionReading {
  // The object the bytes hold, or null.
  nlohmann::json document;
  // The bytes are not empty but hold no settings object: not JSON even after the repair below,
  // nested too deep, or a root that is not an object. Such a file is kept aside before the
  // next save replaces it.
  bool unreadable = false;
};

// Reads the settings document from a file's bytes. Bytes that are not valid UTF-8 are
// repaired first (each becomes its Windows-1252 character), so one stray byte in a hand-edited
// string costs that string's exact text and not every setting. Never throws, never logs.
SessionReading readSessionText(std::string_view bytes);

// The file's document when it holds a JSON object; a null document for anything else (missing,
// a directory, not a regular file, empty, unreadable, not JSON, comments, a non-object root,
// too deep). Never throws, never logs.
nlohmann::json readSessionFile(const wxString& path);

// Writes bytes beside path as path + ".broken-" + the local time ("2026-12-14T21-55-03"),
// mode 0600, with "-2", "-3" … after the time when that name is taken: an existing file is
// never replaced. The name written, or empty when no copy could be written.
wxString keepSessionCopy(const wxString& path, std::string_view bytes);

// The written form: two-space indentation, keys sorted, non-ASCII characters as UTF-8 and
// bytes that are not valid UTF-8 replaced with U+FFFD (so a file name that is not UTF-8 never
// makes a save throw), no line break at the end. Never throws.
std::string sessionText(const nlohmann::json& document);

class SessionStore {
 public:
  // Refused: something other than a regular file has the session's name.
  enum class SaveResult { Unchanged, Written, Failed, Refused };

  explicit SessionStore(wxString path);

  const wxString& path() const { return path_; }

  // The document read at start-up: read from the file at the first call after construction or
  // after releaseDocument, then kept. An object, or null when the file held none. An unreadable
  // file is kept aside at once (keepSessionCopy), before anything can replace it. Reading anew
  // forgets the keys noted unreadable in the document read before.
  const nlohmann::json& document();

  // What the user is told about a settings file that could not be read, handed out once: the
  // copy kept of it, or an empty name when no copy could be made (the file is then left as it
  // is by every save, see save). Nothing when the file read well.
  std::optional<wxString> takeUnreadableNotice();
  // True once a reading found something other than a regular file under the name; the notice
  // is then an empty name, and every save is refused while the thing stays.
  bool foundSomethingElse() const { return refusedNoticed_; }

  // Ends the start-up reading: remembers the held document's text as the last written text
  // (the base of the next merge, "null" when nothing was read) and lets the document go.
  void releaseDocument();

  // The text this instance last wrote successfully, or what it read at start-up.
  std::string lastWrittenText() const;

  // A symbolic link under the session's name is read when it leads to a regular file of this
  // user that holds a session; that file is then what saves replace (the link stays), as long as
  // the link still leads to it. A link to anything else is refused like any other non-file.
  //
  // Writes the new document unless its text equals the last written text while the file still
  // holds an object. Keys noted unreadable are left out (see noteUnreadable). The last written
  // text changes only when the write succeeded, so a failed save is tried again next time.
  // An unreadable file on disk is never merged: it is kept aside first (once for the same
  // bytes), and when no copy can be made the save fails and the file stays. Something other
  // than a regular file under the name refuses the save and stays as it is.
  SaveResult save(const nlohmann::json& newDocument);

  // A key whose value on disk could not be read. While valueInForce is given, the key is left
  // out of every save whose new value still equals it (the user has not changed the setting);
  // without it the key is left out until forgetUnreadable.
  void noteUnreadable(const std::string& key,
                      std::optional<nlohmann::json> valueInForce = std::nullopt);
  void forgetUnreadable(const std::string& key);
  bool isUnreadable(const std::string& key) const;

 private:
  // True when these bytes of an unreadable file are kept in a copy, making one if need be.
  bool keptAside(std::string_view bytes, wxString* copy = nullptr);

  wxString path_;
  std::optional<nlohmann::json> held_;
  std::optional<std::string> keptBytes_;
  std::optional<wxString> unreadableNotice_;
  bool refusedNoticed_ = false;
  // The file a symbolic link under the session's name led to when it was read, when that file
  // held a session: saves replace it (see save).
  std::optional<std::string> linkedSession_;
  std::optional<std::string> lastText_;
  std::map<std::string, std::optional<nlohmann::json>, std::less<>> unreadable_;
};

// The process-wide store at sessionPath(), made on first use.
SessionStore& sessionStore();

// The process-wide document of the start-up readers: sessionStore().document().
const nlohmann::json& sessionJson();

// Reads one key of a section: when the document is an object holding key, runs read with its
// value. A JSON error thrown by read (a value of the wrong type) is caught: the message
// "{context} ignored: {error}" goes to the debug log, the key is noted unreadable in store
// (with the value in force given by valueInForce, when given, called after the failure) and
// false comes back. True when the key was absent or read without error. read should assign
// its results only once the value has proved readable, so a failure leaves the default.
bool readSessionKey(SessionStore& store, const nlohmann::json& document, std::string_view key,
                    const std::function<void(const nlohmann::json& value)>& read,
                    std::string_view context = "session",
                    const std::function<nlohmann::json()>& valueInForce = {});

// One start-up restore: the sections of the document applied one after the other, in a fixed
// order. A section whose value cannot be read (a JSON error thrown by its reader: a value of the
// wrong type, null included) is logged as "session ignored: {error} ("{key}")" and costs that
// section only; the sections after it are still applied. Once stop is called (a section the
// later ones depend on yielded nothing), the sections after it are not applied.
//
// Nothing that was not applied may be lost by the next save: finish notes every key of the
// document that was not applied in the store (SessionStore::noteUnreadable), logs the skipped
// ones in one line, and the saves then leave those keys as the file has them. A damaged key is
// written again once the user changes that setting (its value in force is taken when finish
// runs); a key skipped unread stays as the file has it for the whole run.
class SessionRestore {
 public:
  SessionRestore(SessionStore& store, const nlohmann::json& document);

  const nlohmann::json& document() const { return document_; }
  // The value of key, or null when the document lacks it.
  const nlohmann::json* find(std::string_view key) const;

  // Applies one section, named by keys (the first names it in the log; all of them are noted
  // when it fails or is skipped). True when apply ran to its end.
  bool section(std::initializer_list<std::string_view> keys, const std::function<void()>& apply);
  // The sections after this one are skipped.
  void stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }

  // Notes the keys that were not applied; inForce gives the document the window would write
  // now, for the damaged keys' values in force. Logs "session not restored: {keys}" when
  // sections were skipped.
  void finish(const std::function<nlohmann::json()>& inForce);

  const std::vector<std::string>& damagedKeys() const { return damaged_; }
  const std::vector<std::string>& skippedKeys() const { return skipped_; }

 private:
  SessionStore& store_;
  const nlohmann::json& document_;
  bool stopped_ = false;
  std::vector<std::string> damaged_;
  std::vector<std::string> skipped_;
};

// Typed reads for section readers; each throws nlohmann::json::type_error for a value of
// another JSON type (null included). Integers accept any number, a fraction cut toward zero,
// and are kept within the int range.
int sessionInt(const nlohmann::json& value);
bool sessionBool(const nlohmann::json& value);
// The string's text; the toolkit form converts from UTF-8 (invalid bytes give "").
const std::string& sessionString(const nlohmann::json& value);
wxString sessionWxString(const nlohmann::json& value);

}  // namespace tsl
