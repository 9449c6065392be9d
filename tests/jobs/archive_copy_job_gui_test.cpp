#include "jobs/archive_copy_job.h"

#include "archive/archive_fixtures.h"
#include "archive/archive_model.h"
#include "archive/index_test_support.h"
#include "archive/member_store.h"
#include "core/operation_log.h"
#include "core/text.h"
#include "jobs/job_framework.h"
#include "platform/system_error.h"
#include "support/damaged_tars.h"
#include "support/files.h"
#include "support/gui_test.h"
#include "support/job_owner.h"
#include "support/own_mounts.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

// One member of a tar made by Python's tarfile, which writes any name it is given.
struct Member {
  enum Kind { File, Dir, Symlink, Hardlink, Fifo, CharDevice };
  Member(Kind k, std::string n, std::string d = {}, int m = 0644, long t = 1500000000)
      : kind(k), name(std::move(n)), data(std::move(d)), mode(m), mtime(t) {}
  Kind kind = File;
  std::string name;
  std::string data;  // contents, or the link text
  int mode = 0644;
  long mtime = 1500000000;
};

std::string pythonBytes(const std::string& text) {
  std::string literal = "b'";
  for (unsigned char c : text) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    literal += hex;
  }
  return literal + "'";
}

// Writes the members, in order, into dir/name as a tar (gzip-compressed for ".tar.gz").
std::string makeTar(const TempDir& dir, const std::string& name,
                    const std::vector<Member>& members) {
  std::string program =
      "import io, tarfile\n"
      "t = tarfile.open('" +
      name + "', 'w:gz' if '" + name +
      "'.endswith('.gz') else 'w', format=tarfile.GNU_FORMAT)\n"
      "def add(kind, name, data, mode, mtime):\n"
      "    info = tarfile.TarInfo(name.decode('utf-8', 'surrogateescape'))\n"
      "    info.mode = mode\n"
      "    info.mtime = mtime\n"
      "    body = None\n"
      "    if kind == 1: info.type = tarfile.DIRTYPE\n"
      "    elif kind == 2: info.type = tarfile.SYMTYPE; info.linkname = data.decode()\n"
      "    elif kind == 3: info.type = tarfile.LNKTYPE; info.linkname = data.decode()\n"
      "    elif kind == 4: info.type = tarfile.FIFOTYPE\n"
      "    elif kind == 5: info.type = tarfile.CHRTYPE; info.devmajor = 1; info.devminor = 3\n"
      "    else: info.size = len(data); body = io.BytesIO(data)\n"
      "    t.addfile(info, body)\n";
  for (const Member& m : members) {
    program += "add(" + std::to_string(static_cast<int>(m.kind)) + ", " + pythonBytes(m.name) +
               ", " + pythonBytes(m.data) + ", " + std::to_string(m.mode) + ", " +
               std::to_string(m.mtime) + ")\n";
  }
  program += "t.close()\n";
  test::runPython(dir.path(), program);
  return dir / name;
}

using test::exists;

std::string linkText(const std::string& path) {
  char buffer[4096];
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  return n < 0 ? std::string("<no link>") : std::string(buffer, static_cast<size_t>(n));
}

struct stat statOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

// Every name below root, recursively, for "nothing else appeared" checks.
void listInto(const std::string& root, const std::string& prefix, std::vector<std::string>& names) {
  DIR* dir = ::opendir(root.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(prefix + name);
    if (entry->d_type == DT_DIR) listInto(root + "/" + name, prefix + name + "/", names);
  }
  ::closedir(dir);
}

std::vector<std::string> namesBelow(const std::string& root) {
  std::vector<std::string> names;
  listInto(root, "", names);
  std::sort(names.begin(), names.end());
  return names;
}

class ArchiveCopyJobTest : public test::JobOwnerTest {
 protected:
  void SetUp() override {
    ArchiveMemberStore::instance().clear();
    JobOwnerTest::SetUp();
    log = std::make_shared<OperationLog>("Copy", "");
  }

  ArchiveCopyJob::Request request(const std::string& archive, std::vector<wxString> selected,
                                  const std::string& destination) {
    ArchiveCopyJob::Request r;
    r.location = ArchiveLocation(fromFileName(archive));
    r.selected = std::move(selected);
    r.destinationDir = fromFileName(destination);
    r.log = log;
    return r;
  }

  ArchiveCopyJob::Result run(ArchiveCopyJob::Request r, CollisionQuestion question = {}) {
    bool done = false;
    ArchiveCopyJob::Result result;
    ArchiveCopyJob::Callbacks callbacks;
    callbacks.onProgress = [this](JobProgress::Snapshot) { ++progressReports; };
    callbacks.onResult = [&](ArchiveCopyJob::Result r) {
      result = std::move(r);
      done = true;
    };
    callbacks.onCollision = std::move(question);
    auto job = ArchiveCopyJob::start(owner, std::move(r), std::move(callbacks));
    EXPECT_TRUE(test::waitFor([&] { return done; }, std::chrono::seconds(60)));
    EXPECT_TRUE(test::waitFor([&] { return job->control()->finished.load(); }));
    return result;
  }

  // Run with a file-size limit of 256 KiB, which makes a longer write fail as a full disk would.
  ArchiveCopyJob::Result runWithFileSizeLimit(ArchiveCopyJob::Request r) {
    struct rlimit before {};
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    limited.rlim_cur = 256 * 1024;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const ArchiveCopyJob::Result result = run(std::move(r));
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, previous);
    return result;
  }

  // The log's lines of one kind that mention fragment.
  int logCount(std::int32_t kind, const std::string& fragment) const {
    int count = 0;
    for (const OperationLog::Line& line : log->text()) {
      if (line.style == OperationLog::kNoteStyle + kind &&
          toUtf8(line.text).find(fragment) != std::string::npos)
        ++count;
    }
    return count;
  }

  TempDir dir;
  std::shared_ptr<OperationLog> log;
  int progressReports = 0;
};

TEST_F(ArchiveCopyJobTest, CopiesMarkedMembersWithTimesAndModes) {
  const std::string archive =
      makeTar(dir, "a.tar.gz",
              {{Member::Dir, "top", "", 0755, 1400000000},
               {Member::File, "top/run.sh", "#!/bin/sh\n", 0755, 1300000000},
               {Member::File, "top/sub/a.txt", "alpha", 0644, 1200000000},
               {Member::File, "other.txt", "not marked"}});
  const std::string out = dir / "out";
  ArchiveCopyJob::Request r = request(archive, {"top"}, out);
  r.totalBytes = 15;
  const ArchiveCopyJob::Result result = run(std::move(r));

  EXPECT_EQ(result.done, 3);  // top, run.sh, a.txt
  EXPECT_EQ(result.total, 3);
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(result.bytesDone, 15);
  EXPECT_FALSE(result.stopped);
  EXPECT_FALSE(result.cancelled);
  EXPECT_GE(progressReports, 1);
  EXPECT_EQ(test::readFile(out + "/top/sub/a.txt"), "alpha");
  EXPECT_FALSE(exists(out + "/other.txt"));
  EXPECT_EQ(statOf(out + "/top").st_mtim.tv_sec, 1400000000);
  EXPECT_EQ(statOf(out + "/top/run.sh").st_mtim.tv_sec, 1300000000);
  EXPECT_NE(statOf(out + "/top/run.sh").st_mode & 0100, 0u);
  EXPECT_EQ(statOf(out + "/top/sub/a.txt").st_mode & 0111, 0u);
  EXPECT_FALSE(log->hasContent());
}

TEST_F(ArchiveCopyJobTest, NamesThatAreNotUtf8AndZipMembersComeOutAsShown) {
  // The archive layer shows a name that is not UTF-8 with each byte as the character of that
  // code; that is the name the user marks and the name that lands on disk, never an empty one.
  const std::string tar = makeTar(dir, "names.tar", {{Member::File, "raw-\xff\xfe.txt", "raw"}});
  const std::string fromTar = dir / "out-tar";
  EXPECT_EQ(run(request(tar, {wxString(L"raw-\u00ff\u00fe.txt")}, fromTar)).done, 1);
  EXPECT_EQ(test::readFile(fromTar + "/raw-\xc3\xbf\xc3\xbe.txt"), "raw");

  test::runPython(dir.path(),
                  "import zipfile\n"
                  "with zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                  "    z.writestr('d/', '')\n"
                  "    z.writestr('d/f.txt', 'zipped ' * 1000)\n"
                  "    link = zipfile.ZipInfo('d/l')\n"
                  "    link.create_system = 3\n"
                  "    link.external_attr = 0o120777 << 16\n"
                  "    z.writestr(link, 'f.txt')\n");
  const std::string fromZip = dir / "out-zip";
  const ArchiveCopyJob::Result result = run(request(dir / "a.zip", {"d"}, fromZip));
  EXPECT_EQ(result.done, 3);
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(test::readFile(fromZip + "/d/f.txt").size(), 7000u);
  EXPECT_EQ(linkText(fromZip + "/d/l"), "f.txt");
}

TEST_F(ArchiveCopyJobTest, MembersLandRelativeToThePanelsDirectory) {
  const std::string archive = makeTar(
      dir, "a.tar", {{Member::File, "docs/a/b.txt", "b"}, {Member::File, "docs/c.txt", "c"}});
  const std::string out = dir / "out";
  ArchiveCopyJob::Request r = request(archive, {"docs/a"}, out + "/");
  r.baseDir = "docs";
  const ArchiveCopyJob::Result result = run(std::move(r));
  EXPECT_EQ(result.done, 1);
  EXPECT_EQ(test::readFile(out + "/a/b.txt"), "b");
  EXPECT_EQ(namesBelow(out), (std::vector<std::string>{"a", "a/b.txt"}));
}

// Every trick a hostile archive can play, in one archive: nothing may appear outside the
// destination, and each refusal is one failed line.
TEST_F(ArchiveCopyJobTest, HostileMembersNeverReachOutsideTheDestination) {
  const std::string outside = dir.makeDir("outside");
  const std::string out = dir.makeDir("work/out");
  ASSERT_EQ(::symlink(outside.c_str(), (out + "/pre").c_str()), 0);  // placed before the copy

  const std::string archive =
      makeTar(dir, "evil.tar",
              {{Member::File, "../escape1.txt", "x"},
               {Member::File, "safe/../../escape2.txt", "x"},
               {Member::File, "/abs/escape3.txt", "x"},
               {Member::File, "b\\..\\..\\escape6.txt", "x"},  // climbs where a backslash separates
               {Member::Symlink, "esc", outside},              // absolute link text
               {Member::File, "esc/planted.txt", "x"},         // through the link above
               {Member::File, "pre/planted.txt", "x"},         // through a link already there
               {Member::Symlink, "a/up2", "../../escape4"},    // climbs two from one deep
               {Member::Symlink, "a/up1", "../fine"},          // climbs one: stays
               {Member::Symlink, "dot", "."},
               {Member::Symlink, "q/l", "../dot/../escape5"},  // ".." after a link
               {Member::File, "ok.txt", "ok"}});
  const ArchiveCopyJob::Result result = run(request(
      archive, {"abs", "b\\..\\..\\escape6.txt", "esc", "pre", "a", "dot", "q", "ok.txt", "safe"},
      out));

  EXPECT_TRUE(namesBelow(outside).empty());
  EXPECT_EQ(namesBelow(dir / "work"),
            (std::vector<std::string>{"out", "out/a", "out/a/up1", "out/dot", "out/esc",
                                      "out/esc/planted.txt", "out/ok.txt", "out/pre", "out/q"}));
  EXPECT_EQ(linkText(out + "/a/up1"), "../fine");
  EXPECT_EQ(linkText(out + "/pre"), outside);  // left as it was
  EXPECT_TRUE(S_ISDIR(statOf(out + "/esc").st_mode));
  // "../escape1.txt" and "safe/../../escape2.txt" are names the listing never shows, so they
  // were not chosen: neither counted nor reported.
  EXPECT_EQ(logCount(OperationLog::kFailed,
                     "names a place outside the destination, so it was not extracted"),
            2);
  EXPECT_EQ(
      logCount(OperationLog::kFailed, "which is outside the destination, so it was not created"),
      3);
  EXPECT_EQ(logCount(OperationLog::kFailed, "lies behind a symbolic link"), 1);
  EXPECT_EQ(result.failed, 6);
  EXPECT_EQ(result.done, 4);  // esc/planted.txt, a/up1, dot, ok.txt
  EXPECT_EQ(result.total, result.done + result.failed);
}

// Members that cannot be extracted as what they are: each is one failed line with its
// reason, never an empty file counted as extracted.
TEST_F(ArchiveCopyJobTest, MembersThatCannotBeMadeAreRefusedWithTheirReason) {
  const std::string outside = dir.makeDir("outside");
  test::writeBytes(outside + "/secret.txt", "secret");
  const std::string longName(300, 'n');
  const std::string archive = makeTar(dir, "odd.tar",
                                      {{Member::Hardlink, "climbing", "../outside/secret.txt"},
                                       {Member::Hardlink, "absolute", outside + "/secret.txt"},
                                       {Member::Fifo, "pipe"},
                                       {Member::CharDevice, "dev"},
                                       {Member::File, longName, "too long"},
                                       {Member::File, "ok.txt", "ok"}});
  const std::string out = dir.makeDir("work/out");
  const ArchiveCopyJob::Result result = run(
      request(archive, {"climbing", "absolute", "pipe", "dev", wxString(longName), "ok.txt"}, out));

  EXPECT_EQ(result.done, 1);
  EXPECT_EQ(result.failed, 5);
  EXPECT_EQ(result.total, 6);
  EXPECT_EQ(namesBelow(dir / "work"), (std::vector<std::string>{"out", "out/ok.txt"}));
  EXPECT_EQ(test::readFile(outside + "/secret.txt"), "secret");
  EXPECT_EQ(logCount(OperationLog::kFailed,
                     "is a hard link to ../outside/secret.txt, which is outside the destination"),
            1);
  EXPECT_EQ(logCount(OperationLog::kFailed, "is a hard link to " + outside +
                                                "/secret.txt, which is outside the destination"),
            1);
  EXPECT_EQ(logCount(OperationLog::kFailed, "is a named pipe, so it was not extracted"), 1);
  EXPECT_EQ(logCount(OperationLog::kFailed, "is a device, so it was not extracted"), 1);
  EXPECT_EQ(
      logCount(OperationLog::kFailed, "could not be created: " + systemErrorText(ENAMETOOLONG)), 1);
}

TEST_F(ArchiveCopyJobTest, ALinkIsJudgedFromWhereItLands) {
  const std::string archive = makeTar(dir, "a.tar", {{Member::Symlink, "docs/l", "../secret"}});
  struct Case {
    const char* baseDir;
    const char* selected;
    const char* link;
    bool made;
  };
  const Case cases[] = {{"", "docs", "docs/l", true}, {"docs", "docs/l", "l", false}};
  for (const Case& c : cases) {
    const std::string out = dir.makeDir(std::string("out-") + (c.made ? "made" : "refused"));
    ArchiveCopyJob::Request r = request(archive, {c.selected}, out);
    r.baseDir = c.baseDir;
    const ArchiveCopyJob::Result result = run(std::move(r));
    EXPECT_EQ(exists(out + "/" + c.link), c.made) << c.baseDir;
    EXPECT_EQ(result.failed, c.made ? 0 : 1) << c.baseDir;
  }
}

TEST_F(ArchiveCopyJobTest, OverwritingReplacesTheNameNotWhatItSharesOrLeadsTo) {
  const std::string outside = dir.makeDir("outside");
  const std::string out = dir.makeDir("out");
  test::writeBytes(out + "/f.txt", "old");
  ASSERT_EQ(::link((out + "/f.txt").c_str(), (outside + "/keep.txt").c_str()), 0);
  test::writeBytes(outside + "/target.txt", "target");
  ASSERT_EQ(::symlink((outside + "/target.txt").c_str(), (out + "/g.txt").c_str()), 0);

  const std::string archive =
      makeTar(dir, "a.tar", {{Member::File, "f.txt", "new"}, {Member::File, "g.txt", "new too"}});
  ArchiveCopyJob::Request r = request(archive, {"f.txt", "g.txt"}, out);
  r.ifExists = CopyJob::IfExists::OverwriteExisting;
  const ArchiveCopyJob::Result result = run(std::move(r));

  EXPECT_EQ(result.done, 2);
  EXPECT_EQ(test::readFile(out + "/f.txt"), "new");
  EXPECT_EQ(test::readFile(outside + "/keep.txt"), "old");
  EXPECT_TRUE(S_ISREG(statOf(out + "/g.txt").st_mode));
  EXPECT_EQ(test::readFile(out + "/g.txt"), "new too");
  EXPECT_EQ(test::readFile(outside + "/target.txt"), "target");
  EXPECT_EQ(namesBelow(out), (std::vector<std::string>{"f.txt", "g.txt"}));  // no temporaries left
}

TEST_F(ArchiveCopyJobTest, CollisionPoliciesAndAnswers) {
  const std::string archive = makeTar(dir, "a.tar",
                                      {{Member::File, "one.txt", "new1", 0644, 1600000000},
                                       {Member::File, "two.txt", "new2", 0644, 1600000000}});
  struct Case {
    const char* name;
    std::int32_t ifExists;
    std::vector<CopyAnswer> answers;  // in the order asked; the last one repeats
    bool toAll;
    int questions;
    const char* one;  // contents afterwards
    const char* two;
    std::int64_t done;
    std::int64_t skipped;
    std::int64_t total;
    bool cancelled;
  };
  const Case cases[] = {
      {"skip",
       CopyJob::IfExists::SkipExisting,
       {CopyAnswer::Skip},
       false,
       0,
       "old1",
       "old2",
       0,
       2,
       2,
       false},
      // Same sizes, and the existing files are newer: nothing to do.
      {"newer",
       CopyJob::IfExists::OverwriteIfNewerOrResized,
       {CopyAnswer::Skip},
       false,
       0,
       "old1",
       "old2",
       0,
       2,
       2,
       false},
      {"skip all",
       CopyJob::IfExists::AskEachTime,
       {CopyAnswer::Skip},
       true,
       1,
       "old1",
       "old2",
       0,
       2,
       2,
       false},
      {"overwrite each",
       CopyJob::IfExists::AskEachTime,
       {CopyAnswer::Overwrite},
       false,
       2,
       "new1",
       "new2",
       2,
       0,
       2,
       false},
      // Cancel ends the copy at the question: nothing counts as skipped, and the total still
      // counts both members asked for, reached or not.
      {"cancel",
       CopyJob::IfExists::AskEachTime,
       {CopyAnswer::Cancel},
       false,
       1,
       "old1",
       "old2",
       0,
       0,
       2,
       true},
      {"overwrite, then cancel",
       CopyJob::IfExists::AskEachTime,
       {CopyAnswer::Overwrite, CopyAnswer::Cancel},
       false,
       2,
       "new1",
       "old2",
       1,
       0,
       2,
       true},
  };
  for (const Case& c : cases) {
    const std::string out = dir.makeDir(std::string("out-") + c.name);
    test::writeBytes(out + "/one.txt", "old1");
    test::writeBytes(out + "/two.txt", "old2");
    ArchiveCopyJob::Request r = request(archive, {"one.txt", "two.txt"}, out);
    r.ifExists = c.ifExists;
    int questions = 0;
    const ArchiveCopyJob::Result result =
        run(std::move(r), [&](const CopyCollision& collision, bool* all) {
          EXPECT_EQ(collision.sourceSize, 4);
          EXPECT_EQ(collision.sourceTime, 1600000000LL * 1000000000);
          *all = c.toAll;
          const std::size_t at = std::min<std::size_t>(questions++, c.answers.size() - 1);
          return c.answers[at];
        });
    EXPECT_EQ(questions, c.questions) << c.name;
    EXPECT_EQ(test::readFile(out + "/one.txt"), c.one) << c.name;
    EXPECT_EQ(test::readFile(out + "/two.txt"), c.two) << c.name;
    EXPECT_EQ(result.done, c.done) << c.name;
    EXPECT_EQ(result.skipped, c.skipped) << c.name;
    EXPECT_EQ(result.total, c.total) << c.name;
    EXPECT_EQ(result.cancelled, c.cancelled) << c.name;
    EXPECT_FALSE(result.stopped) << c.name;
  }
}

TEST_F(ArchiveCopyJobTest, APausedCopyWaitsBeforeTheNextMemberAndStopsThereOnCancel) {
  const std::string archive =
      makeTar(dir, "a.tar", {{Member::File, "one.txt", "1"}, {Member::File, "two.txt", "2"}});
  const std::string out = dir.makeDir("out");
  test::writeBytes(out + "/one.txt", "old");
  ArchiveCopyJob::Request r = request(archive, {"one.txt", "two.txt"}, out);
  bool done = false;
  bool asked = false;
  ArchiveCopyJob::Result result;
  RunningJobOf<ArchiveCopyJob>* handle = nullptr;
  ArchiveCopyJob::Callbacks callbacks;
  callbacks.onResult = [&](ArchiveCopyJob::Result r) {
    result = std::move(r);
    done = true;
  };
  // The question comes while one.txt is being decided: pausing there holds the job before
  // two.txt.
  callbacks.onCollision = [&](const CopyCollision&, bool*) {
    handle->setPaused(true);
    asked = true;
    return CopyAnswer::Overwrite;
  };
  RunningJobOf<ArchiveCopyJob> running(
      ArchiveCopyJob::start(owner, std::move(r), std::move(callbacks)));
  handle = &running;
  ASSERT_TRUE(test::waitFor([&] { return asked && test::readFile(out + "/one.txt") == "1"; }));
  EXPECT_FALSE(running.finished());
  running.cancel();
  ASSERT_TRUE(test::waitFor([&] { return done; }));
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(result.done, 1);
  EXPECT_EQ(result.total, 2);  // two.txt was never reached, but it was asked for
  EXPECT_FALSE(exists(out + "/two.txt"));
}

TEST_F(ArchiveCopyJobTest, LinksAreMadeAfterThePassWhateverTheirOrder) {
  const std::string archive = makeTar(dir, "a.tar",
                                      {{Member::Symlink, "early", "later"},
                                       {Member::Symlink, "ping", "pong"},
                                       {Member::Symlink, "pong", "ping"},
                                       {Member::Dir, "later", "", 0755},
                                       {Member::File, "later/f.txt", "f"}});
  const std::string out = dir / "out";
  const ArchiveCopyJob::Result result =
      run(request(archive, {"early", "ping", "pong", "later"}, out));
  EXPECT_EQ(result.done, 5);
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(linkText(out + "/early"), "later");
  EXPECT_EQ(test::readFile(out + "/early/f.txt"), "f");
  EXPECT_EQ(linkText(out + "/ping"), "pong");
  EXPECT_EQ(linkText(out + "/pong"), "ping");
}

TEST_F(ArchiveCopyJobTest, FurtherNamesGetTheHoldersDataOnce) {
  const std::string archive = makeTar(dir, "a.tar",
                                      {{Member::File, "h/data", "shared"},
                                       {Member::Hardlink, "h/second", "h/data"},
                                       {Member::Hardlink, "h/third", "h/data"}});
  struct Case {
    const char* name;
    bool preserve;
    std::vector<wxString> selected;
    std::vector<std::string> present;
    nlink_t links;  // names of the extracted data
    std::int64_t kept;
  };
  const std::vector<Case> cases = {
      // The holder is not marked: its data goes to the first marked name, the other is linked.
      {"kept", true, {"h/second", "h/third"}, {"second", "third"}, 2, 1},
      // Each name its own copy of the data, never an empty file.
      {"copied", false, {"h"}, {"h/data", "h/second", "h/third"}, 1, 0},
      {"copied alone", false, {"h/third"}, {"third"}, 1, 0},
  };
  for (const Case& c : cases) {
    const std::string out = dir.makeDir(std::string("out-") + c.name);
    ArchiveCopyJob::Request r = request(archive, c.selected, out);
    r.baseDir = c.selected.size() == 1 && c.selected[0] == "h" ? "" : "h";
    r.hardLinks = {{"h/second", "h/data"}, {"h/third", "h/data"}};
    r.preserveHardLinks = c.preserve;
    const ArchiveCopyJob::Result result = run(std::move(r));
    EXPECT_EQ(result.failed, 0) << c.name;
    EXPECT_EQ(result.hardLinksKept, c.kept) << c.name;
    EXPECT_EQ(result.bytesDone, 6) << c.name;  // read from the archive once
    for (const std::string& name : c.present) {
      EXPECT_EQ(test::readFile(out + "/" + name), "shared") << c.name << " " << name;
      EXPECT_EQ(statOf(out + "/" + name).st_nlink, c.links) << c.name << " " << name;
    }
    EXPECT_EQ(result.total, static_cast<std::int64_t>(c.present.size())) << c.name;
  }
}

TEST_F(ArchiveCopyJobTest, AFurtherNameWhoseHolderWasNotWrittenFails) {
  const std::string archive = makeTar(
      dir, "a.tar", {{Member::File, "h/data", "shared"}, {Member::Hardlink, "h/second", "h/data"}});
  const std::string out = dir.makeDir("out");
  test::writeBytes(dir.makeDir("out/h") + "/data", "kept");
  ArchiveCopyJob::Request r = request(archive, {"h"}, out);
  r.hardLinks = {{"h/second", "h/data"}};
  r.preserveHardLinks = true;
  r.ifExists = CopyJob::IfExists::SkipExisting;
  const ArchiveCopyJob::Result result = run(std::move(r));
  EXPECT_EQ(result.skipped, 1);
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(result.total, 2);
  EXPECT_EQ(logCount(OperationLog::kFailed, "is a second name for h/data, which is not here"), 1);
  EXPECT_FALSE(exists(out + "/h/second"));
}

TEST_F(ArchiveCopyJobTest, AFailedWriteStopsWithItsReasonAndLeavesNoPartialFile) {
  const std::string archive = makeTar(dir, "a.tar",
                                      {{Member::File, "small.txt", "s"},
                                       {Member::File, "big.bin", std::string(1 << 20, 'b')},
                                       {Member::File, "after.txt", "a"}});
  const std::string out = dir / "out";
  const ArchiveCopyJob::Result result =
      runWithFileSizeLimit(request(archive, {"small.txt", "big.bin", "after.txt"}, out));

  EXPECT_TRUE(result.stopped);
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(toUtf8(result.stopReason), systemErrorText(EFBIG));
  EXPECT_EQ(result.done, 1);
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(logCount(OperationLog::kFailed, "could not be written"), 1);
  EXPECT_EQ(namesBelow(out), (std::vector<std::string>{"small.txt"}));
}

TEST_F(ArchiveCopyJobTest, ADamagedArchiveStopsAndKeepsNoCutMember) {
  std::vector<Member> members;
  for (int i = 0; i < 8; ++i) {
    std::string data(200000, '\0');
    for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>((k * 7919 + i * 31) % 251);
    members.push_back({Member::File, "m" + std::to_string(i) + ".bin", data});
  }
  const std::string archive = makeTar(dir, "a.tar", members);
  ASSERT_EQ(::truncate(archive.c_str(), 5 * 200704 + 100000), 0);  // inside the sixth member
  const std::string out = dir / "out";
  std::vector<wxString> all;
  for (const Member& m : members) all.push_back(m.name);
  const ArchiveCopyJob::Result result = run(request(archive, all, out));

  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(toUtf8(result.stopReason), ArchiveCopyJob::kUnreadableArchive);
  EXPECT_EQ(result.done, 5);
  for (const std::string& name : namesBelow(out))
    EXPECT_EQ(statOf(out + "/" + name).st_size, 200000) << name;
  EXPECT_FALSE(exists(out + "/m5.bin"));
}

// A file compressed on its own, and a ZIP member written to a pipe read out of another
// archive, have no size their reader gives: such a member comes out whole whether the archive
// was listed first (as the panel does before F5, keeping what it read) or not, an empty one
// as an empty file, and one whose data breaks off fails by name and leaves nothing under its
// name.
TEST_F(ArchiveCopyJobTest, AMemberOfNoRecordedSizeComesOutWholeOrNotAtAll) {
  std::string text;
  for (int i = 0; text.size() < 900000; ++i)
    text += "line " + std::to_string(i * 7919 % 100003) + " of a single compressed text\n";
  dir.writeFile("single.txt", text);
  dir.writeFile("empty.txt", "");
  ASSERT_EQ(test::runToolIn(dir.path(),
                            {"sh", "-c",
                             "gzip -k single.txt && bzip2 -k single.txt && xz -k single.txt && "
                             "zstd -q -k single.txt && n=$(wc -c < single.txt.gz) && head -c $((n "
                             "/ 2)) single.txt.gz > cut.txt.gz && "
                             "python3 -c \"import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED)\n"
                             "z.writestr('empty.txt', b'')\n"
                             "z.writestr('single.txt', open('single.txt', 'rb').read())\n"
                             "z.close()\" | cat > pipe.zip && tar -cf pipe.tar pipe.zip"}),
            0);
  const std::string empty;
  const struct {
    const char* archive;
    const char* nested;  // a member of the archive to read instead, or null
    const char* member;
    const std::string* bytes;  // null: the copy must fail
  } cases[] = {
      {"single.txt.gz", nullptr, "single.txt", &text},
      {"single.txt.bz2", nullptr, "single.txt", &text},
      {"single.txt.xz", nullptr, "single.txt", &text},
      {"single.txt.zst", nullptr, "single.txt", &text},
      {"cut.txt.gz", nullptr, "cut.txt", nullptr},
      {"pipe.tar", "pipe.zip", "single.txt", &text},
      {"pipe.tar", "pipe.zip", "empty.txt", &empty},
  };
  int round = 0;
  for (bool listedFirst : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.archive) + "/" + c.member + (listedFirst ? " listed first" : ""));
      ArchiveMemberStore::instance().clear();
      ArchiveLocation location(fromFileName(dir / c.archive));
      if (c.nested != nullptr) location = location.child(c.nested);
      if (listedFirst) {
        ArchiveFileSystemModel model;
        ASSERT_TRUE(
            model.open(location, CancelToken{}, {}, {}, ArchiveFileSystemModel::OpenScope::Browse));
      }
      const std::string out = dir / ("out" + std::to_string(++round));
      ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
      const std::string copied = out + "/" + c.member;
      log = std::make_shared<OperationLog>("Copy", "");
      ArchiveCopyJob::Request r = request(dir / c.archive, {c.member}, out);
      r.location = location;
      const ArchiveCopyJob::Result result = run(std::move(r));
      if (c.bytes != nullptr) {
        EXPECT_EQ(result.done, 1);
        EXPECT_EQ(result.failed, 0);
        ASSERT_TRUE(exists(copied));
        const std::string got = test::readFile(copied);
        EXPECT_TRUE(got == *c.bytes) << got.size() << " bytes of " << c.bytes->size();
        EXPECT_FALSE(log->hasContent());
      } else {
        EXPECT_EQ(result.done, 0);
        EXPECT_EQ(result.failed, 1);
        EXPECT_FALSE(exists(copied));
        EXPECT_EQ(logCount(OperationLog::kFailed, "could not be read through to the end"), 1);
        EXPECT_EQ(logCount(OperationLog::kFailed, c.member), 1);
      }
    }
  }
}

// Damage that only a format's own check of its data reveals: bytes of incompressible data
// flipped where they lie stored (gzip's and zstd's raw blocks, zip and 7z members stored as
// they are), or a byte of the check itself. Each compression on its own and around a tar; the
// member fails by name, says it is damaged and leaves no file, whether the archive was listed
// first or not.
TEST_F(ArchiveCopyJobTest, AMemberWhoseOwnCheckFailsSaysItIsDamagedAndLeavesNoFile) {
  ASSERT_EQ(
      test::runToolIn(
          dir.path(),
          {"sh", "-c",
           "python3 -c \"import random; open('r.bin', 'wb').write(random.Random(7).randbytes("
           "200000))\" && tar -cf r.tar r.bin && for t in bin tar; do gzip -c r.$t > s.$t.gz && "
           "xz -c r.$t > s.$t.xz && lzip -c r.$t > s.$t.lz && zstd -q -c r.$t > s.$t.zst && "
           "bzip2 -c r.$t > s.$t.bz2; done && zip -q -0 s.zip r.bin && "
           "7z a -bd -m0=copy s.7z r.bin > /dev/null"}),
      0)
      << "gzip, xz, lzip, zstd, bzip2, zip, 7z and tar come from scripts/install-deps --tests";
  // damage(source, target, how): "text" flips a stored byte of r.bin's data; a number flips
  // the byte at that offset (negative: from the end); "size=N" writes N as gzip's length;
  // "xz-block" and "xz-index" flip the block's check or the index's CRC-32.
  test::runPython(dir.path(),
                  "import struct, sys\n"
                  "original = open('r.bin', 'rb').read()\n"
                  "def damage(source, target, how):\n"
                  "    d = bytearray(open(source, 'rb').read())\n"
                  "    if how == 'text':\n"
                  "        at = d.find(original[100000:100032])\n"
                  "        assert at >= 0, source\n"
                  "        d[at + 5] ^= 0x55\n"
                  "    elif how.startswith('size='):\n"
                  "        d[-4:] = struct.pack('<I', int(how[5:]) & 0xffffffff)\n"
                  "    elif how.startswith('xz-'):\n"
                  "        index = len(d) - 12 - (struct.unpack('<I', d[-8:-4])[0] + 1) * 4\n"
                  "        d[index - 1 if how == 'xz-block' else len(d) - 13] ^= 0x55\n"
                  "    else:\n"
                  "        d[int(how)] ^= 0x55\n"
                  "    open(target, 'wb').write(d)\n"
                  "for t in ('bin', 'tar'):\n"
                  "    n = 200000 if t == 'bin' else 204800\n"
                  "    damage('s.%s.gz' % t, 'gz-text.%s.gz' % t, 'text')\n"
                  "    damage('s.%s.gz' % t, 'gz-crc.%s.gz' % t, '-8')\n"
                  "    damage('s.%s.gz' % t, 'gz-longer.%s.gz' % t, 'size=%d' % (n + 1))\n"
                  "    damage('s.%s.gz' % t, 'gz-shorter.%s.gz' % t, 'size=%d' % (n - 1))\n"
                  "    damage('s.%s.gz' % t, 'gz-zero.%s.gz' % t, 'size=0')\n"
                  "    damage('s.%s.xz' % t, 'xz-block.%s.xz' % t, 'xz-block')\n"
                  "    damage('s.%s.xz' % t, 'xz-index.%s.xz' % t, 'xz-index')\n"
                  "    damage('s.%s.lz' % t, 'lz-crc.%s.lz' % t, '-20')\n"
                  "    damage('s.%s.lz' % t, 'lz-data-size.%s.lz' % t, '-16')\n"
                  "    damage('s.%s.lz' % t, 'lz-member-size.%s.lz' % t, '-8')\n"
                  "    damage('s.%s.zst' % t, 'zst-text.%s.zst' % t, 'text')\n"
                  "    damage('s.%s.zst' % t, 'zst-checksum.%s.zst' % t, '-1')\n"
                  "    damage('s.%s.bz2' % t, 'bz2-block.%s.bz2' % t, '10')\n"
                  "    damage('s.%s.bz2' % t, 'bz2-stream.%s.bz2' % t, '-2')\n"
                  "damage('s.zip', 'zip-text.zip', 'text')\n"
                  "damage('s.7z', '7z-text.7z', 'text')\n");
  std::vector<std::pair<std::string, std::string>> cases;  // archive, member
  for (const char* kind :
       {"gz-text", "gz-crc", "gz-longer", "gz-shorter", "gz-zero", "xz-block", "xz-index", "lz-crc",
        "lz-data-size", "lz-member-size", "zst-text", "zst-checksum", "bz2-block", "bz2-stream"}) {
    const std::string suffix = std::string(kind).substr(0, std::string(kind).find('-'));
    cases.push_back({std::string(kind) + ".bin." + suffix, std::string(kind) + ".bin"});
    cases.push_back({std::string(kind) + ".tar." + suffix, "r.bin"});
  }
  cases.push_back({"zip-text.zip", "r.bin"});
  cases.push_back({"7z-text.7z", "r.bin"});
  int round = 0;
  for (bool listedFirst : {true, false}) {
    for (const auto& [archive, member] : cases) {
      SCOPED_TRACE(archive + (listedFirst ? " listed first" : ""));
      ArchiveMemberStore::instance().clear();
      const ArchiveLocation location(fromFileName(dir / archive));
      // A listing may stop at the damage; the copy is tried either way.
      if (listedFirst)
        ArchiveFileSystemModel().open(location, CancelToken{}, {}, {},
                                      ArchiveFileSystemModel::OpenScope::Browse);
      const std::string out = dir / ("out" + std::to_string(++round));
      ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
      log = std::make_shared<OperationLog>("Copy", "");
      const ArchiveCopyJob::Result result =
          run(request(dir / archive, {fromFileName(member)}, out));
      EXPECT_EQ(result.done, 0);
      EXPECT_EQ(result.failed, 1);
      EXPECT_FALSE(exists(out + "/" + member));
      EXPECT_EQ(
          logCount(OperationLog::kFailed, "is damaged: its data fails the archive's own check"), 1);
      EXPECT_EQ(logCount(OperationLog::kFailed, member), 1);
    }
  }
}

// A compressed tar whose check, read only at the stream's end, covers members read before it:
// each kind damaged in the first member's data, the middle member's, or its check field alone.
// Listed first, as the panel does before F5. The first member alone, every member, and the
// first over an existing file the user chose to overwrite: every member the check covers fails
// by name, nothing is left under its name or beside it, and the overwritten file keeps its
// bytes; the members of the whole archive come out whole.
// GNU tar's own records, where the listing's last read may meet the check, and records of
// 1 MiB, where the listing ends long before it and keeps what it read.
TEST_F(ArchiveCopyJobTest, AMemberIsKeptOnlyOnceTheCheckThatCoversItPasses) {
  int round = 0;
  for (int records : {20, 2048}) {
    const std::string folder = "records" + std::to_string(records);
    test::runPython(dir.makeDir(folder), test::damagedTarsScript(records));
    for (const test::DamagedTar& tar : test::damagedTars()) {
      for (const char* how : {"first", "all", "overwrite"}) {
        SCOPED_TRACE(folder + "/" + tar.file + ", " + how);
        ArchiveMemberStore::instance().clear();
        const std::string archive = dir / (folder + "/" + tar.file);
        const ArchiveLocation location(fromFileName(archive));
        ArchiveFileSystemModel().open(location, CancelToken{}, {}, {},
                                      ArchiveFileSystemModel::OpenScope::Browse);
        const std::string outName = "out" + std::to_string(++round);
        const std::string out = dir.makeDir(outName);
        const bool overwrite = std::string(how) == "overwrite";
        if (overwrite) dir.writeFile(outName + "/r1.bin", "old bytes");
        std::vector<wxString> chosen = {"r1.bin"};
        if (std::string(how) == "all") chosen = {"r1.bin", "r2.bin", "r3.bin"};
        log = std::make_shared<OperationLog>("Copy", "");
        ArchiveCopyJob::Request r = request(archive, chosen, out);
        if (overwrite) r.ifExists = CopyJob::IfExists::OverwriteExisting;
        const ArchiveCopyJob::Result result = run(std::move(r));
        const auto count = static_cast<std::int64_t>(chosen.size());
        EXPECT_EQ(result.total, count);
        EXPECT_FALSE(result.stopped) << toUtf8(result.stopReason);
        if (tar.damage == "none") {
          EXPECT_EQ(result.done, count);
          for (const wxString& name : chosen)
            EXPECT_TRUE(test::readFile(out + "/" + toUtf8(name)) ==
                        test::readFile(dir / (folder + "/" + toUtf8(name))))
                << name;
          // Held at mode 0600, it takes the recorded mode with its name.
          for (const wxString& name : chosen)
            EXPECT_EQ(statOf(out + "/" + toUtf8(name)).st_mode & 0777,
                      statOf(dir / (folder + "/" + toUtf8(name))).st_mode & 0777)
                << name;
          EXPECT_FALSE(log->hasContent());
          continue;
        }
        EXPECT_EQ(result.done, 0);
        EXPECT_EQ(result.failed, count);
        EXPECT_EQ(result.bytesDone, 0);  // nothing written was kept
        EXPECT_EQ(
            logCount(OperationLog::kFailed, "is damaged: its data fails the archive's own check"),
            count);
        for (const wxString& name : chosen)
          EXPECT_EQ(logCount(OperationLog::kFailed, toUtf8(name)), 1);
        EXPECT_EQ(namesBelow(out),
                  overwrite ? std::vector<std::string>{"r1.bin"} : std::vector<std::string>{});
        if (overwrite) {
          EXPECT_EQ(test::readFile(out + "/r1.bin"), "old bytes");
        }
      }
    }
  }
}

// Three members r1.bin ... r3.bin of 100,000 random bytes in a GNU tar, packed by each kind of
// compressed stream the copy holds members for: gzip (-1, storing the random data as it is),
// gzip of one member per tar member, xz, zstd with a checksum, bzip2, lzip, lz4 (with its
// content checksum) and compress. Each comes whole ("none"), with a byte of r1's data flipped
// and the stream cut before its trailer ("flipcut"), cut at half ("half"), and whole but for
// its trailer ("wholecut"; compress has none, so its cut takes the tar's closing blocks):
// KIND-DAMAGE.tar.EXT.
constexpr const char* kCutTarsScript =
    "import random, subprocess\n"
    "members = ['r1.bin', 'r2.bin', 'r3.bin']\n"
    "data = {}\n"
    "for i, m in enumerate(members, 1):\n"
    "    data[m] = random.Random(i).randbytes(100000)\n"
    "    open(m, 'wb').write(data[m])\n"
    "subprocess.run(['tar', '--format=gnu', '-cf', 't.tar'] + members, check=True)\n"
    "tar = open('t.tar', 'rb').read()\n"
    "def pack(command, raw):\n"
    "    return subprocess.run(command, input=raw, check=True, capture_output=True).stdout\n"
    "step = 512 + 100352\n"
    "kinds = {\n"
    "    'gz': ('gz', lambda: pack(['gzip', '-1nc'], tar), 8),\n"
    "    'gzm': ('gz', lambda: b''.join(pack(['gzip', '-1nc'], tar[i * step:(i + 1) * step\n"
    "                                        if i < 2 else None]) for i in range(3)), 8),\n"
    "    'xz': ('xz', lambda: pack(['xz', '-c'], tar), 12),\n"
    "    'zst': ('zst', lambda: pack(['zstd', '-q', '--check', '-c'], tar), 4),\n"
    "    'bz2': ('bz2', lambda: pack(['bzip2', '-c'], tar), 6),\n"
    "    'lz': ('lz', lambda: pack(['lzip', '-c'], tar), 20),\n"
    "    'lz4': ('lz4', lambda: pack(['lz4', '-q', '-c'], tar), 4),\n"
    "    'Z': ('Z', lambda: pack(['bsdtar', '-Z', '-cf', '-', '@-'], tar), 8000)}\n"
    "for kind, (extension, make, trailer) in kinds.items():\n"
    "    whole = make()\n"
    "    flipped = bytearray(whole)\n"
    "    at = flipped.find(data['r1.bin'][50000:50032])\n"
    "    flipped[at if at >= 0 else len(whole) // 6] ^= 0x55\n"
    "    made = {'none': whole, 'flipcut': flipped[:-trailer], 'half': whole[:len(whole) // 2],\n"
    "            'wholecut': whole[:-trailer]}\n"
    "    for damage, d in made.items():\n"
    "        open('%s-%s.tar.%s' % (kind, damage, extension), 'wb').write(d)\n";

constexpr const char* kOldBytes = "old bytes";

// Each archive of kCutTarsScript copied in each way a copy meets its end before the check:
// F5 of r1 alone, of all, of r1 over an existing r1 answered Overwrite, of all over an existing
// r1 (Overwrite) and r3 (Esc on its question), and of all into a destination that fills up
// after two members. Whatever the way, a name holds the member's own bytes or, where a file
// stood, that file's; a member no check vouched for never takes a file's place; a cut stream's
// members fail by name; a full destination keeps a member only when the check it reads on to
// passes; the bytes counted are the bytes kept.
class ArchiveCopyCutTableTest : public ArchiveCopyJobTest {
 protected:
  void checkTable(const std::vector<std::string>& ways) {
    const std::string tars = dir.makeDir("tars");
    test::runPython(tars, kCutTarsScript);
    const std::vector<std::string> names = {"r1.bin", "r2.bin", "r3.bin"};
    int round = 0;
    for (const char* kind : {"gz", "gzm", "xz", "zst", "bz2", "lz", "lz4", "Z"}) {
      for (const char* damage : {"none", "flipcut", "half", "wholecut"}) {
        const std::string extension = std::string(kind) == "gzm" ? "gz" : kind;
        const std::string file = std::string(kind) + "-" + damage + ".tar." + extension;
        for (const std::string& way : ways) {
          SCOPED_TRACE(file + ", " + way);
          checkRow(tars + "/" + file, damage, way, dir.makeDir("out" + std::to_string(++round)));
        }
      }
    }
  }

  // The log's lines about one destination name, joined.
  std::string linesAbout(const std::string& name) const {
    std::string lines;
    for (const OperationLog::Line& line : log->text())
      if (const std::string text = toUtf8(line.text); text.find("/" + name) != std::string::npos)
        lines += text + "\n";
    return lines;
  }

  void checkRow(const std::string& archive, const std::string& damage, const std::string& way,
                const std::string& out) {
    ArchiveMemberStore::instance().clear();
    std::unique_ptr<test::TestMount> small;
    if (way == "full") {
      small = std::make_unique<test::TestMount>(test::TestMount::Kind::Tmpfs, out, "size=240k");
      ASSERT_TRUE(small->mounted());
    }
    const bool one = way == "one" || way == "overwrite";
    std::vector<std::string> existing;
    if (way == "overwrite") existing = {"r1.bin"};
    if (way == "cancel") existing = {"r1.bin", "r3.bin"};
    for (const std::string& name : existing) test::writeBytes(out + "/" + name, kOldBytes);
    std::vector<wxString> chosen = {"r1.bin"};
    if (!one) chosen = {"r1.bin", "r2.bin", "r3.bin"};
    log = std::make_shared<OperationLog>("Copy", "");
    ArchiveCopyJob::Request r = request(archive, chosen, out);
    if (way == "overwrite") r.ifExists = CopyJob::IfExists::OverwriteExisting;
    const ArchiveCopyJob::Result result = run(std::move(r), [](const CopyCollision& c, bool*) {
      return c.destination.ends_with("r1.bin") ? CopyAnswer::Overwrite : CopyAnswer::Cancel;
    });
    const std::string tars = archive.substr(0, archive.rfind('/'));

    std::int64_t kept = 0;
    std::int64_t keptBytes = 0;
    for (const std::string& name : namesBelow(out)) {
      SCOPED_TRACE(name);
      const std::string bytes = test::readFile(out + "/" + name);
      const bool stood = std::find(existing.begin(), existing.end(), name) != existing.end();
      ASSERT_TRUE(name == "r1.bin" || name == "r2.bin" || name == "r3.bin");  // no temporary
      const std::string about = linesAbout(name);
      if (bytes == kOldBytes && stood) {
        // Not replaced: either verified damage or a cancel before the check said why.
        if (damage == "none" && way == "overwrite") ADD_FAILURE() << "a whole member not kept";
        continue;
      }
      ++kept;
      keptBytes += static_cast<std::int64_t>(bytes.size());
      // Only a cancel keeps a member its check never vouched for, under a new name, and says so;
      // its bytes may be damaged (compress has no check at all).
      if (damage != "none") {
        EXPECT_TRUE(way == "cancel" && !stood) << "unverified bytes kept";
        EXPECT_NE(about.find("is not verified"), std::string::npos) << about;
      } else {
        EXPECT_TRUE(bytes == test::readFile(tars + "/" + name));
      }
    }
    EXPECT_EQ(result.done, kept);
    EXPECT_EQ(result.bytesDone, keptBytes);
    if (way == "cancel") {
      EXPECT_TRUE(result.cancelled || damage == "half" || damage == "flipcut");
      EXPECT_EQ(test::readFile(out + "/r3.bin"), kOldBytes);
      if (test::readFile(out + "/r1.bin") == kOldBytes && linesAbout("r1.bin").empty() &&
          !nothingReached(result))
        ADD_FAILURE() << "r1.bin was not replaced, with no word why";
      return;
    }
    if (damage == "none") {
      if (way == "full") {
        // The writing stopped at r3; the check read on to keeps r1 and r2.
        EXPECT_TRUE(result.stopped);
        EXPECT_EQ(toUtf8(result.stopReason), systemErrorText(ENOSPC));
        EXPECT_EQ(namesBelow(out), (std::vector<std::string>{"r1.bin", "r2.bin"}));
        EXPECT_NE(linesAbout("r3.bin").find("could not be written"), std::string::npos);
      } else {
        EXPECT_EQ(kept, static_cast<std::int64_t>(chosen.size()));
        EXPECT_FALSE(log->hasContent());
      }
      return;
    }
    // Nothing the check did not vouch for is kept, and r1 fails by name (unless the stream
    // breaks off before its first header, as a bzip2 or lz4 block holding the whole tar does).
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(result.done, 0);
    const std::string first = linesAbout("r1.bin");
    EXPECT_TRUE(first.find(kCutText) != std::string::npos ||
                first.find("is damaged: its data fails the archive's own check") !=
                    std::string::npos ||
                nothingReached(result))
        << first;
    // Only the trailer is missing: every member read fails as cut short, none as damaged.
    if (damage == "wholecut") {
      for (const wxString& name : chosen) {
        const std::string about = linesAbout(toUtf8(name));
        // r3 either fills the destination or is the member the cut itself breaks.
        EXPECT_TRUE(about.find(kCutText) != std::string::npos ||
                    (way == "full" && name == "r3.bin" &&
                     about.find("could not be written") != std::string::npos))
            << about;
      }
    }
  }

  bool nothingReached(const ArchiveCopyJob::Result& result) const {
    return result.stopped && result.failed == 0 && !log->hasContent();
  }

  static constexpr const char* kCutText =
      "could not be read through to the end, so it was not kept";
};

TEST_F(ArchiveCopyCutTableTest, NothingNoCheckVouchedForTakesANameOrAFilesPlace) {
  checkTable({"one", "all", "overwrite", "cancel"});
}

TEST_F(ArchiveCopyCutTableTest, AFullDestinationReadsOnToTheCheck) {
  if (!test::kOwnMounts) GTEST_SKIP() << "needs root to mount a small tmpfs that fills up";
  checkTable({"full"});
}

// Cancelled at a question about a later member, before the stream's check is read: what was
// written is kept and named as not verified, and the total is what was asked (the folder and
// every member the panel counted in it), not what the copy came to.
TEST_F(ArchiveCopyJobTest, ACopyCancelledBeforeTheCheckKeepsWhatItWroteAsNotVerified) {
  // The folder searchable, as a plain user reads what the copy left in it.
  const std::string archive = makeTar(dir, "d.tar.gz",
                                      {{Member::Dir, "d", "", 0755},
                                       {Member::File, "d/a.txt", "a"},
                                       {Member::File, "d/b.txt", "b"},
                                       {Member::File, "d/c.txt", "c"}});
  const std::string out = dir.makeDir("out");
  dir.makeDir("out/d");
  dir.writeFile("out/d/b.txt", "old");
  ArchiveCopyJob::Request r = request(archive, {"d"}, out);
  r.itemsAsked = 4;
  const ArchiveCopyJob::Result result =
      run(std::move(r), [](const CopyCollision&, bool*) { return CopyAnswer::Cancel; });
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.done, 2);  // d and d/a.txt
  EXPECT_EQ(result.total, 4);
  EXPECT_EQ(test::readFile(out + "/d/a.txt"), "a");
  EXPECT_EQ(test::readFile(out + "/d/b.txt"), "old");
  EXPECT_EQ(namesBelow(out), (std::vector<std::string>{"d", "d/a.txt", "d/b.txt"}));
  EXPECT_EQ(logCount(OperationLog::kNote, "is not verified"), 1);
  EXPECT_EQ(logCount(OperationLog::kNote, "a.txt"), 1);
}

// A folder of 100 small members in a tar.gz, asked for as the panel counts it (the copy may
// read so small a stream through to its check before it writes anything) and as the folder
// alone: whole, its trailer's CRC flipped, and its trailer cut off, with one member standing in
// the destination already and answered Overwrite. Whole, every member comes out and the one
// that stood is replaced; else nothing is kept, each member fails by name, and the file that
// stood keeps its bytes.
TEST_F(ArchiveCopyJobTest, ManySmallMembersAreKeptOnlyWhenTheCheckPasses) {
  std::vector<Member> members = {{Member::Dir, "d", "", 0755}};
  for (int i = 0; i < 100; ++i)
    members.push_back(
        {Member::File, "d/f" + std::to_string(i) + ".txt", "member " + std::to_string(i)});
  makeTar(dir, "whole.tar.gz", members);
  test::runPython(dir.path(),
                  "d = open('whole.tar.gz', 'rb').read()\n"
                  "bad = bytearray(d)\n"
                  "bad[-8] ^= 0x01\n"
                  "open('crc.tar.gz', 'wb').write(bad)\n"
                  "open('cut.tar.gz', 'wb').write(d[:-8])\n");
  int round = 0;
  for (const char* archive : {"whole.tar.gz", "crc.tar.gz", "cut.tar.gz"}) {
    for (const std::int64_t asked : {std::int64_t{0}, std::int64_t{101}}) {
      SCOPED_TRACE(std::string(archive) + ", " + std::to_string(asked) + " asked");
      ArchiveMemberStore::instance().clear();
      const std::string out = dir.makeDir("out" + std::to_string(++round));
      dir.makeDir("out" + std::to_string(round) + "/d");
      test::writeBytes(out + "/d/f7.txt", "old bytes");
      log = std::make_shared<OperationLog>("Copy", "");
      ArchiveCopyJob::Request r = request(dir / archive, {"d"}, out);
      r.itemsAsked = asked;
      r.ifExists = CopyJob::IfExists::OverwriteExisting;
      const ArchiveCopyJob::Result result = run(std::move(r));
      const std::vector<std::string> names = namesBelow(out);
      if (std::string(archive) == "whole.tar.gz") {
        EXPECT_EQ(result.done, 101);
        EXPECT_EQ(names.size(), 101u);
        EXPECT_EQ(test::readFile(out + "/d/f7.txt"), "member 7");
        EXPECT_EQ(test::readFile(out + "/d/f99.txt"), "member 99");
        EXPECT_FALSE(log->hasContent());
        continue;
      }
      // Cut, the members the stream no longer reaches are not named.
      const bool cut = std::string(archive) == "cut.tar.gz";
      EXPECT_EQ(result.done, 1);  // the folder
      EXPECT_GE(result.failed, cut ? 8 : 100);
      EXPECT_EQ(result.total, asked > 0 ? 101 : result.done + result.failed);
      EXPECT_EQ(result.bytesDone, 0);
      EXPECT_EQ(names, (std::vector<std::string>{"d", "d/f7.txt"}));
      EXPECT_EQ(test::readFile(out + "/d/f7.txt"), "old bytes");
      EXPECT_EQ(logCount(OperationLog::kFailed,
                         cut ? "could not be read through to the end" : "is damaged"),
                result.failed);
    }
  }
}

// A write the destination refuses (here a file-size limit, as a full disk) while a member is
// held: the writing stops, the stream is read on to its check, and the held member is kept when
// the check passes and fails by name when it fails; the member never reached is not named.
TEST_F(ArchiveCopyJobTest, ARefusedWriteReadsOnToTheCheckThatKeepsOrFailsWhatIsHeld) {
  const std::string archive = makeTar(dir, "a.tar.gz",
                                      {{Member::File, "small.txt", "s"},
                                       {Member::File, "big.bin", std::string(1 << 20, 'b')},
                                       {Member::File, "after.txt", "a"}});
  test::runPython(dir.path(),
                  "d = bytearray(open('a.tar.gz', 'rb').read())\n"
                  "d[-8] ^= 0x01\n"
                  "open('bad.tar.gz', 'wb').write(d)\n");
  for (const char* name : {"a.tar.gz", "bad.tar.gz"}) {
    SCOPED_TRACE(name);
    const bool whole = std::string(name) == "a.tar.gz";
    const std::string out = dir.makeDir(std::string("out-") + name);
    log = std::make_shared<OperationLog>("Copy", "");
    const ArchiveCopyJob::Result result =
        runWithFileSizeLimit(request(dir / name, {"small.txt", "big.bin", "after.txt"}, out));

    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(toUtf8(result.stopReason), systemErrorText(EFBIG));
    EXPECT_EQ(result.done, whole ? 1 : 0);
    EXPECT_EQ(result.failed, whole ? 1 : 2);
    EXPECT_EQ(result.total, 3);
    EXPECT_EQ(result.bytesDone, whole ? 1 : 0);
    EXPECT_EQ(logCount(OperationLog::kFailed, "could not be written"), 1);
    EXPECT_EQ(logCount(OperationLog::kFailed, "big.bin"), 1);
    EXPECT_EQ(logCount(OperationLog::kFailed, "is damaged"), whole ? 0 : 1);
    EXPECT_EQ(logCount(OperationLog::kFailed, "small.txt"), whole ? 0 : 1);
    EXPECT_EQ(logCount(OperationLog::kFailed, "after.txt"), 0);
    EXPECT_EQ(namesBelow(out),
              whole ? std::vector<std::string>{"small.txt"} : std::vector<std::string>{});
  }
}

// The same with many small members, which the copy reads through ahead and writes under their
// names: the members written before the refused one stay, vouched for by that reading.
TEST_F(ArchiveCopyJobTest, ARefusedWriteKeepsWhatWasReadThroughAhead) {
  std::vector<Member> members = {{Member::Dir, "d", "", 0755}};
  for (int i = 0; i < 100; ++i) members.push_back({Member::File, "d/f" + std::to_string(i), "m"});
  members.push_back({Member::File, "d/z.bin", std::string(1 << 20, 'z')});
  makeTar(dir, "many.tar.gz", members);
  const std::string out = dir.makeDir("out");
  ArchiveCopyJob::Request r = request(dir / "many.tar.gz", {"d"}, out);
  r.itemsAsked = 102;
  const ArchiveCopyJob::Result result = runWithFileSizeLimit(std::move(r));
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(toUtf8(result.stopReason), systemErrorText(EFBIG));
  EXPECT_EQ(result.done, 101);
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(result.bytesDone, 100);
  EXPECT_EQ(namesBelow(out).size(), 101u);
  EXPECT_FALSE(exists(out + "/d/z.bin"));
}

// A copy killed while it held members left their temporaries beside their names: the next copy
// into the folder removes those whose writer is gone, in the folder and in a folder below it it
// enters, and says so; a live writer's stay, as does a name of another shape.
TEST_F(ArchiveCopyJobTest, TemporariesAKilledCopyLeftAreRemovedByTheNextCopyThere) {
  const std::string archive =
      makeTar(dir, "a.tar.gz", {{Member::Dir, "d", "", 0755}, {Member::File, "d/a.txt", "a"}});
  const std::string out = dir.makeDir("out");
  dir.makeDir("out/d");
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string gone = ".big.bin.tsln-extract-" + std::to_string(child) + "-0-0123abcd";
  const std::string live = ".big.bin.tsln-extract-" + std::to_string(::getppid()) + "-1-0123abcd";
  const std::string other = ".big.bin.tsln-extract-" + std::to_string(child) + "-2-notours";
  for (const std::string& name : {gone, live, other, "d/" + gone})
    test::writeBytes(out + "/" + name, "left");
  const ArchiveCopyJob::Result result = run(request(archive, {"d"}, out));
  EXPECT_EQ(result.done, 2);
  std::vector<std::string> stayed = {live, other, "d", "d/a.txt"};
  std::sort(stayed.begin(), stayed.end());
  EXPECT_EQ(namesBelow(out), stayed);
  EXPECT_EQ(logCount(OperationLog::kNote, "was left by a copy that was stopped"), 2);
  EXPECT_EQ(logCount(OperationLog::kNote, gone), 2);
  EXPECT_EQ(logCount(OperationLog::kNote, "/out/d/" + gone), 1);
}

// One small member at the start of a large tar.xz: the copy reads on to the stream's check, and
// the progress shows that stretch as a step of its own while nothing is being written.
TEST_F(ArchiveCopyJobTest, ReadingOnToTheChecksIsAStepOfItsOwn) {
  ASSERT_EQ(
      test::runToolIn(dir.path(), {"sh", "-c",
                                   "echo first > a.txt && head -c 12000000 /dev/urandom > b.bin && "
                                   "tar -cf - a.txt b.bin | xz -0 -T1 > big.tar.xz"}),
      0);
  const std::string out = dir.makeDir("out");
  bool done = false;
  std::vector<std::string> steps;
  ArchiveCopyJob::Callbacks callbacks;
  callbacks.onProgress = [&](JobProgress::Snapshot snapshot) {
    steps.push_back(snapshot.currentItem);
  };
  callbacks.onResult = [&](ArchiveCopyJob::Result result) {
    EXPECT_EQ(result.done, 1);
    EXPECT_EQ(result.total, 1);
    done = true;
  };
  auto job = ArchiveCopyJob::start(owner, request(dir / "big.tar.xz", {"a.txt"}, out),
                                   std::move(callbacks));
  ASSERT_TRUE(test::waitFor([&] { return done; }, std::chrono::seconds(60)));
  EXPECT_EQ(test::readFile(out + "/a.txt"), "first\n");
  EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](const std::string& step) {
    return step.rfind("Reading on to the archive's check (", 0) == 0;
  }));
}

// Far more members held at once than a process may have descriptors: every one takes its name.
TEST_F(ArchiveCopyJobTest, ThousandsOfHeldMembersAllTakeTheirNames) {
  test::runPython(dir.path(),
                  "import io, tarfile\n"
                  "with tarfile.open('many.tar.xz', 'w:xz') as t:\n"
                  "    for i in range(3000):\n"
                  "        data = b'member %d' % i\n"
                  "        info = tarfile.TarInfo('d%d/f%04d.txt' % (i % 7, i))\n"
                  "        info.size = len(data)\n"
                  "        t.addfile(info, io.BytesIO(data))\n");
  const std::string out = dir.makeDir("out");
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  struct rlimit limited = before;
  limited.rlim_cur = std::min<rlim_t>(before.rlim_cur, 1024);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);
  std::vector<wxString> all;
  for (int d = 0; d < 7; ++d) all.push_back("d" + std::to_string(d));
  const ArchiveCopyJob::Result result = run(request(dir / "many.tar.xz", all, out));
  ::setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(result.done, 3000);
  EXPECT_EQ(test::readFile(out + "/d3/f2999.txt"), "member 2999");
  EXPECT_FALSE(log->hasContent());
}

// An empty gzip whose trailer is wrong: its one member fails by name with the reason.
TEST_F(ArchiveCopyJobTest, AnEmptyGzipWhoseTrailerIsWrongNamesItsMember) {
  dir.writeFile("e.txt", "");
  ASSERT_EQ(test::runToolIn(dir.path(), {"sh", "-c", "gzip -n e.txt"}), 0);
  test::runPython(dir.path(),
                  "d = bytearray(open('e.txt.gz', 'rb').read())\n"
                  "d[-1] ^= 0x01\n"
                  "open('e.txt.gz', 'wb').write(d)\n");
  const std::string out = dir.makeDir("out");
  const ArchiveCopyJob::Result result = run(request(dir / "e.txt.gz", {"e.txt"}, out));
  EXPECT_EQ(result.done, 0);
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(result.total, 1);
  EXPECT_FALSE(result.stopped) << toUtf8(result.stopReason);
  EXPECT_TRUE(namesBelow(out).empty());
  EXPECT_EQ(logCount(OperationLog::kFailed, "is damaged: its data fails the archive's own check"),
            1);
  EXPECT_EQ(logCount(OperationLog::kFailed, "e.txt"), 1);
}

// A tar header whose checksum fails is not read as one: the copy stops there, the members
// before it come out and nothing comes out under the damaged header.
TEST_F(ArchiveCopyJobTest, ATarHeaderWhoseChecksumFailsStopsTheCopy) {
  const std::string archive =
      makeTar(dir, "a.tar", {{Member::File, "h.txt", "hello\n"}, {Member::File, "r.bin", "data"}});
  test::runPython(dir.path(),
                  "d = bytearray(open('a.tar', 'rb').read())\n"
                  "d[1024 + 148] ^= 0x01\n"
                  "open('a.tar', 'wb').write(d)\n");
  const std::string out = dir / "out";
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  const ArchiveCopyJob::Result result = run(request(archive, {"h.txt", "r.bin"}, out));
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(toUtf8(result.stopReason), ArchiveCopyJob::kUnreadableArchive);
  EXPECT_EQ(namesBelow(out), std::vector<std::string>{"h.txt"});
}

// Members that need a password say so, in a zip and in a 7z.
TEST_F(ArchiveCopyJobTest, AnEncryptedMemberSaysItIsEncrypted) {
  dir.writeFile("h.txt", "a secret\n");
  ASSERT_EQ(test::runToolIn(dir.path(), {"sh", "-c",
                                         "zip -q -P secret e.zip h.txt && "
                                         "7z a -bd -psecret e.7z h.txt > /dev/null"}),
            0);
  for (const char* archive : {"e.zip", "e.7z"}) {
    SCOPED_TRACE(archive);
    const std::string out = dir / (std::string("out-") + archive);
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    log = std::make_shared<OperationLog>("Copy", "");
    const ArchiveCopyJob::Result result = run(request(dir / archive, {"h.txt"}, out));
    EXPECT_EQ(result.failed, 1);
    EXPECT_FALSE(exists(out + "/h.txt"));
    EXPECT_EQ(logCount(OperationLog::kFailed, "is encrypted, so it was not extracted"), 1);
  }
}

}  // namespace
}  // namespace tsl
