// ImageMagick as the reference decoder: it writes test pictures at test time and decodes them
// again, so the program's handlers are compared with an independent reader.
#pragma once

#include <wx/image.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace tsl::test {

// Runs a program found on the path with the arguments (no shell), its output thrown away;
// true when it exits with 0.
inline bool runProgram(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 1, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs convert with the arguments (no shell); true when it exits with 0.
inline bool runConvert(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{"convert"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return runProgram(std::move(words));
}

inline bool haveConvert() {
  static const bool found = runConvert({"-version"});
  return found;
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ImageMagick's own decode of a file as 8-bit RGB (alpha dropped); empty when it fails. It keeps
// the rows as stored and only notes the orientation a TGA's or a TIFF's header gives, which the
// program's readers apply: upright applies it too.
inline std::vector<std::uint8_t> magickRgb(const std::string& file, const std::string& scratch,
                                           bool upright = false) {
  std::vector<std::string> arguments{file + "[0]"};
  if (upright) arguments.push_back("-auto-orient");
  for (const char* word : {"-depth", "8"}) arguments.push_back(word);
  arguments.push_back("rgb:" + scratch);
  if (!runConvert(arguments)) return {};
  const std::string bytes = readBytes(scratch);
  return {bytes.begin(), bytes.end()};
}

// Peak signal-to-noise ratio of two 8-bit buffers of one size; infinity when they are equal.
inline double psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  if (sum == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count)));
}

}  // namespace tsl::test
