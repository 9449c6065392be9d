// Names that arrive from the network (announced services, host names, share names) are
// untrusted: they are checked here before they become part of a path or a URL. Network places
// are shown and stored as smb://host and smb://host/share.
#pragma once

#include <string>
#include <string_view>

namespace tsl {

// Longest host or share name accepted, in bytes.
inline constexpr std::size_t kMaxNetworkNameBytes = 255;

// A host name may enter smb://host: valid UTF-8 of 1 to kMaxNetworkNameBytes bytes without
// "/", "\", "@", ":", "?", "#", "%", control characters or "..", and not "." alone.
bool isSafeHostName(std::string_view name);
// A share name may enter smb://host/share: valid UTF-8 of 1 to kMaxNetworkNameBytes bytes
// without "/", "\" or control characters, and neither "." nor "..".
bool isSafeShareName(std::string_view name);
// An announced service's instance name may be shown: valid UTF-8, no control characters, at
// most 63 bytes (the DNS label limit).
bool isSafeServiceName(std::string_view name);

// "smb://host" and "smb://host/share" as shown and stored (the names as they are); empty when
// a name is not safe.
std::string smbServerPath(std::string_view host);
std::string smbSharePath(std::string_view host, std::string_view share);
// The same location as a URI for libsmbclient and GIO, each name percent-encoded.
std::string smbUri(std::string_view host, std::string_view share = {});

// Splits a stored place: "smb://host", "smb://host/", "smb://host/share" (a further "/dir"
// part is dropped), also "//host/share" as cifs mount tables write it. False when the text is
// none of these or a name is not safe.
bool splitSmbPath(std::string_view path, std::string& host, std::string& share);

// One entry of GVfs's FUSE folder ($XDG_RUNTIME_DIR/gvfs), e.g.
// "smb-share:domain=WG,server=nas,share=data,user=joe": the server and share of an SMB
// mount. False for other entries and for names that are not safe.
bool parseGvfsSmbMountName(std::string_view entry, std::string& host, std::string& share);

}  // namespace tsl
