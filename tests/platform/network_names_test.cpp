/*
 * Checks, from tables of names and expected answers, how SMB host and share names are judged,
 * joined into places, encoded as URIs and taken apart again. The same rules apply in both
 * directions: a name refused on its own is also refused when it turns up inside a stored place or
 * a GVfs folder name. Refusal shows as an empty string or as false with both outputs empty.
 */
#include "platform/network_names.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

// The verdicts differ because a host stands where '@', ':', '?', '#' and '%' have a meaning in a
// URI, while a share is percent-encoded. Each name in the table that passes as a host also passes
// as a share.
struct NetNameCase {
  std::string name;
  bool host;   // acceptable as a host name
  bool share;  // acceptable as a share name
};

TEST(NetworkNames, HostAndShareNamesFromTheNetworkAreCheckedBeforeUse) {
  // Literals are split after a hex escape when the next letter is itself a hex digit and would be
  // read as part of it. The explicit length of 5 keeps the text after the embedded NUL. The limit
  // lies between 255 and 256 bytes.
  const NetNameCase cases[] = {
      {"nas", true, true},
      {"nas.local", true, true},
      {"NAS-01", true, true},
      {"b\xC3\xBC"
       "cher",
       true, true},  // UTF-8 is fine
      {"archive$", true, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"a..b", false, true},
      {"ev/il", false, false},
      {"ev\\il", false, false},
      {"user@host", false, true},
      {"host:445", false, true},
      {"a?b", false, true},
      {"a#b", false, true},
      {"a%2Fb", false, true},
      {std::string("nul\0l", 5), false, false},
      {"bell\a", false, false},
      {"esc\x1b[2J", false, false},
      {"del\x7f", false, false},
      {"c1\xC2\x85", false, false},  // NEL, a C1 control
      {"\xFF\xFE", false, false},    // not UTF-8
      {std::string(255, 'a'), true, true},
      {std::string(256, 'a'), false, false},
      {std::string(10000, 'a'), false, false},
  };
  for (const NetNameCase& c : cases) {
    EXPECT_EQ(isSafeHostName(c.name), c.host) << "host " << testing::PrintToString(c.name);
    EXPECT_EQ(isSafeShareName(c.name), c.share) << "share " << testing::PrintToString(c.name);
    // An unsafe name never reaches a stored place.
    if (!c.host) {
      EXPECT_EQ(smbServerPath(c.name), "");
    }
    if (!c.share) {
      EXPECT_EQ(smbSharePath("nas", c.name), "");
    }
  }
}

TEST(NetworkNames, PlacesAreStoredPlainAndHandedToLibrariesEncoded) {
  EXPECT_EQ(smbServerPath("nas.local"), "smb://nas.local");
  EXPECT_EQ(smbSharePath("nas", "my data"), "smb://nas/my data");
  EXPECT_EQ(smbUri("nas"), "smb://nas/");
  // Left as it is, '#' would start a fragment and cut the share name short, so "my data#1" becomes
  // "my%20data%231".
  EXPECT_EQ(smbUri("nas", "my data#1"), "smb://nas/my%20data%231/");
  EXPECT_EQ(smbUri("nas", "\xC3\xA4"), "smb://nas/%C3%A4/");
  EXPECT_EQ(smbUri("nas", "100%"), "smb://nas/100%25/");
}

TEST(NetworkNames, StoredPlacesSplitIntoHostAndShare) {
  struct Split {
    const char* path;
    bool ok;
    const char* host;
    const char* share;
  };
  // Only the first path component is the share, so "data/sub/dir" gives "data". A user or a port
  // makes the whole path invalid instead of being stripped.
  const Split cases[] = {
      {"smb://nas", true, "nas", ""},
      {"smb://nas/", true, "nas", ""},
      {"smb://nas/data", true, "nas", "data"},
      {"smb://nas/data/sub/dir", true, "nas", "data"},
      {"//nas/data", true, "nas", "data"},  // as cifs mount tables write it
      {"smb://", false, "", ""},
      {"smb://user@nas/data", false, "", ""},
      {"smb://nas:445/data", false, "", ""},
      {"smb://nas/..", false, "", ""},
      {"smb://nas/a\x01"
       "b",
       false, "", ""},
      {"\\\\nas\\data", false, "", ""},
      {"/home/user", false, "", ""},
      {"nas/data", false, "", ""},
  };
  for (const Split& c : cases) {
    // Filled beforehand to show that both outputs are overwritten in each case, also when the
    // split fails.
    std::string host = "stale";
    std::string share = "stale";
    EXPECT_EQ(splitSmbPath(c.path, host, share), c.ok) << c.path;
    EXPECT_EQ(host, c.host) << c.path;
    EXPECT_EQ(share, c.share) << c.path;
  }
}

TEST(NetworkNames, GvfsMountFolderNamesGiveServerAndShare) {
  struct Gvfs {
    const char* entry;
    bool ok;
    const char* host;
    const char* share;
  };
  // Fields are split at commas before they are decoded, so "a%2Cb" yields the share "a,b". Names
  // are judged after decoding, so "..%2Fetc" is refused as "../etc". Other keys such as domain and
  // user are skipped, but a second server is an error.
  const Gvfs cases[] = {
      {"smb-share:server=nas,share=data", true, "nas", "data"},
      {"smb-share:domain=WG,server=nas.local,share=my%20data,user=joe", true, "nas.local",
       "my data"},
      {"smb-share:server=nas,share=a%2Cb", true, "nas", "a,b"},
      {"smb-share:server=nas,share=..%2Fetc", false, "", ""},
      {"smb-share:server=ev%2Fil,share=data", false, "", ""},
      {"smb-share:server=nas,share=%0A", false, "", ""},
      {"smb-share:server=nas,share=bad%", false, "", ""},
      {"smb-share:server=nas,share=bad%4", false, "", ""},
      {"smb-share:server=nas,server=other,share=data", false, "", ""},
      {"smb-share:server=nas", false, "", ""},
      {"smb-share:server=nas,share", false, "", ""},
      {"sftp:host=nas", false, "", ""},
      {"smb-server:server=nas", false, "", ""},
  };
  for (const Gvfs& c : cases) {
    std::string host;
    std::string share;
    EXPECT_EQ(parseGvfsSmbMountName(c.entry, host, share), c.ok) << c.entry;
    // A failure leaves nothing half done: "smb-share:server=nas" names a valid server, yet host
    // must stay empty because the share is absent.
    EXPECT_EQ(host, c.host) << c.entry;
    EXPECT_EQ(share, c.share) << c.entry;
  }
}

}  // namespace
}  // namespace tsl
