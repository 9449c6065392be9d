// Helpers shared by the fuzz targets: reading structured values out of the input bytes, and
// files for the readers that only take a path.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsl {

// The input as text lines ("\n"-separated, a trailing "\r" kept), so that seeds of the
// text targets can be written and read by hand.
std::vector<std::string_view> fuzzLines(const std::uint8_t* data, std::size_t size);

// A file in this process's own temporary folder holding exactly the bytes; the same name
// for the same tag, replaced on every call. Empty when it cannot be written.
wxString writeFuzzFile(const char* tag, const std::uint8_t* data, std::size_t size);

// A fresh path in the temporary folder for each call (for caches keyed by path); the file
// holds the bytes until removeFuzzFile.
wxString writeUniqueFuzzFile(const char* tag, const std::uint8_t* data, std::size_t size);
void removeFuzzFile(const wxString& path);

}  // namespace tsl
