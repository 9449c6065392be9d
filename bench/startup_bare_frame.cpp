// The yardstick for Tessaline's start-up: a bare toolkit frame with one panel, which writes a
// line to standard error at its first paint and ends.
#include <wx/wx.h>

#include <cstdio>

class BareApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bare", wxDefaultPosition, wxSize(1200, 700));
    auto* panel = new wxPanel(frame);
    panel->Bind(wxEVT_PAINT, [this, panel](wxPaintEvent&) {
      wxPaintDC dc(panel);
      if (painted_) return;
      painted_ = true;
      std::fprintf(stderr, "first paint\n");
      std::fflush(stderr);
      CallAfter([this] { GetTopWindow()->Destroy(); });
    });
    frame->Show();
    return true;
  }

 private:
  bool painted_ = false;
};

wxIMPLEMENT_APP(BareApp);
