// Short rows of hint text under a dialog's field, with the key names and syntax marks in bold
// and the words between them in the normal weight.
#pragma once

#include <initializer_list>

class wxBoxSizer;
class wxWindow;

namespace tsl {

struct HintSegment {
  const char* text;  // ASCII, a constant of the dialog; carries its own blanks
  bool bold;
};

// One static text per segment, children of parent, added to row in order with no gap.
void addHintRow(wxWindow* parent, wxBoxSizer* row, std::initializer_list<HintSegment> segments);

}  // namespace tsl
