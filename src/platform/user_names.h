// Owner and group names of numeric ids, looked up once per id and kept for the life of the
// process: a large listing asks for the same few ids over and over, and each system lookup
// may go through NSS (files, LDAP, ...).
#pragma once

#include <cstdint>
#include <string>

namespace tsl {

// The user name of a uid, or the id in decimal when the system knows no name for it (as
// ls shows it). Safe to call from any thread.
std::string userName(std::uint32_t uid);

// The group name of a gid, or the id in decimal when there is none.
std::string groupName(std::uint32_t gid);

}  // namespace tsl
