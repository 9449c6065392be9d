// A toolkit assertion in a window test fails the case at once and says where and why; left to
// the toolkit it opened a message box that hung the case until the run's time-out.
#include "support/gui_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/dialog.h>

namespace tsl {
namespace {

using ::testing::HasSubstr;

TEST(ToolkitAssertionTest, FailsTheCaseWithTheToolkitsFileLineAndMessage) {
  auto* dialog = new wxDialog(nullptr, wxID_ANY, "never shown modal");
  testing::TestPartResultArray failures;
  {
    testing::ScopedFakeTestPartResultReporter intercept(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    dialog->EndModal(wxID_OK);
  }
  dialog->Destroy();
  test::pumpEvents();
  ASSERT_EQ(failures.size(), 1);
  const testing::TestPartResult& failure = failures.GetTestPartResult(0);
  EXPECT_TRUE(failure.nonfatally_failed());
  EXPECT_THAT(failure.file_name() ? failure.file_name() : "", HasSubstr("dialog"));
  EXPECT_GT(failure.line_number(), 0);
  EXPECT_THAT(failure.message(), HasSubstr("EndModal"));
}

}  // namespace
}  // namespace tsl
