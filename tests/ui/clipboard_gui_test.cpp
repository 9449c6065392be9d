#include "ui/clipboard.h"

#include "support/clipboard_text.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <memory>
#include <string>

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

// The bytes a selection hands out under the UTF-8 target, as another program asks for them;
// "<none>" when it holds nothing.
std::string selectionBytes(GdkAtom selection) {
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(gtk_clipboard_get(selection),
                                                           gdk_atom_intern("UTF8_STRING", FALSE));
  if (!data) return "<none>";
  const gint length = gtk_selection_data_get_length(data);
  std::string bytes =
      length < 0 ? std::string("<none>")
                 : std::string(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                               static_cast<std::size_t>(length));
  gtk_selection_data_free(data);
  return bytes;
}

// Shared UTF-8 text is handed out exactly as held, every kind of line end kept, from the
// clipboard and from the primary selection alike; each keeps its bytes alive only while it owns
// them.
TEST(ClipboardTest, SharedUtf8TextIsHandedOutAsItIsAndLetGoWithTheSelection) {
  auto whole = std::make_shared<const std::string>("lone CR\rCR LF\r\nLF\n\xC3\xA9t\xC3\xA9 end");
  // Part of a larger text: only the part is offered.
  const std::string_view part = std::string_view(*whole).substr(5, 12);
  std::weak_ptr<const std::string> held = whole;
  ASSERT_TRUE(copyUtf8TextToClipboard(SharedUtf8Text{whole, *whole}));
  ASSERT_TRUE(offerUtf8TextAsPrimary(SharedUtf8Text{whole, part}));
  whole.reset();
  EXPECT_EQ(selectionBytes(GDK_SELECTION_CLIPBOARD), *held.lock());
  EXPECT_EQ(selectionBytes(GDK_SELECTION_PRIMARY), std::string(part));

  EXPECT_FALSE(offerUtf8TextAsPrimary(SharedUtf8Text{held.lock(), std::string_view()}));
  EXPECT_EQ(selectionBytes(GDK_SELECTION_PRIMARY), std::string(part))
      << "an empty text leaves the primary selection as it was";

  // Taken over by other copies: the text goes.
  ASSERT_TRUE(copyTextToClipboard("other"));
  ASSERT_TRUE(copyUtf8TextToClipboard(std::string("primary")) &&
              offerUtf8TextAsPrimary(SharedUtf8Text{nullptr, "primary"}));
  EXPECT_TRUE(test::waitFor([&] { return held.expired(); }));
  EXPECT_EQ(clipboardText(), "primary");
}

}  // namespace
}  // namespace tsl
