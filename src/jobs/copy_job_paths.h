// Where a copied item goes and what stands there already.
//
// Paths are file-system bytes in std::string ("/" is the only separator; a "\" is an ordinary
// character of a name).
#pragma once

#include <cstdint>
#include <string>

namespace tsl {

// The path moved from sourceRoot to destinationRoot: the part of path below sourceRoot (when
// sourceRoot is a prefix ending at a component boundary), else the path's last component,
// appended to destinationRoot without its trailing "/". A path equal to the root gives the
// destination root itself.
std::string rebaseUtf8Path(const std::string& path, const std::string& sourceRoot,
                           const std::string& destinationRoot);

// Whether something stands at path (a dangling link counts), with its size, modification time
// in nanoseconds since 1970 and whether it is a directory or a link to one. The link itself is
// described, never what it points to, apart from the directory flag.
bool statForCollision(const std::string& path, std::int64_t& size, std::int64_t& time,
                      bool& isDirectory);

// Whether destination names the very object that source names (same device and inode): a
// further hard link of a file, a link leading back to it, or the same path spelled otherwise.
// A source that is a symbolic link is compared as the link itself unless followSourceLink is
// set; the destination counts as the same whether it is the object or a link that leads to it.
bool isSameObject(const std::string& source, const std::string& destination, bool followSourceLink);

// The same two questions for entries named by a directory descriptor and a name in it (see
// platform/dir_descriptors.h). A source that is a link is compared as the link itself unless
// followSourceLink is set.
bool statForCollisionAt(int dirFd, const std::string& name, std::int64_t& size, std::int64_t& time,
                        bool& isDirectory);
bool isSameObjectAt(int sourceDir, const std::string& sourceName, int destinationDir,
                    const std::string& destinationName, bool followSourceLink);

}  // namespace tsl
