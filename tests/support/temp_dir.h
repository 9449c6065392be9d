// A fresh temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tsl::test {

class TempDir {
 public:
  // Made under $TMPDIR (else /tmp) with mode 0700.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string operator/(std::string_view relative) const;

  // Writes a file (parents made as needed) and returns its full path.
  std::string writeFile(std::string_view relative, std::string_view contents = {}) const;
  // Makes a directory with its parents and returns its full path.
  std::string makeDir(std::string_view relative) const;
  // Lets every user traverse and read the folder (for tests that drop privileges).
  void openToEveryone() const;

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
void removeTree(const std::string& path);

// Runs body in a child process as the user "nobody" (uid and gid 65534) and returns its exit
// status (0..255), or -1 when the child could not be started or was killed. Tests running as
// root use it to see "permission denied"; as a normal user the body simply runs in the child.
int runAsUnprivileged(const std::function<int()>& body);

// Gives path to the user runAsUnprivileged runs the body as: "nobody" when root; any other
// user runs the body as itself and owns the path already. False when it could not be given.
bool giveToUnprivileged(const std::string& path);

// True when the process runs as root, so permission bits alone do not stop it.
bool runningAsRoot();

// The path of this test program, read once. Read it through this, never from /proc/self/exe
// directly: once the program takes a mount namespace of its own inside a chroot, that link
// names the file as the machine outside the chroot sees it.
const std::string& ownProgramPath();

}  // namespace tsl::test
