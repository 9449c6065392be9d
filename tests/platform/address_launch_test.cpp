// An address goes to the program registered for its scheme as the exact text given, and an
// address whose scheme has none is refused without anything started. The registration lives in
// the test's private XDG folders, under a scheme no desktop has.
#include "platform/launch.h"

#include "support/temp_dir.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tsl {
namespace {

using test::TempDir;

constexpr const char* kAddressScheme = "tsl-address-test";

// Whether GIO names a program for the scheme within ten seconds: it reads a new file in the
// applications folder only once its folder monitor has seen it, when an earlier test of this
// process made it read that folder already.
bool addressSchemeKnown(const char* scheme) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (GAppInfo* app = g_app_info_get_default_for_uri_scheme(scheme)) {
      g_object_unref(app);
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The monitor reports through the default main context.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
}

TEST(AddressLaunch, TheSchemesProgramGetsTheAddressAsItIsAndAnUnknownSchemeNothing) {
  TempDir dir;
  const std::string record = dir.path() + "/opened";
  const std::string script =
      dir.writeFile("opener", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record +
                                  ".part'\n/bin/mv '" + record + ".part' '" + record + "'\n");
  ::chmod(script.c_str(), 0755);
  const std::filesystem::path entry = std::filesystem::path(std::getenv("XDG_DATA_HOME")) /
                                      "applications" / "tsl-address-opener.desktop";
  std::filesystem::create_directories(entry.parent_path());
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Address opener\nExec=" << script
                       << " %u\nMimeType=x-scheme-handler/" << kAddressScheme << ";\n";
  // A program is registered for a scheme only by the desktop's list of defaults (or the index
  // of an applications folder, which the private one has not). Another test of this process
  // writes the list as well: its text comes back at the end.
  const std::filesystem::path list =
      std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list";
  struct Restore {
    std::filesystem::path entry, list;
    std::string listBefore;
    ~Restore() {
      std::filesystem::remove(entry);
      if (listBefore.empty())
        std::filesystem::remove(list);
      else
        std::ofstream(list) << listBefore;
    }
  } restore{entry, list, test::readFile(list.string())};
  std::filesystem::create_directories(list.parent_path());
  std::ofstream(list) << "[Default Applications]\nx-scheme-handler/" << kAddressScheme
                      << "=tsl-address-opener.desktop\n";
  ASSERT_TRUE(addressSchemeKnown(kAddressScheme));

  // Characters a shell or a URI parser would act on arrive untouched, as one argument.
  const std::string address =
      std::string(kAddressScheme) + "://127.0.0.1:9/a%20b?c=1&d=$HOME;e='f'#g";
  EXPECT_EQ(openAddressWithSchemeProgram(address), AddressOpening::Started);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::access(record.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(test::readFile(record), address + "\n");

  for (const std::string& refused : {std::string("tsl-no-such-scheme://127.0.0.1/x"),
                                     std::string("no scheme at all"), std::string()}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(openAddressWithSchemeProgram(refused), AddressOpening::NoProgram);
  }
}

}  // namespace
}  // namespace tsl
