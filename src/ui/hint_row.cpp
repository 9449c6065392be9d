/*
 * Turns runs of text into adjoining static texts, some of them bold, and stacks such rows under a
 * field. addQueryHintRows builds each row through addHintRow, the caller's keys first.
 */
#include "ui/hint_row.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

namespace tsl {

void addHintRow(wxWindow* parent, wxBoxSizer* row, std::initializer_list<HintSegment> segments) {
  for (const HintSegment& segment : segments) {
    auto* text = new wxStaticText(parent, wxID_ANY, wxString::FromUTF8(segment.text),
                                  wxDefaultPosition, wxDefaultSize, 0, "staticText");
    if (segment.bold) {
      // Starts from the label's own font, so a bold segment keeps the face and size of its
      // neighbours.
      wxFont font = text->GetFont();
      font.SetWeight(wxFONTWEIGHT_BOLD);
      text->SetFont(font);
    }
    row->Add(text, 0, wxALIGN_CENTER);
  }
}

void addQueryHintRows(wxWindow* parent, wxBoxSizer* column, int flags, int border,
                      std::initializer_list<HintSegment> keys) {
  const auto addRow = [&](std::initializer_list<HintSegment> segments) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    addHintRow(parent, row, segments);
    // The column takes ownership of the row sizer; the texts belong to parent.
    column->Add(row, 0, flags, border);
  };
  addRow(keys);
  addRow({{"Begin with ", false}, {"/", true}, {" for regular expression.", false}});
  addRow({{"End with ", false},
          {"/c", true},
          {" (match case) or ", false},
          {"/i", true},
          {" (ignore case).", false}});
}

}  // namespace tsl
