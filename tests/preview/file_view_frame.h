// What the file view's window tests share: a shown frame that one file view fills, and the
// lines of an information card as the user reads them.
#pragma once

#include "preview/file_view.h"
#include "preview/info_card.h"
#include "support/gui_test.h"

#include <wx/frame.h>
#include <wx/sizer.h>

#include <string>
#include <vector>

namespace tsl::test {

// The text of each line of the card window shows; empty when it shows no card.
inline std::vector<std::string> cardLines(wxWindow* window) {
  std::vector<std::string> text;
  auto* card = dynamic_cast<CenteredCard*>(window);
  if (!card) return text;
  for (const CardLine& line : card->lines()) {
    std::string row;
    for (const TextSpan& span : line) row += span.text.utf8_string();
    text.push_back(row);
  }
  return text;
}

// Makes frame, shows it filled by a new file view and waits until the view is on screen.
// clientDip, when given, sets the frame's client size in device-independent pixels.
inline FileView* openFileViewFrame(wxFrame*& frame, const char* title, FontScope scope,
                                   TextMode mode, wxSize frameSize,
                                   wxSize clientDip = wxDefaultSize) {
  frame = new wxFrame(nullptr, wxID_ANY, title, wxPoint(30, 30), frameSize);
  frame->SetSizer(new wxBoxSizer(wxVERTICAL));
  auto* view = new FileView(frame, scope, mode);
  frame->GetSizer()->Add(view, 1, wxEXPAND);
  if (clientDip != wxDefaultSize) frame->SetClientSize(frame->FromDIP(clientDip));
  frame->Show();
  frame->Layout();
  frame->Raise();
  waitFor([&] { return view->IsShownOnScreen(); });
  return view;
}

}  // namespace tsl::test
