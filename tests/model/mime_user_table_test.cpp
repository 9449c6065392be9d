#include "model/mime_table.h"

#include "core/text.h"
#include "support/own_process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace tsl {
namespace {

void writeUserMimeFile() {
  const std::string path = toFileName(userMimeTypesPath());
  ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
  std::ofstream(path) << "# mine\n"
                         "text/x-notes  notes NOTES # my notes\n"
                         "text/x-log\ttxt\n"
                         "nosuchtype foo\n"
                         "text/x-nothing\n";
}

TEST(UserMimeTableTest, UserFileAddsAfterTheEmbeddedTable) {
  // The user's own table is read once per process, at the first use: write it in a fresh
  // process before anything asks for the table, and keep it from the other cases.
  if (test::rerunInOwnProcess()) return;
  writeUserMimeFile();
  const std::vector<wxString> notes = mimeTypesForExtension("notes");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "text/x-notes");
  EXPECT_TRUE(isKnownMimeType("text/x-notes"));

  const std::vector<wxString>& txt = mimeTypesForExtension("txt");
  ASSERT_EQ(txt.size(), 2u);
  EXPECT_EQ(txt[0], "text/plain");
  EXPECT_EQ(txt[1], "text/x-log");

  EXPECT_TRUE(mimeTypesForExtension("foo").empty());
  EXPECT_FALSE(isKnownMimeType("text/x-nothing"));
  EXPECT_TRUE(std::is_sorted(mimeTable().allTypes.begin(), mimeTable().allTypes.end()));
}

}  // namespace
}  // namespace tsl
