// Input: lines of text as the network could send them (announced names, share names, GVfs
// mount folder names, stored places). Whatever the checks let through must be free of the
// characters that would let it escape its place in a path or a URL.
#include "core/text.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "model/network_neighbourhood.h"
#include "platform/network_names.h"

namespace tsl {

namespace {

bool fuzzNetNameIsClean(std::string_view name, bool host) {
  if (name.empty() || name.size() > kMaxNetworkNameBytes) return false;
  if (name == "." || name == "..") return false;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    if (host && (c == '@' || c == ':')) return false;
  }
  return !host || name.find("..") == std::string_view::npos;
}

bool fuzzUriIsEncoded(std::string_view uri) {
  if (uri.substr(0, 6) != "smb://") return false;
  for (const char ch : uri.substr(6)) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '%' || c == '/';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

int fuzzNetworkNames(const std::uint8_t* data, std::size_t size) {
  const auto lines = fuzzLines(data, size);
  for (std::size_t i = 0; i < lines.size() && i < 64; ++i) {
    const std::string_view line = lines[i];
    if (isSafeHostName(line) && !fuzzNetNameIsClean(line, true)) __builtin_trap();
    if (isSafeShareName(line) && !fuzzNetNameIsClean(line, false)) __builtin_trap();

    std::string host;
    std::string share;
    if (splitSmbPath(line, host, share)) {
      if (!fuzzNetNameIsClean(host, true)) __builtin_trap();
      if (!share.empty() && !fuzzNetNameIsClean(share, false)) __builtin_trap();
      // A stored place made from the parts splits back into the same parts.
      const std::string again = share.empty() ? smbServerPath(host) : smbSharePath(host, share);
      std::string host2;
      std::string share2;
      if (!splitSmbPath(again, host2, share2) || host2 != host || share2 != share) __builtin_trap();
      if (!fuzzUriIsEncoded(smbUri(host, share))) __builtin_trap();
    } else if (!host.empty() || !share.empty()) {
      __builtin_trap();
    }

    if (parseGvfsSmbMountName(line, host, share)) {
      if (!fuzzNetNameIsClean(host, true) || !fuzzNetNameIsClean(share, false)) __builtin_trap();
    }

    const wxString server = serverOfUncPath(fromUtf8(line));
    if (!server.empty()) {
      const std::string bytes = toUtf8(server);
      if (bytes.substr(0, 6) != "smb://" || !fuzzNetNameIsClean(bytes.substr(6), true))
        __builtin_trap();
    }
  }
  return 0;
}

}  // namespace tsl
