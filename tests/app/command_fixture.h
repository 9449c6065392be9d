// The main window under test for the file commands: panels pointed at folders, the keyboard
// focus given to a panel, the cursor put on an entry and entries marked as the user does it.
#pragma once

#include "app/main_frame_fixture.h"
#include "model/marked_set.h"
#include "support/ui_actions.h"
#include "views/listing_view.h"

#include <vector>

namespace tsl {

class CommandTest : public MainFrameTest {
 protected:
  static wxString path(const fs::path& p) { return fromFileName(p.string()); }
  Panel* left() { return panels().panelAt(0); }
  Panel* right() { return panels().panelAt(1); }

  // Raises the window and waits until panel index holds the keyboard focus.
  void activate(int index) {
    frame->Raise();
    panels().focusPanel(index);
    ASSERT_TRUE(test::waitFor([&] { return frame->IsActive() && focusedIndex() == index; }));
  }
  void activateLeft() { activate(0); }

  // Puts the left panel's cursor on name, which it must list.
  void cursorOn(const wxString& name) {
    const int row = left()->rowOfName(name);
    ASSERT_GE(row, 0) << name;
    left()->listingView()->setCursorIndex(row);
  }

  // Marks the names in the left panel with Insert (none: the cursor entry), as the user does.
  void mark(const std::vector<wxString>& names) {
    const auto markCount = [&] {
      const MarkedSet set = left()->queries().markedSet();
      return set.fromCursor ? size_t{0} : set.items.size();
    };
    size_t marked = markCount();
    for (const wxString& name : names) {
      cursorOn(name);
      test::typeKey(WXK_INSERT);
      ++marked;
      ASSERT_TRUE(test::waitFor([&] { return markCount() == marked; })) << name;
    }
  }
};

}  // namespace tsl
