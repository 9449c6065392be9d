// The components the Licenses dialog names, checked against this machine: each notice is the
// one its Debian package states, and each library the program links is really linked.
#include "app/about_data.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace tsl {
namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(AboutDataTest, EveryNoticeIsWhatItsPackageStates) {
  int checked = 0;
  for (const ComponentNotice& notice : componentNotices()) {
    ASSERT_FALSE(notice.notice.empty()) << notice.name;
    if (notice.package.starts_with("npm:")) continue;
    const std::string path = "/usr/share/doc/" + std::string(notice.package) + "/copyright";
    const std::string text = fileText(path);
    if (text.empty()) continue;  // a machine without the package's documentation
    EXPECT_NE(text.find(notice.notice), std::string::npos)
        << notice.name << ": \"" << notice.notice << "\" is not in " << path;
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no package's copyright file was found to compare with";
}

TEST(AboutDataTest, TheListHasANameColumnOf16AndAComponentsLinesTogether) {
  const std::string text = componentListText();
  ASSERT_TRUE(text.starts_with("Tessaline uses these open-source components:\n\n"));
  ASSERT_TRUE(text.ends_with("\n"));
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  std::set<std::string> names;
  std::string current;
  for (const ComponentNotice& notice : componentNotices()) {
    ASSERT_TRUE(std::getline(lines, line));
    const std::string name = notice.name == current ? "" : std::string(notice.name);
    EXPECT_EQ(line.substr(0, 16), name + std::string(16 - name.size(), ' ')) << line;
    EXPECT_EQ(line.substr(16), notice.notice);
    if (!name.empty()) {
      EXPECT_TRUE(names.insert(name).second) << name << " twice, apart";
    }
    current = notice.name;
  }
  EXPECT_FALSE(std::getline(lines, line)) << "more lines than notices";
}

// A component named as linked is in this process, which links what the program links.
// WebKitGTK, behind the toolkit's web view, is linked only by what shows web pages and so is
// not among them.
TEST(AboutDataTest, TheLinkedComponentsAreReallyLoaded) {
  const std::string maps = fileText("/proc/self/maps");
  const std::pair<const char*, const char*> linked[] = {
      {"wxWidgets", "libwx_baseu"}, {"Scintilla", "libwx_gtk3u_stc"},
      {"GTK", "libgtk-3"},          {"GLib", "libglib-2.0"},
      {"PCRE2", "libpcre2-8"},      {"libpng", "libpng16"},
      {"libjpeg", "libjpeg"},       {"libtiff", "libtiff"},
      {"libwebp", "libwebp"},       {"libarchive", "libarchive"},
      {"zlib", "libz.so"},          {"bzip2", "libbz2"},
      {"xz / liblzma", "liblzma"},  {"Zstandard", "libzstd"},
      {"Expat", "libexpat"},        {"{fmt}", "libfmt"},
      {"FreeType", "libfreetype"},
  };
  for (const auto& [name, library] : linked) {
    EXPECT_TRUE(std::ranges::any_of(componentNotices(),
                                    [&](const ComponentNotice& n) { return n.name == name; }))
        << name << " is not listed";
    EXPECT_NE(maps.find(library), std::string::npos) << name << " (" << library << ") not loaded";
  }
}

TEST(AboutDataTest, TheLogoIsAPngOf279By480) {
  wxImage::AddHandler(new wxPNGHandler);
  const auto bytes = aboutLogoPng();
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  wxImage image(stream, wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(image.IsOk());
  EXPECT_EQ(image.GetWidth(), 279);
  EXPECT_EQ(image.GetHeight(), 480);
}

}  // namespace
}  // namespace tsl
