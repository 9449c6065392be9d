#include "platform/network_names.h"

#include "core/utf8.h"

#include <vector>

namespace tsl {

namespace {

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, "\xC2\x80" to "\xC2\x9F" in
// UTF-8): a name with one could rewrite what a terminal or a log line shows.
bool netNameHasControl(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// The length is tested before the scans, so an overlong name costs little. "." and ".." would act
// as folder steps in a path.
bool netNameBasicOk(std::string_view name) {
  return !name.empty() && name.size() <= kMaxNetworkNameBytes && isValidUtf8(name) &&
         !netNameHasControl(name) && name != "." && name != "..";
}

// Works on bytes: "my data" becomes "my%20data", and "é" becomes "%C3%A9". The unsigned cast keeps
// the kHex index within 0 to 15 for bytes above 0x7F.
void appendPercentEncoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// GVfs escapes the values of its mount names with percent signs; a broken escape makes the
// whole name unusable rather than half-decoded.
bool percentDecode(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two digits must follow: "%41" passes with i + 2 = 2 below size 3, while "%4" fails.
    if (i + 2 >= text.size()) return false;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

}  // namespace

bool isSafeHostName(std::string_view name) {
  if (!netNameBasicOk(name)) return false;
  if (name.find("..") != std::string_view::npos) return false;
  // These characters have a meaning in a URL: "@" ends a user name, ":" starts a port, "%" starts
  // an escape.
  return name.find_first_of("/\\@:?#%") == std::string_view::npos;
}

bool isSafeShareName(std::string_view name) {
  return netNameBasicOk(name) && name.find_first_of("/\\") == std::string_view::npos;
}

// Slashes and dots pass, so a name accepted here is not thereby fit for a path.
bool isSafeServiceName(std::string_view name) {
  return !name.empty() && name.size() <= 63 && isValidUtf8(name) && !netNameHasControl(name);
}

std::string smbServerPath(std::string_view host) {
  if (!isSafeHostName(host)) return {};
  std::string out = "smb://";
  out += host;
  return out;
}

std::string smbSharePath(std::string_view host, std::string_view share) {
  if (!isSafeHostName(host) || !isSafeShareName(share)) return {};
  std::string out = "smb://";
  out += host;
  out += '/';
  out += share;
  return out;
}

std::string smbUri(std::string_view host, std::string_view share) {
  std::string out = "smb://";
  appendPercentEncoded(out, host);
  out += '/';
  if (!share.empty()) {
    appendPercentEncoded(out, share);
    out += '/';
  }
  return out;
}

// path must not view into host or share, which are cleared before it is read.
bool splitSmbPath(std::string_view path, std::string& host, std::string& share) {
  host.clear();
  share.clear();
  std::string_view rest;
  if (path.substr(0, 6) == "smb://")
    rest = path.substr(6);
  else if (path.substr(0, 2) == "//")
    rest = path.substr(2);
  else
    return false;
  const std::size_t slash = rest.find('/');
  const std::string_view hostPart = rest.substr(0, slash);
  std::string_view sharePart;
  if (slash != std::string_view::npos) {
    sharePart = rest.substr(slash + 1);
    sharePart = sharePart.substr(0, sharePart.find('/'));
  }
  if (!isSafeHostName(hostPart)) return false;
  if (!sharePart.empty() && !isSafeShareName(sharePart)) return false;
  host.assign(hostPart);
  share.assign(sharePart);
  return true;
}

// Reads comma-separated key=value items in any order. "smb-share:server=nas,share=my%20data"
// yields "nas" and "my data".
bool parseGvfsSmbMountName(std::string_view entry, std::string& host, std::string& share) {
  host.clear();
  share.clear();
  constexpr std::string_view kPrefix = "smb-share:";
  if (entry.substr(0, kPrefix.size()) != kPrefix) return false;
  std::string_view rest = entry.substr(kPrefix.size());
  std::string server;
  std::string shareName;
  bool haveServer = false;
  bool haveShare = false;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view key = item.substr(0, eq);
    std::string value;
    // Decoding comes after the split, so an escaped comma (%2C) stays inside its value. Values of
    // other keys are decoded too, and a broken escape there rejects the entry.
    if (!percentDecode(item.substr(eq + 1), value)) return false;
    if (key == "server") {
      // A repeated key would make the entry ambiguous, so it is refused.
      if (haveServer) return false;
      server = std::move(value);
      haveServer = true;
    } else if (key == "share") {
      if (haveShare) return false;
      shareName = std::move(value);
      haveShare = true;
    }
  }
  // The checks see decoded text, so a slash hidden as %2F is caught.
  if (!haveServer || !haveShare || !isSafeHostName(server) || !isSafeShareName(shareName))
    return false;
  host = std::move(server);
  share = std::move(shareName);
  return true;
}

}  // namespace tsl
