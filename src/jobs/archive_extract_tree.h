// The directories below the folder an archive is extracted into, opened and made one level at
// a time relative to their parent's descriptor, never through a symbolic link. A link that an
// earlier member (or anyone else) placed inside the destination therefore cannot carry a later
// member's bytes out of it. The destination folder itself may be reached through links: the
// user chose it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <unordered_map>
#include <vector>

namespace tsl {

class ExtractionTree {
 public:
  // Why a place could not be reached.
  struct Failure {
    bool throughLink = false;  // a level is a symbolic link
    int error = 0;             // errno otherwise
    std::string text() const;
  };

  // Told once of each directory the tree opens that it did not make, the root included: its
  // descriptor and its parts below the root joined by "/" (empty for the root).
  using ExistingDirectory = std::function<void(int fd, const std::string& relative)>;

  explicit ExtractionTree(std::string root, ExistingDirectory existing = {});
  ~ExtractionTree();
  ExtractionTree(const ExtractionTree&) = delete;
  ExtractionTree& operator=(const ExtractionTree&) = delete;

  // The descriptor of the directory made of the first count parts below the root (the root
  // for 0), made with its missing levels when create is set; -1 with failure filled when a
  // level is missing, a link or not a directory. The tree keeps the descriptor, which stays
  // open only until the next call: a caller that needs it longer duplicates it.
  int directory(const std::vector<std::string>& parts, std::size_t count, bool create,
                Failure& failure);
  // Whether the directory of the first count parts was made by this tree, or told it was made
  // (the root never is).
  bool made(const std::vector<std::string>& parts, std::size_t count) const;
  void madeHere(const std::vector<std::string>& parts);
  // The directory that holds the last part.
  int parentOf(const std::vector<std::string>& parts, bool create, Failure& failure) {
    return directory(parts, parts.empty() ? 0 : parts.size() - 1, create, failure);
  }

  // "/"-separated parts of a relative path; false for "..", which never lies below.
  static bool splitRelative(std::string_view relative, std::vector<std::string>& parts);

 private:
  int openRoot(Failure& failure);
  void remember(const std::string& key, int fd);

  std::string root_;
  int rootFd_ = -1;
  // Descriptors of directories opened so far, by their relative path; bounded, so a huge
  // archive never runs out of descriptors.
  std::unordered_map<std::string, int> open_;
  ExistingDirectory existing_;
  std::unordered_set<std::string> told_;
  std::unordered_set<std::string> made_;
};

// A name for a temporary beside a final name in the same directory, unique in this process.
std::string temporaryNameFor(std::string_view finalName);

// The process id in a name temporaryNameFor made; 0 for any other name.
int temporaryWriter(std::string_view name);

// Removes from the directory the temporaries temporaryNameFor named whose writing process is
// gone (killed, or ended without cleaning up), files and links this user owns only; told of
// each by its name.
void removeLeftTemporaries(int dirFd, const std::function<void(const std::string&)>& removed);

}  // namespace tsl
