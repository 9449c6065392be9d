// A comparison report as its window holds it: the lines shown are capped, so that a tree
// with millions of differences cannot swamp a text control, while every line is kept for
// saving. Lines past the cap go to an unnamed temporary file, not to memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tsl {

class DiffReport {
 public:
  static constexpr std::size_t kDefaultShownLines = 200000;
  static constexpr std::size_t kDefaultShownBytes = 64u * 1024 * 1024;

  explicit DiffReport(std::size_t shownLines = kDefaultShownLines,
                      std::size_t shownBytes = kDefaultShownBytes);
  ~DiffReport();
  DiffReport(const DiffReport&) = delete;
  DiffReport& operator=(const DiffReport&) = delete;

  // Takes a batch and answers the part of it to show now; past the cap that is nothing,
  // except the one line that says the cap was reached.
  std::vector<std::string> append(std::vector<std::string> lines);
  // Takes a batch without copying a line: the ones to show now are shownLines() from the
  // count before the call on. True when this batch reached the cap, so that capNote() is to
  // be shown after them.
  bool take(std::vector<std::string>&& lines);
  const std::vector<std::string>& shownLines() const { return shown_; }
  static std::string capNote();
  // The line to show at the end when lines were held back; empty otherwise.
  std::string finalNote() const;

  std::uint64_t totalLines() const { return totalLines_; }
  std::uint64_t hiddenLines() const { return hiddenLines_; }
  bool capped() const { return hiddenLines_ > 0; }

  // Writes every line of the report, shown or not, each ended by "\n". False when a write
  // (or reading back the held lines) failed.
  bool writeAll(std::FILE* out) const;
  // writeAll into a new file at path (file-system bytes), replacing it; error says why not.
  bool saveTo(const std::string& path, std::string& error) const;

 private:
  std::size_t shownLinesCap_;
  std::size_t shownBytesCap_;
  std::vector<std::string> shown_;
  std::size_t shownBytes_ = 0;
  std::uint64_t totalLines_ = 0;
  std::uint64_t hiddenLines_ = 0;
  std::FILE* spill_ = nullptr;
  bool spillFailed_ = false;
};

}  // namespace tsl
