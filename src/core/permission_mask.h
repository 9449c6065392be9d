// POSIX permission bits as text: the octal form shown to the user and the chmod-style
// specifications typed into searches ("644", "u+x,g-w", "a=rX").
#pragma once

#include <cstdint>
#include <string>

namespace tsl {

struct PermissionSpec {
  std::uint32_t setBits = 0;          // turned on unconditionally
  std::uint32_t clearBits = 0;        // turned off
  std::uint32_t conditionalBits = 0;  // execute bits named by "X"
  bool valid = false;                 // an invalid specification has all masks 0
};

// mode & 07777 in octal: at least three digits ("005", "755"), no padding once a
// set-id or sticky bit is present ("4755").
std::string formatOctalMode(std::uint32_t mode);

// Octal ("0755", one to four digits) or symbolic clauses separated by ','. Empty or blank
// text is valid and changes nothing. Never throws; malformed text gives valid == false.
PermissionSpec parsePermissionSpec(const std::string& text);

}  // namespace tsl
