#include "ui/clipboard.h"

#include "support/clipboard_text.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace tsl {
namespace {

using test::clipboardText;

TEST(ClipboardTest, CopiesTextAndIgnoresAnEmptyOne) {
  const wxString text = wxString::FromUTF8("/home/\xC3\xA9t\xC3\xA9/a b.txt");
  ASSERT_TRUE(copyTextToClipboard(text));
  EXPECT_EQ(clipboardText(), text);

  EXPECT_FALSE(copyTextToClipboard(wxString()));
  EXPECT_EQ(clipboardText(), text) << "an empty copy leaves the clipboard as it was";
}

}  // namespace
}  // namespace tsl
