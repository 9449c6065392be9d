/*
 * Splits the incoming lines into a shown prefix held in memory and a remainder spilled to a
 * temporary file. Once one line is held back, every later one is too, so writing the prefix and
 * then the spill gives the report in its original order. append wraps take, and saveTo wraps
 * writeAll, which relies on the counters and spill state that take leaves behind.
 */
#include "compare/dir_compare_report.h"

#include "platform/system_error.h"
#include "platform/umask.h"

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace tsl {

DiffReport::DiffReport(std::size_t shownLines, std::size_t shownBytes)
    : shownLinesCap_(shownLines), shownBytesCap_(shownBytes) {}

DiffReport::~DiffReport() {
  // Closing a stream from tmpfile also deletes its file.
  if (spill_) std::fclose(spill_);
}

std::vector<std::string> DiffReport::append(std::vector<std::string> lines) {
  const std::size_t from = shown_.size();
  const bool reachedCap = take(std::move(lines));
  std::vector<std::string> toShow(shown_.begin() + static_cast<std::ptrdiff_t>(from), shown_.end());
  if (reachedCap) toShow.push_back(capNote());
  return toShow;
}

bool DiffReport::take(std::vector<std::string>&& lines) {
  const bool cappedBefore = capped();
  std::size_t n = 0;
  for (; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    // Each line costs its length plus one for the line feed. With a byte cap of 10, "abcd" takes 5
    // and "efghij" would bring 12, so it is held back; a later "k" would fit but is held back as
    // well, which keeps the order.
    if (hiddenLines_ != 0 || shown_.size() + n >= shownLinesCap_ ||
        shownBytes_ + line.size() + 1 > shownBytesCap_)
      break;
    shownBytes_ += line.size() + 1;
  }
  totalLines_ += lines.size();
  if (shown_.empty() && n == lines.size()) {
    // The common case of a first batch shown whole: it becomes the report as it is.
    shown_ = std::move(lines);
    return false;
  }
  shown_.insert(shown_.end(), std::make_move_iterator(lines.begin()),
                std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(n)));
  for (std::size_t i = n; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Counted even when the spill fails, so that writeAll reports failure instead of leaving lines
    // out silently.
    ++hiddenLines_;
    if (!spill_ && !spillFailed_) {
      spill_ = std::tmpfile();
      spillFailed_ = spill_ == nullptr;
    }
    if (spill_ && (std::fwrite(line.data(), 1, line.size(), spill_) != line.size() ||
                   std::fputc('\n', spill_) == EOF))
      spillFailed_ = true;
  }
  // True for one batch only, the one that holds back the first line, so the note is not repeated.
  return !cappedBefore && capped();
}

std::string DiffReport::capNote() {
  return "… more lines are not shown here; Save… writes the whole report";
}

std::string DiffReport::finalNote() const {
  if (!capped()) return {};
  return fmt::format("({} of {} lines shown; Save… writes all of them)", shown_.size(),
                     totalLines_);
}

bool DiffReport::writeAll(std::FILE* out) const {
  for (const std::string& line : shown_)
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size() ||
        std::fputc('\n', out) == EOF)
      return false;
  if (hiddenLines_ == 0) return true;
  // The flush must come before the switch from writing to reading on the same stream.
  if (!spill_ || spillFailed_ || std::fflush(spill_) != 0) return false;
  std::rewind(spill_);
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, spill_);
    if (n > 0 && std::fwrite(buffer, 1, n, out) != n) ok = false;
    if (n < sizeof buffer) break;
  }
  if (std::ferror(spill_)) ok = false;
  // Back to the end, so that a later take appends instead of overwriting held lines.
  std::fseek(spill_, 0, SEEK_END);
  return ok;
}

bool DiffReport::saveTo(const std::string& path, std::string& error) const {
  // The whole report goes to a file beside the target first, so a full disk leaves a file the
  // user chose to replace as it was.
  std::string temp = path + ".XXXXXX";
  // Replaces the X's in temp with the name actually created, which the later calls use.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "could not create a temporary file next to it: " + systemErrorText(errno);
    return false;
  }
  std::FILE* out = ::fdopen(fd, "wb");
  if (!out) {
    ::close(fd);
    ::unlink(temp.c_str());
    error = systemErrorText(errno);
    return false;
  }
  const bool written = writeAll(out);
  // Buffered bytes may fail only here, so the close counts as part of the write.
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    ::unlink(temp.c_str());
    error = "could not write the whole report (out of space?)";
    return false;
  }
  ::chmod(temp.c_str(), 0666 & ~currentUmask());
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    error = "could not put the report in place: " + systemErrorText(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace tsl
