// librsvg's own command-line renderer (rsvg-convert) as the reference for the pictures drawn from
// SVG files, and a comparison of two drawings pixel by pixel.
#pragma once

#include <wx/image.h>
#include <wx/wfstream.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace tsl::test {

// Runs rsvg-convert with the arguments (no shell); true when it exits with 0.
inline bool runRsvgConvert(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{"rsvg-convert"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", 1, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "rsvg-convert", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool haveRsvgConvert() {
  static const bool found = runRsvgConvert({"--version"});
  return found;
}

// rsvg-convert's drawing of the SVG file at width × height, as RGB over white; empty when it
// fails. scratch names a PNG file it may write.
inline std::vector<std::uint8_t> rsvgRgb(const std::string& svg, int width, int height,
                                         const std::string& scratch) {
  if (!runRsvgConvert({"-w", std::to_string(width), "-h", std::to_string(height), "-b", "white",
                       "-f", "png", "-o", scratch, svg}))
    return {};
  // Through a handler of its own, so that the toolkit's list of handlers stays as it was.
  wxPNGHandler png;
  wxFileInputStream in(wxString::FromUTF8(scratch));
  wxImage image;
  if (!in.IsOk() || !png.LoadFile(&image, in, false) || image.GetWidth() != width ||
      image.GetHeight() != height)
    return {};
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  return std::vector<std::uint8_t>(image.GetData(), image.GetData() + bytes);
}

// How far two RGB drawings of one size lie apart.
struct DrawingDifference {
  std::size_t pixels = 0;
  // Pixels one of whose channels differs by more than the tolerance asked for.
  std::size_t beyond = 0;
  int largest = 0;  // the largest difference of a channel
  double mean = 0;  // the mean difference of a channel
  // The dark pixels (every channel under 128) of each: the ink of the text.
  std::size_t inkA = 0;
  std::size_t inkB = 0;
};

inline DrawingDifference compareDrawings(const std::uint8_t* a, const std::uint8_t* b,
                                         std::size_t pixels, int tolerance) {
  DrawingDifference d;
  d.pixels = pixels;
  double sum = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    int worst = 0;
    bool darkA = true, darkB = true;
    for (int c = 0; c < 3; ++c) {
      const int x = a[i * 3 + c], y = b[i * 3 + c];
      worst = std::max(worst, std::abs(x - y));
      sum += std::abs(x - y);
      darkA = darkA && x < 128;
      darkB = darkB && y < 128;
    }
    d.largest = std::max(d.largest, worst);
    if (worst > tolerance) ++d.beyond;
    if (darkA) ++d.inkA;
    if (darkB) ++d.inkB;
  }
  d.mean = pixels == 0 ? 0 : sum / static_cast<double>(pixels * 3);
  return d;
}

}  // namespace tsl::test
