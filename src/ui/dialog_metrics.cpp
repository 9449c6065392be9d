#include "ui/dialog_metrics.h"

#include "core/preferences.h"

#include <wx/arrstr.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textwrapper.h>

namespace tsl {

namespace {

class Collect : public wxTextWrapper {
 public:
  wxString text;

 protected:
  void OnOutputLine(const wxString& line) override { text += line; }
  void OnNewLine() override { text += '\n'; }
};

}  // namespace

int defaultGuiFontPointSize() {
  static const int size = [] {
    const int points = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize();
    // A broken font setting must not turn every dialog length into a division by zero.
    return points > 0 ? points : 9;
  }();
  return size;
}

int dialogPointSize() { return dialogFontSizeInForce(); }

int dialogLength(int length, const wxWindow* window) {
  const double pixels = static_cast<double>(length) * dialogPointSize() / defaultGuiFontPointSize();
  const int dips = wxRound(pixels);
  return window ? window->FromDIP(dips) : dips;
}

void wrapLabel(wxStaticText* text, int width) {
  if (!text) return;
  const wxArrayString lines = wxSplit(text->GetLabelText(), '\n', '\0');
  wxString wrapped;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) wrapped += '\n';
    // The toolkit's wrapper breaks a line that is exactly as wide as the limit, and measures
    // by partial extents that can add up wider than the whole line: a line that fits as a
    // whole is kept as it is.
    if (text->GetTextExtent(lines[i]).GetWidth() <= width) {
      wrapped += lines[i];
      continue;
    }
    Collect collect;
    collect.Wrap(text, lines[i], width);
    wrapped += collect.text;
  }
  text->SetLabelText(wrapped);
}

}  // namespace tsl
