// What the folder and archive comparisons share below their walks: the kind of an entry as
// lstat tells it, the notice lines, link targets read without following them, and the test
// of two files' bytes that decides whether the line diff engine is needed at all.
#pragma once

#include "compare/dir_compare.h"
#include "platform/dir_reader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tsl {

enum class EntryKind : std::uint8_t { File, Directory, Link, Fifo, Socket, Device };

EntryKind kindOf(const RawDirEntry& entry);
EntryKind kindOfMode(std::uint32_t mode);
inline bool isSpecialKind(EntryKind kind) {
  return kind == EntryKind::Fifo || kind == EntryKind::Socket || kind == EntryKind::Device;
}
// "dir", "file", "link", "fifo", "socket", "device".
const char* kindWord(EntryKind kind);

// The notices; names and targets are given as report text already (reportName).
std::string typeDiffersLine(const std::string& shownName, EntryKind a, EntryKind b);
std::string linkDiffersLine(const std::string& shownName, const char* firstLetter,
                            const std::string& firstTarget, const char* secondLetter,
                            const std::string& secondTarget);
std::string notComparedLine(const std::string& shownName, EntryKind kind);

// The text a link holds (name inside dirFd, or a path with AT_FDCWD); empty when unreadable.
std::string readLinkAt(int dirFd, const std::string& name);

// Reads a regular file's start without ever blocking on something that is not one: opened
// below dirFd without following a link and without waiting, then checked by fstat; only a
// regular file is read, at most cap bytes of it.
struct CappedRead {
  bool opened = false;
  bool regular = false;
  std::uint64_t size = 0;
  bool truncated = false;
  std::string text;
};
CappedRead readRegularFileCapped(int dirFd, const std::string& name, std::uint64_t cap);

// What the bytes of two listed files say, before anything is reported.
struct PairVerdict {
  enum Outcome : std::uint8_t { Differ, Equal, KindChanged };
  Outcome outcome = Differ;  // also when one cannot be opened: the engine says "unreadable"
  EntryKind a = EntryKind::File;
  EntryKind b = EntryKind::File;
};

// Compares two regular files. Equal bytes report nothing without the engine; a pair that
// differs, or cannot be read, goes to the engine by its full paths.
class FileContents {
 public:
  FileContents() = default;
  ~FileContents();
  FileContents(const FileContents&) = delete;
  FileContents& operator=(const FileContents&) = delete;

  // Sizes are the ones listed for the two names.
  void compareAt(int dirFdA, const std::string& nameA, std::uint64_t sizeA,
                 const std::string& pathA, int dirFdB, const std::string& nameB,
                 std::uint64_t sizeB, const std::string& pathB, const wxString& label,
                 LineBatch& batch);
  // The two steps of compareAt: the first touches no shared state, so pairs may be judged on
  // several threads (each with its own FileContents) and reported in order afterwards.
  PairVerdict judge(int dirFdA, const std::string& nameA, std::uint64_t sizeA, int dirFdB,
                    const std::string& nameB, std::uint64_t sizeB);
  void report(const PairVerdict& verdict, const std::string& pathA, const std::string& pathB,
              const wxString& label, LineBatch& batch);

 private:
  // 1: equal, 0: different, -1: one of them could not be read.
  int sameBytes(int fa, int fb, std::uint64_t size);

  std::unique_ptr<char[]> bufferA_;
  std::unique_ptr<char[]> bufferB_;
};

}  // namespace tsl
