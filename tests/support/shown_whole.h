// Whether a label of a dialog shows its text whole: every line within the label, the label
// within the dialog, and no other control of the dialog drawn where the label is.
#pragma once

#include <gtest/gtest.h>
#include <wx/arrstr.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

namespace tsl::test {

inline ::testing::AssertionResult shownWhole(const wxStaticText* label) {
  if (!label) return ::testing::AssertionFailure() << "no label";
  const wxWindow* dialog = wxGetTopLevelParent(const_cast<wxStaticText*>(label));
  const wxRect rect = label->GetRect();
  const wxRect inside(wxPoint(0, 0), dialog->GetClientSize());
  if (!inside.Contains(rect))
    return ::testing::AssertionFailure()
           << "the label at " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height
           << " reaches out of the dialog's " << inside.width << "x" << inside.height;
  int lines = 0;
  for (const wxString& line : wxSplit(label->GetLabelText(), '\n', '\0')) {
    ++lines;
    const wxSize extent = label->GetTextExtent(line);
    if (extent.x > rect.width)
      return ::testing::AssertionFailure() << "\"" << line << "\" is " << extent.x
                                           << " wide in a label " << rect.width << " wide";
  }
  if (rect.height < lines * label->GetCharHeight())
    return ::testing::AssertionFailure() << lines << " lines in a label " << rect.height << " high";
  for (const wxWindow* other : dialog->GetChildren()) {
    if (other == label || !other->IsShown()) continue;
    if (other->GetRect().Intersects(rect))
      return ::testing::AssertionFailure()
             << "\"" << other->GetLabel() << "\" (" << other->GetClassInfo()->GetClassName()
             << ") lies over the label";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tsl::test
