// Where the controls of the real program's windows lie, from the program's own word: started by
// Program, it writes a "places" line for a window whenever the places in it change (see
// src/app/pointer_places.h). A test aims the pointer there instead of at points measured with
// one machine's fonts.
#pragma once

#include "app/real_program.h"

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace tsl::test {

struct Place {
  int x = 0, y = 0, width = 0, height = 0;  // in the window's pixels
  std::pair<int, int> centre() const { return {x + width / 2, y + height / 2}; }
};

// The places the program last wrote for the X window id, by name; empty before it wrote any.
inline std::map<std::string, Place> placesIn(const Program& program, unsigned long window) {
  char head[64];
  std::snprintf(head, sizeof head, "places %#lx ", window);
  const std::string log = program.log();
  const std::size_t at = log.rfind(head);
  std::map<std::string, Place> places;
  if (at == std::string::npos) return places;
  const std::size_t from = at + std::string(head).size();
  std::istringstream entries(log.substr(from, log.find('\n', from) - from));
  for (std::string entry; std::getline(entries, entry, '|');) {
    const std::size_t equals = entry.rfind('=');
    Place place;
    if (equals == std::string::npos ||
        std::sscanf(entry.c_str() + equals + 1, "%d,%d,%d,%d", &place.x, &place.y, &place.width,
                    &place.height) != 4)
      continue;
    places[entry.substr(0, equals)] = place;
  }
  return places;
}

// The place of the named control once the program has written one for the window.
inline std::optional<Place> placeIn(const Program& program, unsigned long window,
                                    const std::string& name) {
  std::optional<Place> found;
  pollFor([&] {
    const auto places = placesIn(program, window);
    const auto it = places.find(name);
    if (it != places.end()) found = it->second;
    return found.has_value();
  });
  return found;
}

}  // namespace tsl::test
