// The PDF viewer's pdf.js bundle as the build leaves it beside the program: read the way the
// program reads it (gzip and tar only), holding what the viewer page loads and no scripting
// engine, and every notice the Licenses dialog gives for it really stated inside it.
#include "app/about_data.h"
#include "app/real_program.h"
#include "support/build_tree.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace tsl {
namespace {

std::filesystem::path viewerBundlePath() {
  return test::programPath().parent_path().parent_path() / "share" / "tessaline" /
         "viewer-bundle.tar.gz";
}

std::map<std::string, std::string> bundleMembers() {
  std::map<std::string, std::string> members;
  archive* reader = archive_read_new();
  archive_read_support_filter_gzip(reader);
  archive_read_support_format_tar(reader);
  if (archive_read_open_filename(reader, viewerBundlePath().c_str(), 65536) == ARCHIVE_OK) {
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
      if (archive_entry_filetype(entry) != AE_IFREG) continue;
      std::string bytes(static_cast<size_t>(archive_entry_size(entry)), '\0');
      const la_ssize_t read = archive_read_data(reader, bytes.data(), bytes.size());
      bytes.resize(read < 0 ? 0 : static_cast<size_t>(read));
      members.emplace(archive_entry_pathname(entry), std::move(bytes));
    }
  }
  archive_read_free(reader);
  return members;
}

std::string lowerCase(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

TEST(ViewerBundleTest, HoldsWhatTheViewerPageLoadsAndNoScriptingEngine) {
  const auto members = bundleMembers();
  ASSERT_FALSE(members.empty()) << viewerBundlePath() << " is missing or unreadable";

  for (const char* name :
       {"pdf.min.mjs", "pdf.worker.min.mjs", "pdf_viewer.mjs", "pdf_viewer.css", "LICENSE",
        "VERSION", "images/loading-icon.gif", "images/annotation-note.svg",
        "standard_fonts/FoxitSerif.pfb", "standard_fonts/LiberationSans-Regular.ttf",
        "wasm/openjpeg_nowasm_fallback.js", "cmaps/UniJIS-UCS2-H.bcmap", "wasm/openjpeg.wasm"}) {
    const auto member = members.find(name);
    ASSERT_NE(member, members.end()) << name;
    EXPECT_FALSE(member->second.empty()) << name;
  }
  // The page asks for members by these folders; anything else would never be served.
  const std::pair<std::string, int> folders[] = {
      {"", 6}, {"cmaps/", 169}, {"standard_fonts/", 16}, {"images/", 13}, {"wasm/", 10}};
  for (const auto& [folder, expected] : folders) {
    const auto inFolder = [&](const auto& member) {
      const std::string& name = member.first;
      return folder.empty()
                 ? name.find('/') == std::string::npos
                 : name.starts_with(folder) && name.find('/', folder.size()) == std::string::npos;
    };
    EXPECT_EQ(std::ranges::count_if(members, inFolder), expected) << "folder \"" << folder << "\"";
  }
  EXPECT_EQ(members.size(), 214u);

  for (const auto& [name, bytes] : members) {
    const std::string lower = lowerCase(name);
    for (const char* engine : {"sandbox", "scripting", "quickjs"})
      EXPECT_EQ(lower.find(engine), std::string::npos) << name << " is part of a scripting engine";
  }

  // A bundle left from another version than the one the project pins is stale.
  std::string source = (tsl::test::sourceDir() / "resources/pdfjs/package.json").string();
  std::ifstream file(source);
  std::stringstream pins;
  pins << file.rdbuf();
  const std::string& version = members.at("VERSION");
  ASSERT_TRUE(version.ends_with("\n"));
  EXPECT_NE(pins.str().find("\"pdfjs-dist\": \"" + version.substr(0, version.size() - 1) + "\""),
            std::string::npos)
      << "bundle " << version << "pinned:\n"
      << pins.str();
}

TEST(ViewerBundleTest, TheLicensesDialogNamesPdfJsAndEveryNoticeIsInTheBundle) {
  const auto members = bundleMembers();
  ASSERT_FALSE(members.empty()) << viewerBundlePath() << " is missing or unreadable";
  bool pdfJs = false;
  for (const ComponentNotice& notice : componentNotices()) {
    if (notice.package != "npm:pdfjs-dist") continue;
    pdfJs = pdfJs || notice.name == "pdf.js";
    // The notice is the holder as a licence file states it, then what it covers and the
    // licence's name in brackets.
    const std::string_view text = notice.notice;
    ASSERT_TRUE(text.ends_with(")")) << text;
    const std::string holders(text.substr(0, text.rfind(" (")));
    EXPECT_TRUE(std::ranges::any_of(members,
                                    [&](const auto& member) {
                                      const std::string& name = member.first;
                                      return (name.find("LICENSE") != std::string::npos ||
                                              name.ends_with(".mjs")) &&
                                             member.second.find(holders) != std::string::npos;
                                    }))
        << notice.name << ": \"" << holders << "\" is stated by no file of the bundle";
  }
  EXPECT_TRUE(pdfJs);
}

}  // namespace
}  // namespace tsl
