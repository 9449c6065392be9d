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

// The hint rows of a dialog that reads a text query: the dialog's own keys first, then the
// query syntax every such dialog shares (the leading "/" of a regular expression and the case
// suffixes), each row added to column with flags and border.
void addQueryHintRows(wxWindow* parent, wxBoxSizer* column, int flags, int border,
                      std::initializer_list<HintSegment> keys);

}  // namespace tsl
