/*
 * Carries log messages from the decoder process to the program's own GLib log over a pipe. In the
 * decoder, a log writer turns a message into one marked line on standard error. In the program,
 * renew makes the pipe and gives out its writing end, and relay, called repeatedly, gathers what
 * has arrived, splits it into lines and logs them anew. Both sides share the line format and the
 * level names, so a change to one needs the other.
 */
#include "imageio/decoder_messages.h"

#include <glib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tsl {

namespace {

// A line that holds a message: the mark, then level, domain and text, separated by tabs; the
// text's backslashes and line ends written as \\ and \n.
constexpr std::string_view kMessageMark = "\x1etessaline-decoder-message\t";
// Bounds a line handed on and also the text kept while waiting for a line end, so output without
// line ends cannot make pending_ grow without limit.
constexpr std::size_t kLongestLine = 16384;
constexpr int kMostLines = 1000;

struct LevelName {
  GLogLevelFlags level;
  std::string_view name;
};
// An error is relayed as a critical: in the program it is no reason to end.
constexpr LevelName kLevelNames[] = {
    {G_LOG_LEVEL_ERROR, "critical"},  {G_LOG_LEVEL_CRITICAL, "critical"},
    {G_LOG_LEVEL_WARNING, "warning"}, {G_LOG_LEVEL_MESSAGE, "message"},
    {G_LOG_LEVEL_INFO, "info"},       {G_LOG_LEVEL_DEBUG, "debug"},
};

// Continues after a short write or an interruption; on other errors the rest of the text is
// dropped without a report.
void writeWhole(int fd, const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + at, text.size() - at);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    at += static_cast<std::size_t>(wrote);
  }
}

GLogWriterOutput writeMessageLine(GLogLevelFlags level, const GLogField* fields, gsize count,
                                  gpointer) {
  const char* domain = nullptr;
  const char* message = nullptr;
  for (gsize i = 0; i < count; ++i) {
    // A length of -1 marks a null-terminated string in GLib; a field with an explicit length may
    // lack the terminator and is passed over.
    if (fields[i].length != -1 || fields[i].value == nullptr) continue;
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0)
      domain = static_cast<const char*>(fields[i].value);
    if (std::strcmp(fields[i].key, "MESSAGE") == 0)
      message = static_cast<const char*>(fields[i].value);
  }
  if (g_log_writer_default_would_drop(level, domain)) return G_LOG_WRITER_HANDLED;
  std::string_view name = "message";
  for (const LevelName& known : kLevelNames)
    if ((level & known.level) != 0) {
      name = known.name;
      break;
    }
  std::string line(kMessageMark);
  line += name;
  line += '\t';
  line += domain != nullptr ? domain : "";
  line += '\t';
  for (const char* at = message != nullptr ? message : ""; *at != '\0'; ++at) {
    if (*at == '\\')
      line += "\\\\";
    else if (*at == '\n')
      line += "\\n";
    else
      line += *at;
  }
  line += '\n';
  writeWhole(STDERR_FILENO, line);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void logDecoderMessagesToProgram() { g_log_set_writer_func(writeMessageLine, nullptr, nullptr); }

DecoderMessages::~DecoderMessages() { close(); }

void DecoderMessages::close() {
  if (read_ >= 0) ::close(read_);
  read_ = -1;
  pending_.clear();
}

// The old pipe is read out first because close discards it along with any unfinished line. The
// caller owns the returned descriptor and must close its own copy once the decoder has one, or
// relay never sees the end of the pipe.
int DecoderMessages::renew() {
  relay();
  close();
  relayed_ = 0;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  // The decoder's end is made blocking (its messages are never dropped: the program reads them
  // while it waits for the decoder) and kept above the descriptors the decoder's start moves.
  const int write = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
  ::close(ends[1]);
  if (write < 0) {
    ::close(ends[0]);
    return -1;
  }
  ::fcntl(write, F_SETFL, 0);
  read_ = ends[0];
  return write;
}

void DecoderMessages::relay() {
  if (read_ < 0) return;
  char buffer[4096];
  bool ended = false;
  while (true) {
    const ssize_t got = ::read(read_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;  // nothing more for now
    if (got == 0) {
      ended = true;
      break;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1)
      relayLine(std::string_view(pending_).substr(start, end - start));
    // Only the unfinished tail stays: when ab, a line end and cd arrive, ab is relayed and cd
    // waits for the next read.
    pending_.erase(0, start);
    if (pending_.size() > kLongestLine) {
      relayLine(pending_);
      pending_.clear();
    }
  }
  if (ended) {
    if (!pending_.empty()) relayLine(pending_);
    close();
  }
}

void DecoderMessages::relayLine(std::string_view line) {
  if (line.empty()) return;
  if (++relayed_ > kMostLines) {
    if (relayed_ == kMostLines + 1)
      writeWhole(STDERR_FILENO, "tessaline-decoder: its further messages are left out\n");
    return;
  }
  if (line.size() > kLongestLine) line = line.substr(0, kLongestLine);
  if (!line.starts_with(kMessageMark)) {
    // A line a library printed itself, or the sanitizer's report.
    writeWhole(STDERR_FILENO, "tessaline-decoder: " + std::string(line) + "\n");
    return;
  }
  line.remove_prefix(kMessageMark.size());
  const std::size_t levelEnd = line.find('\t');
  const std::size_t domainEnd =
      levelEnd == std::string_view::npos ? levelEnd : line.find('\t', levelEnd + 1);
  if (domainEnd == std::string_view::npos) return;
  const std::string_view name = line.substr(0, levelEnd);
  const std::string domain(line.substr(levelEnd + 1, domainEnd - levelEnd - 1));
  GLogLevelFlags level = G_LOG_LEVEL_MESSAGE;
  // The name critical meets the error entry first, which is skipped because GLib ends the process
  // on an error-level message. A name not in the table keeps the message level.
  for (const LevelName& known : kLevelNames)
    if (known.name == name && known.level != G_LOG_LEVEL_ERROR) {
      level = known.level;
      break;
    }
  std::string message = "(picture decoder) ";
  const std::string_view text = line.substr(domainEnd + 1);
  // Pairs are taken from left to right, so two backslashes followed by n give a backslash and an
  // n, not a line end.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      message += text[i + 1] == 'n' ? '\n' : text[i + 1];
      ++i;
    } else {
      message += text[i];
    }
  }
  std::vector<GLogField> fields;
  fields.push_back({"MESSAGE", message.c_str(), -1});
  if (!domain.empty()) fields.push_back({"GLIB_DOMAIN", domain.c_str(), -1});
  g_log_structured_array(level, fields.data(), fields.size());
}

}  // namespace tsl
