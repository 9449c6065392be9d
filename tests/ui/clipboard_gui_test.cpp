#include "ui/clipboard.h"

#include "support/clipboard_text.h"
#include "support/gui_test.h"
#include "support/selection_bytes.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <cstddef>
#include <memory>
#include <string>

namespace tsl {
namespace {

using test::clipboardText;
using test::selectionBytes;

TEST(ClipboardTest, CopiesTextAndIgnoresAnEmptyOne) {
  const wxString text = wxString::FromUTF8("/home/\xC3\xA9t\xC3\xA9/a b.txt");
  ASSERT_TRUE(copyTextToClipboard(text));
  EXPECT_EQ(clipboardText(), text);

  EXPECT_FALSE(copyTextToClipboard(wxString()));
  EXPECT_EQ(clipboardText(), text) << "an empty copy leaves the clipboard as it was";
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

// A primary selection offered lazily is made at each paste, from what the offer gives then: a
// selection edited since pastes as it is now, and one emptied refuses the paste.
TEST(ClipboardTest, ALazilyOfferedPrimarySelectionIsMadeAtEachPaste) {
  std::string selected = "first \xC3\xA9\r\n";
  int made = 0;
  ASSERT_TRUE(offerUtf8TextAsPrimaryLazily([&] {
    ++made;
    auto text = std::make_shared<const std::string>(selected);
    const std::string_view view = *text;
    return SharedUtf8Text{std::move(text), view};
  }));
  EXPECT_EQ(made, 0) << "nothing is made before a paste asks";
  EXPECT_EQ(selectionBytes(GDK_SELECTION_PRIMARY), selected);
  selected = "second";
  EXPECT_EQ(selectionBytes(GDK_SELECTION_PRIMARY), "second");
  EXPECT_EQ(made, 2);
  selected.clear();
  EXPECT_EQ(selectionBytes(GDK_SELECTION_PRIMARY), "<none>");

  // Another offer replaces it, and it is made no more.
  ASSERT_TRUE(offerUtf8TextAsPrimary(SharedUtf8Text{nullptr, "plain"}));
  const int before = made;
  EXPECT_EQ(selectionBytes(GDK_SELECTION_PRIMARY), "plain");
  EXPECT_EQ(made, before);
}

// A text larger than one request to the X server is sent to another program in pieces: every
// byte arrives, from both selections, whatever the size's remainder against the pieces.
TEST(ClipboardTest, ALargeTextIsHandedOutWholeInPieces) {
  if (!test::xclipInstalled())
    GTEST_SKIP() << "xclip pastes the text; scripts/install-deps --tests installs it";
  for (const std::size_t size : {std::size_t{3} << 20, (std::size_t{5} << 20) + 7}) {
    auto text = std::make_shared<std::string>();
    for (int line = 0; text->size() < size; ++line)
      *text += std::to_string(line) + " caf\xC3\xA9 \xF0\x9F\x93\x84\r\n";
    text->resize(size);
    ASSERT_TRUE(copyUtf8TextToClipboard(SharedUtf8Text{text, *text}));
    ASSERT_TRUE(offerUtf8TextAsPrimary(SharedUtf8Text{text, *text}));
    for (const char* which : {"clipboard", "primary"}) {
      const std::string pasted = test::pastedByXclipFromHere(which);
      EXPECT_TRUE(pasted == *text) << which << ": " << pasted.size() << " bytes of " << size;
    }
  }
}

}  // namespace
}  // namespace tsl
