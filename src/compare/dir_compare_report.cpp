#include "compare/dir_compare_report.h"

#include "platform/system_error.h"
#include "platform/umask.h"

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace tsl {

DiffReport::DiffReport(std::size_t shownLines, std::size_t shownBytes)
    : shownLinesCap_(shownLines), shownBytesCap_(shownBytes) {}

DiffReport::~DiffReport() {
  if (spill_) std::fclose(spill_);
}

std::vector<std::string> DiffReport::append(std::vector<std::string> lines) {
  std::vector<std::string> toShow;
  for (std::string& line : lines) {
    ++totalLines_;
    if (hiddenLines_ == 0 && shown_.size() < shownLinesCap_ &&
        shownBytes_ + line.size() + 1 <= shownBytesCap_) {
      shownBytes_ += line.size() + 1;
      toShow.push_back(line);
      shown_.push_back(std::move(line));
      continue;
    }
    if (hiddenLines_ == 0)
      toShow.emplace_back("… more lines are not shown here; Save… writes the whole report");
    ++hiddenLines_;
    if (!spill_ && !spillFailed_) {
      spill_ = std::tmpfile();
      spillFailed_ = spill_ == nullptr;
    }
    if (spill_ && (std::fwrite(line.data(), 1, line.size(), spill_) != line.size() ||
                   std::fputc('\n', spill_) == EOF))
      spillFailed_ = true;
  }
  return toShow;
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
  std::fseek(spill_, 0, SEEK_END);
  return ok;
}

bool DiffReport::saveTo(const std::string& path, std::string& error) const {
  // The whole report goes to a file beside the target first, so a full disk leaves a file the
  // user chose to replace as it was.
  std::string temp = path + ".XXXXXX";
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
