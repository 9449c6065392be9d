#include "ui/dialog_metrics.h"

#include "core/preferences.h"

#include <wx/arrstr.h>
#include <wx/sizer.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <functional>
#include <vector>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace tsl {

namespace {

// The words of line, as many to a line as fit in width; a word wider than that alone takes a
// line of its own. The toolkit's wrapper leaves everything after such a word on one line, so a
// long name early in a message had the rest of the sentence run off the screen.
std::vector<wxString> wrapAtSpaces(const wxStaticText* text, const wxString& line, int width) {
  std::vector<wxString> lines;
  wxString current;
  bool first = true;
  for (const wxString& word : wxSplit(line, ' ', '\0')) {
    if (first) {
      current = word;
      first = false;
      continue;
    }
    const wxString longer = current + ' ' + word;
    if (text->GetTextExtent(longer).GetWidth() <= width) {
      current = longer;
      continue;
    }
    lines.push_back(current);
    current = word;
  }
  lines.push_back(current);
  return lines;
}

// Breaks a word wider than wordLimit, which the wrapper leaves whole on a line of its own (a
// long name has no space to break at), into pieces no wider than width. A piece ends after the
// last "/" that leaves it at least half full, so that a path breaks between its folders;
// otherwise at the last character that fits. Other lines stay as the wrapper made them.
wxString breakLongWord(const wxStaticText* text, const wxString& line, int width, int wordLimit) {
  if (line.Contains(' ') || text->GetTextExtent(line).GetWidth() <= wordLimit) return line;
  wxString out;
  wxString rest = line;
  while (text->GetTextExtent(rest).GetWidth() > width && rest.length() > 1) {
    // The longest prefix that fits, by halving: at least one character, so that it ends.
    std::size_t fits = 1;
    std::size_t tooLong = rest.length();
    while (tooLong - fits > 1) {
      const std::size_t middle = fits + (tooLong - fits) / 2;
      if (text->GetTextExtent(rest.Left(middle)).GetWidth() <= width)
        fits = middle;
      else
        tooLong = middle;
    }
    const std::size_t slash = rest.Left(fits).find_last_of('/');
    const std::size_t cut = slash != wxString::npos && slash + 1 >= fits / 2 ? slash + 1 : fits;
    out += rest.Left(cut) + '\n';
    rest = rest.Mid(cut);
  }
  return out + rest;
}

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

void growToFittingSize(wxWindow* window) {
  if (!window || !window->GetSizer()) return;
  // The best sizes remembered from the first fit are the short ones.
  const std::function<void(wxWindow*)> forget = [&forget](wxWindow* w) {
    w->InvalidateBestSize();
    for (wxWindow* child : w->GetChildren()) forget(child);
  };
  forget(window);
  const wxSize need = window->GetSizer()->ComputeFittingClientSize(window);
  const wxSize have = window->GetClientSize();
  if (need.x <= have.x && need.y <= have.y) return;
  window->SetClientSize(std::max(need.x, have.x), std::max(need.y, have.y));
  window->Layout();
}

void showMessageLine(wxStaticText* line, const wxString& text) {
  if (!line) return;
  wxWindow* dialog = wxGetTopLevelParent(line);
  // The width the line is given without a text of its own: what the dialog is wide.
  line->SetLabelText(wxString());
  dialog->Layout();
  const int width = line->GetSize().GetWidth();
  line->SetLabelText(text);
  if (width > 0 && !text.empty()) wrapLabel(line, width);
  growToFittingSize(dialog);
  dialog->Layout();
}

#ifdef __WXGTK__
namespace {

// Set on a window while it is hidden and does not hear of its property changes.
constexpr const char* kPropertyChangesHeld = "tsl-property-changes-held";

// Runs for every GTK window mapped or unmapped: wxWidgets' own windows and the toolkit's
// native dialogs alike, whichever way they were shown. Only a window that listened gets its
// listening back.
gboolean onWindowMappedOrUnmapped(GSignalInvocationHint* hint, guint, const GValue* values,
                                  gpointer mapSignal) {
  GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (!object || !GTK_IS_WINDOW(object)) return TRUE;
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(object));
  if (!window) return TRUE;
  const auto events = gdk_window_get_events(window);
  if (hint->signal_id == GPOINTER_TO_UINT(mapSignal)) {
    if (!g_object_get_data(object, kPropertyChangesHeld)) return TRUE;
    g_object_set_data(object, kPropertyChangesHeld, nullptr);
    gdk_window_set_events(window, GdkEventMask(events | GDK_PROPERTY_CHANGE_MASK));
  } else if ((events & GDK_PROPERTY_CHANGE_MASK) != 0) {
    g_object_set_data(object, kPropertyChangesHeld, GINT_TO_POINTER(1));
    gdk_window_set_events(window, GdkEventMask(events & ~GDK_PROPERTY_CHANGE_MASK));
  }
  return TRUE;
}

}  // namespace
#endif

void keepFrameSizesOfHiddenWindows() {
#ifdef __WXGTK__
  static bool installed = false;
  if (installed) return;
  installed = true;
  // The frame's size reaches the toolkit as a change of a property of the window; wxWidgets
  // asks for those changes of every top-level window, and without them it hears nothing.
  const guint map = g_signal_lookup("map", GTK_TYPE_WIDGET);
  const guint unmap = g_signal_lookup("unmap", GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(map, 0, onWindowMappedOrUnmapped, GUINT_TO_POINTER(map), nullptr);
  g_signal_add_emission_hook(unmap, 0, onWindowMappedOrUnmapped, GUINT_TO_POINTER(map), nullptr);
#endif
}

void wrapLabel(wxStaticText* text, int width, int wordLimit) {
  if (wordLimit <= 0) wordLimit = width;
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
    const std::vector<wxString> pieces = wrapAtSpaces(text, lines[i], width);
    for (std::size_t j = 0; j < pieces.size(); ++j) {
      if (j > 0) wrapped += '\n';
      wrapped += breakLongWord(text, pieces[j], width, wordLimit);
    }
  }
  text->SetLabelText(wrapped);
}

}  // namespace tsl
