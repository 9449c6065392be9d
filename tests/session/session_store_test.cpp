#include "session/session_store.h"

#include "core/text.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>

namespace tsl {
namespace {

using nlohmann::json;
using test::TempDir;

mode_t fileMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(SessionFileTest, OnlyAnObjectRootCounts) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* contents;  // null: no file at all
    bool object;
  };
  const Case cases[] = {
      {"missing", nullptr, false},
      {"empty", "", false},
      {"array root", "[1, 2]", false},
      {"comment", "{\"a\": 1 /* note */}", false},
      {"trailing comma", "{\"a\": 1,}", false},
      {"truncated", "{\"a\": ", false},
      {"object", "{\"a\": 1}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / (std::string(c.name) + ".json");
    if (c.contents) dir.writeFile(std::string(c.name) + ".json", c.contents);
    const json read = readSessionFile(fromFileName(path));
    EXPECT_EQ(read.is_object(), c.object);
    if (!c.object) {
      EXPECT_TRUE(read.is_null());
    }
  }
  EXPECT_TRUE(readSessionFile(fromFileName(dir.path())).is_null());  // a directory
}

// An object whose member "a" holds arrays, depth levels in all.
std::string nested(int depth) {
  return "{\"a\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST(SessionFileTest, RepairsStrayBytesAndRefusesDeepNesting) {
  struct Case {
    const char* name;
    std::string bytes;
    bool object;
    bool unreadable;
  };
  const Case cases[] = {
      {"empty", "", false, false},
      {"Latin-1 byte in a string", "{\"theme\": \"dark\", \"name\": \"caf\xe9\"}", true, false},
      {"trailing comma", "{\"theme\": \"dark\",}", false, true},
      {"array root", "[1, 2]", false, true},
      {"as deep as allowed", nested(kSessionMaxDepth), true, false},
      {"one level too deep", nested(kSessionMaxDepth + 1), false, true},
      {"100,000 levels", nested(100000), false, true},
      {"brackets inside strings",
       "{\"a\": \"" + std::string(200, '[') + "\", \"b\": \"\\\"" + std::string(200, '{') + "\"}",
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SessionReading reading = readSessionText(c.bytes);
    EXPECT_EQ(reading.document.is_object(), c.object);
    EXPECT_EQ(reading.unreadable, c.unreadable);
    if (!c.object) {
      EXPECT_TRUE(reading.document.is_null());
    }
  }
  const json repaired = readSessionText("{\"theme\": \"dark\", \"name\": \"caf\xe9\"}").document;
  EXPECT_EQ(repaired["theme"], "dark");
  EXPECT_EQ(repaired["name"], "caf\u00e9");
}

TEST(SessionFileTest, WrittenFormRoundTrips) {
  const json document = {{"version", 1},
                         {"zeta", "caf\u00e9 \u2192"},
                         {"alpha", 0.1},
                         {"list", {1, 2}},
                         {"nested", {{"b", true}, {"a", nullptr}}}};
  const std::string text = sessionText(document);
  EXPECT_EQ(text,
            "{\n  \"alpha\": 0.1,\n  \"list\": [\n    1,\n    2\n  ],\n  \"nested\": {\n"
            "    \"a\": null,\n    \"b\": true\n  },\n  \"version\": 1,\n"
            "  \"zeta\": \"caf\u00e9 \u2192\"\n}");
  EXPECT_EQ(json::parse(text), document);
}

class SessionStoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  // A folder that does not exist yet, as on the first run.
  std::string path = dir / "Tessaline/session.json";
  wxString wxPath = fromFileName(path);
};

TEST_F(SessionStoreTest, FirstRunWritesPrivateFileThenSkipsUnchangedSaves) {
  SessionStore store(wxPath);
  EXPECT_TRUE(store.document().is_null());
  store.releaseDocument();
  EXPECT_EQ(store.lastWrittenText(), "null");

  const json document = {{"version", 1}, {"theme", "light"}};
  EXPECT_EQ(store.save(document), SessionStore::SaveResult::Written);
  EXPECT_EQ(readSessionFile(wxPath), document);
  EXPECT_EQ(fileMode(path), 0600u);
  EXPECT_EQ(fileMode(dir / "Tessaline"), 0700u);

  dir.writeFile("Tessaline/session.json", sessionText(document) + " ");  // marks a rewrite
  EXPECT_EQ(store.save(document), SessionStore::SaveResult::Unchanged);
  EXPECT_EQ(test::readFile(path), sessionText(document) + " ");

  // A file deleted or broken underneath is written again in full.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_EQ(store.save(document), SessionStore::SaveResult::Written);
  dir.writeFile("Tessaline/session.json", "[\"broken\"]");
  EXPECT_EQ(store.save(document), SessionStore::SaveResult::Written);
  EXPECT_EQ(readSessionFile(wxPath), document);
}

TEST_F(SessionStoreTest, ReplacesAWorldReadableFileWithAPrivateOne) {
  dir.writeFile("Tessaline/session.json", "{\"version\": 1}");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  SessionStore store(wxPath);
  store.releaseDocument();
  EXPECT_EQ(store.save({{"version", 1}, {"theme", "dark"}}), SessionStore::SaveResult::Written);
  EXPECT_EQ(fileMode(path), 0600u);
}

TEST_F(SessionStoreTest, TwoInstancesKeepEachOthersChanges) {
  dir.writeFile("Tessaline/session.json", sessionText({{"version", 1},
                                                       {"theme", "dark"},
                                                       {"layout", "2LR"},
                                                       {"findFiles", {{"name", "*.txt"}}},
                                                       {"futureKey", 7}}));
  SessionStore a(wxPath);
  SessionStore b(wxPath);
  json docA = a.document();
  json docB = b.document();
  a.releaseDocument();
  b.releaseDocument();
  docA.erase("futureKey");  // a version that does not know this key
  docB.erase("futureKey");

  docB["theme"] = "light";
  docB["findFiles"] = {{"name", "*.cpp"}};
  EXPECT_EQ(b.save(docB), SessionStore::SaveResult::Written);

  docA["layout"] = "4Q";
  docA["findFiles"] = {{"size", 10}};
  EXPECT_EQ(a.save(docA), SessionStore::SaveResult::Written);

  const json file = readSessionFile(wxPath);
  EXPECT_EQ(file["theme"], "light");                   // B's change, untouched by A
  EXPECT_EQ(file["layout"], "4Q");                     // A's change
  EXPECT_EQ(file["findFiles"], json({{"size", 10}}));  // both changed it: last writer, whole
  EXPECT_EQ(file["futureKey"], 7);                     // never written, never removed
}

TEST_F(SessionStoreTest, NamesThatAreNotUtf8NeverMakeASaveThrow) {
  SessionStore store(wxPath);
  store.releaseDocument();
  const json document = {{"version", 1}, {"history", {std::string("/tmp/bad\xff\xfename")}}};
  SessionStore::SaveResult result{};
  ASSERT_NO_THROW(result = store.save(document));
  EXPECT_EQ(result, SessionStore::SaveResult::Written);
  EXPECT_EQ(readSessionFile(wxPath)["history"][0], "/tmp/bad\uFFFD\uFFFDname");
  // The repaired value is what was written, so the same session is not written again.
  EXPECT_EQ(store.save(document), SessionStore::SaveResult::Unchanged);

  // A path kept as the toolkit's text of the name comes back as exactly those bytes.
  const std::string name = "/tmp/bad\xff\xfename";
  const json withPath = {{"version", 1}, {"panels", {toUtf8(fromFileName(name))}}};
  EXPECT_EQ(store.save(withPath), SessionStore::SaveResult::Written);
  EXPECT_EQ(toFileName(sessionWxString(readSessionFile(wxPath)["panels"][0])), name);
}

// The copies of unreadable files beside the session file, by name.
std::map<std::string, std::string> keptCopies(const std::string& sessionFile) {
  const std::string folder = sessionFile.substr(0, sessionFile.rfind('/'));
  const std::string prefix = sessionFile.substr(folder.size() + 1) + ".broken-";
  std::map<std::string, std::string> copies;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) copies[name] = test::readFile(entry.path().string());
  }
  return copies;
}

std::string stampAt(std::time_t when) {
  std::tm parts{};
  ::localtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%S", &parts);
  return text;
}

TEST_F(SessionStoreTest, UnreadableFileIsKeptAsideOnceBeforeItIsReplaced) {
  const std::string broken = "{\"theme\": \"dark\", \"name\": \"caf\xe9\",}";
  dir.writeFile("Tessaline/session.json", broken);
  // Copies of earlier starts that took the names of the coming seconds stay as they are.
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now - 1; t <= now + 10; ++t) {
    dir.writeFile("Tessaline/session.json.broken-" + stampAt(t), "earlier copy");
  }
  const auto earlier = keptCopies(path);

  SessionStore store(wxPath);
  EXPECT_TRUE(store.document().is_null());
  const std::optional<wxString> notice = store.takeUnreadableNotice();
  ASSERT_TRUE(notice.has_value());
  const std::string copy = toFileName(*notice);
  EXPECT_EQ(copy.rfind(path + ".broken-", 0), 0u) << copy;
  EXPECT_EQ(test::readFile(copy), broken);  // the bytes as they were, stray byte and all
  EXPECT_EQ(fileMode(copy), 0600u);
  EXPECT_FALSE(store.takeUnreadableNotice().has_value());  // told once
  auto copies = keptCopies(path);
  EXPECT_EQ(copies.size(), earlier.size() + 1);
  for (const auto& [name, contents] : earlier) EXPECT_EQ(copies[name], contents) << name;

  // The first save replaces the file without making a second copy of the same bytes.
  store.releaseDocument();
  const json document = {{"version", 1}, {"theme", "light"}};
  EXPECT_EQ(store.save(document), SessionStore::SaveResult::Written);
  EXPECT_EQ(readSessionFile(wxPath), document);
  EXPECT_EQ(keptCopies(path).size(), earlier.size() + 1);

  // A file broken while the program runs is kept too before a save replaces it, and nothing of
  // it is merged.
  const std::string deep = nested(100000);
  dir.writeFile("Tessaline/session.json", deep);
  const json changed = {{"version", 1}, {"theme", "dark"}};
  EXPECT_EQ(store.save(changed), SessionStore::SaveResult::Written);
  EXPECT_EQ(readSessionFile(wxPath), changed);
  copies = keptCopies(path);
  EXPECT_EQ(copies.size(), earlier.size() + 2);
  EXPECT_EQ(std::count_if(copies.begin(), copies.end(),
                          [&](const auto& copy) { return copy.second == deep; }),
            1);
}

// Something other than a regular file under the session's name is never read, replaced or
// changed, and no link is followed: the user is told once and every save is refused. A file
// that shares its contents with another name (a hard link) is replaced by a new file, so the
// other name keeps what it held.
TEST_F(SessionStoreTest, OnlyARegularFileIsReadOrReplaced) {
  const std::string other = dir.writeFile("elsewhere/passwd", "root:x:0:0::/root:/bin/sh\n");
  ASSERT_EQ(::chmod(other.c_str(), 0644), 0);
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"link to a file that is not a session", [&] { ::symlink(other.c_str(), path.c_str()); }},
      {"link to a session of another user",
       [&] {
         const std::string session = dir.writeFile("elsewhere/session.json", "{\"version\": 1}");
         // As a plain user no file can be given away: the case then needs root.
         if (test::runningAsRoot()) {
           ASSERT_EQ(::chown(session.c_str(), 65534, 65534), 0);
         }
         ::symlink(session.c_str(), path.c_str());
       }},
      {"dangling link", [&] { ::symlink((dir / "elsewhere/made").c_str(), path.c_str()); }},
      {"folder", [&] { std::filesystem::create_directory(path); }},
      {"fifo", [&] { ::mkfifo(path.c_str(), 0600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!test::runningAsRoot() &&
        std::string_view(c.name).find("another user") != std::string_view::npos)
      continue;
    std::filesystem::remove_all(dir / "Tessaline");
    std::filesystem::create_directories(dir / "Tessaline");
    c.make();
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    SessionStore store(wxPath);
    EXPECT_TRUE(store.document().is_null());
    EXPECT_EQ(store.takeUnreadableNotice(), std::optional<wxString>(wxString()));
    EXPECT_TRUE(store.foundSomethingElse());
    store.releaseDocument();
    EXPECT_EQ(store.save({{"version", 1}, {"theme", "dark"}}), SessionStore::SaveResult::Refused);
    store.document();
    EXPECT_FALSE(store.takeUnreadableNotice().has_value()) << "told once";

    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere/made"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Tessaline"),
                            std::filesystem::directory_iterator()),
              1)
        << "no copy and no temporary";
  }
  EXPECT_EQ(test::readFile(other), "root:x:0:0::/root:/bin/sh\n");
  EXPECT_EQ(fileMode(other), 0644u);
  if (test::runningAsRoot()) {
    EXPECT_EQ(test::readFile(dir / "elsewhere/session.json"), "{\"version\": 1}");
  }

  std::filesystem::remove_all(dir / "Tessaline");
  dir.writeFile("Tessaline/session.json", "{\"version\": 1}");
  const std::string twin = dir / "twin.json";
  ASSERT_EQ(::link(path.c_str(), twin.c_str()), 0);
  ASSERT_EQ(::chmod(twin.c_str(), 0644), 0);
  SessionStore store(wxPath);
  EXPECT_EQ(store.document(), json({{"version", 1}}));
  store.releaseDocument();
  EXPECT_EQ(store.save({{"version", 1}, {"theme", "dark"}}), SessionStore::SaveResult::Written);
  EXPECT_EQ(readSessionFile(wxPath)["theme"], "dark");
  EXPECT_EQ(fileMode(path), 0600u);
  EXPECT_EQ(test::readFile(twin), "{\"version\": 1}");
  EXPECT_EQ(fileMode(twin), 0644u);
}

// Settings kept in a repository of dotfiles and linked into place: read through the link,
// saved by replacing the file it leads to, and the link stays.
TEST_F(SessionStoreTest, ALinkToTheUsersOwnSessionIsReadAndSavedThrough) {
  const std::string kept = dir.writeFile("dotfiles/tessaline/session.json", "{\"version\": 1}");
  std::filesystem::create_directories(dir / "Tessaline");
  ASSERT_EQ(::symlink("../dotfiles/tessaline/session.json", path.c_str()), 0);
  SessionStore store(wxPath);
  EXPECT_EQ(store.document(), json({{"version", 1}}));
  EXPECT_FALSE(store.takeUnreadableNotice().has_value());
  EXPECT_FALSE(store.foundSomethingElse());
  store.releaseDocument();
  EXPECT_EQ(store.save({{"version", 1}, {"theme", "dark"}}), SessionStore::SaveResult::Written);
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(std::filesystem::read_symlink(path), "../dotfiles/tessaline/session.json");
  EXPECT_EQ(readSessionFile(fromFileName(kept))["theme"], "dark");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "dotfiles/tessaline"),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary left beside the file";

  // The link moved to another file meanwhile: nothing is written through it.
  const std::string moved = dir.writeFile("dotfiles/other.json", "{\"version\": 1}");
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::symlink(moved.c_str(), path.c_str()), 0);
  EXPECT_EQ(store.save({{"version", 1}, {"theme", "light"}}), SessionStore::SaveResult::Refused);
  EXPECT_EQ(test::readFile(moved), "{\"version\": 1}");
}

// A save killed midway leaves its temporary file; the next save in that folder removes the ones
// whose process is gone and never one of a living process.
TEST_F(SessionStoreTest, ASaveRemovesTheTemporariesOfKilledSaves) {
  dir.writeFile("Tessaline/session.json", "{\"version\": 1}");
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = fmt::format("{}.tsln-save-{}-0", path, child);
  const std::string otherFile =
      fmt::format("{}/notes.txt.tsln-save-{}-3", dir / "Tessaline", child);
  const std::string living = fmt::format("{}.tsln-save-{}-0", path, ::getppid());
  const std::string unlike = fmt::format("{}.tsln-save-{}-x", path, child);
  for (const std::string& name : {dead, otherFile, living, unlike}) {
    std::ofstream(name) << "half";
  }
  SessionStore store(wxPath);
  store.document();
  store.releaseDocument();
  EXPECT_EQ(store.save({{"version", 1}, {"theme", "dark"}}), SessionStore::SaveResult::Written);
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_FALSE(std::filesystem::exists(otherFile));
  EXPECT_TRUE(std::filesystem::exists(living));
  EXPECT_TRUE(std::filesystem::exists(unlike));
}

TEST_F(SessionStoreTest, FailedWriteIsTriedAgain) {
  if (!test::runningAsRoot()) GTEST_SKIP() << "needs root to become another user";
  dir.openToEveryone();
  const std::string folder = dir.makeDir("own");
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  // As an ordinary user, who cannot write into a read-only folder; the body's results come
  // back as its exit status.
  const int status = test::runAsUnprivileged([&]() -> int {
    const wxString file = fromFileName(folder + "/session.json");
    const json before = {{"version", 1}, {"theme", "dark"}};
    SessionStore store(file);
    store.releaseDocument();
    if (store.save(before) != SessionStore::SaveResult::Written) return 11;
    const json after = {{"version", 1}, {"theme", "light"}};
    ::chmod(folder.c_str(), 0500);
    if (store.save(after) != SessionStore::SaveResult::Failed) return 12;
    if (readSessionFile(file) != before) return 13;
    ::chmod(folder.c_str(), 0700);
    if (store.save(after) != SessionStore::SaveResult::Written) return 14;
    if (readSessionFile(file) != after) return 15;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(SessionStoreTest, UnreadableKeyKeepsItsValueOnDiskUntilChanged) {
  dir.writeFile("Tessaline/session.json",
                sessionText({{"version", 1}, {"layout", 5}, {"active", 1}}));
  SessionStore store(wxPath);
  std::string layout = "2LR";  // the default
  int active = 0;
  const json& document = store.document();
  EXPECT_FALSE(readSessionKey(
      store, document, "layout", [&](const json& v) { layout = sessionString(v); }, "session",
      [&] { return json(layout); }));
  EXPECT_TRUE(
      readSessionKey(store, document, "active", [&](const json& v) { active = sessionInt(v); }));
  EXPECT_TRUE(readSessionKey(store, document, "missing", [&](const json&) { FAIL(); }));
  store.releaseDocument();
  EXPECT_EQ(layout, "2LR");
  EXPECT_EQ(active, 1);
  EXPECT_TRUE(store.isUnreadable("layout"));

  EXPECT_EQ(store.save({{"version", 1}, {"layout", layout}, {"active", 2}}),
            SessionStore::SaveResult::Written);
  json file = readSessionFile(wxPath);
  EXPECT_EQ(file["layout"], 5);  // still what the user's file said
  EXPECT_EQ(file["active"], 2);

  layout = "4Q";  // the user really changed it
  EXPECT_EQ(store.save({{"version", 1}, {"layout", layout}, {"active", 2}}),
            SessionStore::SaveResult::Written);
  EXPECT_EQ(readSessionFile(wxPath)["layout"], "4Q");
}

TEST(SessionValueTest, TypedReads) {
  EXPECT_EQ(sessionInt(json(11.7)), 11);
  EXPECT_EQ(sessionInt(json(-11.7)), -11);
  EXPECT_EQ(sessionInt(json(1e300)), std::numeric_limits<int>::max());
  EXPECT_EQ(sessionInt(json(-1e300)), std::numeric_limits<int>::min());
  EXPECT_EQ(sessionInt(json(std::uint64_t{1} << 40)), std::numeric_limits<int>::max());
  EXPECT_EQ(sessionInt(json(-5)), -5);
  for (const json& wrong : {json(true), json("3"), json(), json::array()}) {
    SCOPED_TRACE(wrong.dump());
    EXPECT_THROW(sessionInt(wrong), json::type_error);
  }
  EXPECT_THROW(sessionBool(json(1)), json::type_error);
  EXPECT_THROW(sessionString(json(1)), json::type_error);
  EXPECT_EQ(sessionWxString(json("caf\u00e9")), wxString::FromUTF8("caf\u00e9"));
}

}  // namespace
}  // namespace tsl

namespace tsl {
namespace {

// A restore's sections in order: a damaged one costs itself only, the ones after a stop are
// not applied, and the next save leaves every key that was not applied as the file has it, a
// damaged one only until the user changes that setting.
TEST_F(SessionStoreTest, RestoreKeepsWhatItCouldNotApplyOnDisk) {
  const json file = {{"version", 1},  {"first", 1},     {"broken", "x"},
                     {"after", true}, {"skipped", "s"}, {"absentLater", nullptr}};
  dir.writeFile("Tessaline/session.json", sessionText(file));
  SessionStore store(wxPath);
  SessionRestore restore(store, store.document());
  std::vector<std::string> applied;
  int broken = 0;
  EXPECT_TRUE(restore.section({"first"}, [&] { applied.push_back("first"); }));
  EXPECT_FALSE(restore.section({"broken"}, [&] {
    broken = sessionInt(*restore.find("broken"));
    applied.push_back("broken");
  }));
  EXPECT_TRUE(restore.section({"after"}, [&] { applied.push_back("after"); }));
  restore.stop();
  EXPECT_FALSE(restore.section({"skipped", "missing"}, [&] { applied.push_back("skipped"); }));
  restore.finish([&] { return json{{"broken", broken}, {"skipped", "default"}}; });
  EXPECT_EQ(applied, (std::vector<std::string>{"first", "after"}));
  EXPECT_EQ(restore.damagedKeys(), std::vector<std::string>{"broken"});
  // Only keys the file has are noted.
  EXPECT_EQ(restore.skippedKeys(), std::vector<std::string>{"skipped"});
  store.releaseDocument();

  const json unchanged = {
      {"version", 1}, {"first", 2}, {"broken", 0}, {"after", false}, {"skipped", "default"}};
  EXPECT_EQ(store.save(unchanged), SessionStore::SaveResult::Written);
  json saved = readSessionFile(wxPath);
  EXPECT_EQ(saved["first"], 2);
  EXPECT_EQ(saved["after"], false);
  EXPECT_EQ(saved["broken"], "x");
  EXPECT_EQ(saved["skipped"], "s");

  json changed = unchanged;
  changed["broken"] = 3;
  changed["skipped"] = "changed";
  EXPECT_EQ(store.save(changed), SessionStore::SaveResult::Written);
  saved = readSessionFile(wxPath);
  EXPECT_EQ(saved["broken"], 3);
  EXPECT_EQ(saved["skipped"], "s");  // never read, so never replaced in this run

  // A new reading starts without the old notes.
  store.document();
  EXPECT_FALSE(store.isUnreadable("broken"));
}

}  // namespace
}  // namespace tsl
