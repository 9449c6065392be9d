#include "textview/styled_text.h"

#include "ui/colours.h"
#include "ui/ui_fonts.h"
#include "views/scroll_steps.h"

#include <wx/settings.h>
#include <wx/stc/stc.h>
#include <wx/time.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <memory>

namespace tsl {

namespace {

struct SyntaxPalette {
  wxColour background, text, comment, string, keyword, type, number, preprocessor, operatorColour,
      tag, lineNumber;
};

SyntaxPalette paletteFor(const wxColour& background) {
  SyntaxPalette p;
  p.background = background;
  if (usesDarkPalette(background)) {
    p.text = wxColour(212, 212, 212);
    p.comment = wxColour(106, 153, 85);
    p.string = wxColour(206, 145, 120);
    p.keyword = wxColour(86, 156, 214);
    p.type = wxColour(78, 201, 176);
    p.number = wxColour(181, 206, 168);
    p.preprocessor = wxColour(197, 134, 192);
    p.operatorColour = wxColour(212, 212, 212);
    p.tag = wxColour(86, 156, 214);
    p.lineNumber = wxColour(133, 133, 133);
  } else {
    p.text = wxColour(31, 31, 31);
    p.comment = wxColour(0, 128, 0);
    p.string = wxColour(163, 21, 21);
    p.keyword = wxColour(0, 0, 192);
    p.type = wxColour(38, 127, 153);
    p.number = wxColour(9, 134, 88);
    p.preprocessor = wxColour(128, 0, 128);
    p.operatorColour = wxColour(31, 31, 31);
    p.tag = wxColour(128, 0, 0);
    p.lineNumber = wxColour(128, 128, 128);
  }
  return p;
}

using Styles = std::initializer_list<int>;

struct LexerStyles {
  int lexer;
  Styles comment, string, keyword, type, number, preprocessor, operatorStyles, tag;
};

// The style numbers of the lexers built into the control, by the colour they take.
const LexerStyles kLexerStyles[] = {
    {3, {1, 2, 3, 15}, {6, 7, 20, 12, 27}, {5}, {16}, {4}, {9}, {10}, {}},
    {2, {1, 12}, {3, 4, 6, 7, 16, 18}, {5}, {14, 9, 8}, {2}, {15}, {10}, {}},
    {4, {9}, {6, 7}, {}, {3, 4}, {5}, {10}, {}, {1, 2, 11, 12, 13}},
    {5, {9}, {6, 7}, {}, {3, 4}, {5}, {10}, {}, {1, 2, 11, 12, 13}},
    {9, {1}, {4}, {2}, {5}, {}, {}, {3}, {}},
    {11, {1}, {}, {5}, {3}, {}, {2}, {4}, {}},
    {15, {1, 2, 3}, {6, 7, 8, 12}, {5}, {13}, {4}, {}, {10}, {}},
    {48, {1, 6}, {}, {3}, {2}, {4}, {5}, {9}, {}},
    {62, {2}, {5, 6, 11}, {4}, {9, 10}, {3}, {}, {7}, {}},
    {80, {1}, {2, 3, 4, 13}, {5}, {6}, {14}, {7}, {}, {}},
    {120, {6, 7}, {2, 3, 5}, {4}, {11}, {1}, {}, {8}, {}},
};

}  // namespace

bool handleReadOnlyKey(wxStyledTextCtrl* control, const wxKeyEvent& event) {
  if (!control || event.ControlDown() || event.RawControlDown() || event.AltDown()) return false;
  // A page keeps one line of the last page in view, and still moves when only a line or two fit.
  const auto page = [control] {
    const int lines = control->LinesOnScreen();
    return lines >= 3 ? lines : 2;
  };
  const auto scrollSideways = [control](int direction) {
    const int step = std::max(control->TextWidth(wxSTC_STYLE_DEFAULT, "M"), 1) * 4;
    const int widest = std::max(0, control->GetScrollWidth() - control->GetClientSize().x);
    control->SetXOffset(std::clamp(control->GetXOffset() + direction * step, 0, widest));
  };
  switch (event.GetKeyCode()) {
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
      control->SetFirstVisibleLine(0);
      return true;
    case WXK_END:
    case WXK_NUMPAD_END:
      control->SetFirstVisibleLine(control->VisibleFromDocLine(control->GetLineCount()));
      return true;
    case WXK_UP:
    case WXK_NUMPAD_UP:
      control->LineScroll(0, -1);
      return true;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      control->LineScroll(0, 1);
      return true;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      control->LineScroll(0, -(page() - 1));
      return true;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      control->LineScroll(0, page() - 1);
      return true;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
      scrollSideways(-1);
      return true;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
      scrollSideways(1);
      return true;
    default:
      return false;
  }
}

bool usesDarkPalette(const wxColour& background) {
  const double luminance =
      0.299 * background.Red() + 0.587 * background.Green() + 0.114 * background.Blue();
  return luminance < kDarkPaletteBelow;
}

void applySyntaxStyles(wxStyledTextCtrl* control, int lexer, FontScope scope) {
  if (!control) return;
  const SyntaxPalette p = paletteFor(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  const wxFont font = makeMonoFont(scaledPointSize(scope, basePointSize()));
  control->StyleSetFont(wxSTC_STYLE_DEFAULT, font);
  control->StyleSetForeground(wxSTC_STYLE_DEFAULT, p.text);
  control->StyleSetBackground(wxSTC_STYLE_DEFAULT, p.background);
  control->StyleClearAll();
  control->StyleSetForeground(wxSTC_STYLE_LINENUMBER, p.lineNumber);
  control->StyleSetBackground(wxSTC_STYLE_LINENUMBER, p.background);
  // The caret must stay visible on the dark palette.
  control->SetCaretForeground(p.text);
  // The control's own selection is grey under unchanged text: light text on silver on the dark
  // palette, which cannot be read. A search match is shown as the selection, so it takes the
  // editor's tint of the program's accent and black or white text on it.
  const wxColour selection = blendColour(p.background, wxColour(60, 166, 196), 0.55);
  control->SetSelBackground(true, selection);
  control->SetSelForeground(true, contrastingTextColour(selection));
  for (const LexerStyles& styles : kLexerStyles) {
    if (styles.lexer != lexer) continue;
    const auto colour = [control](Styles numbers, const wxColour& c) {
      for (int n : numbers) control->StyleSetForeground(n, c);
    };
    colour(styles.comment, p.comment);
    colour(styles.string, p.string);
    colour(styles.keyword, p.keyword);
    colour(styles.type, p.type);
    colour(styles.number, p.number);
    colour(styles.preprocessor, p.preprocessor);
    colour(styles.operatorStyles, p.operatorColour);
    colour(styles.tag, p.tag);
  }
}

void selectAllQuietly(wxStyledTextCtrl* control) {
  if (!control) return;
  // The single-selection message sets the selection as it is, where the others (SelectAll,
  // SetSelection) also have the control claim the primary selection.
  constexpr int kSetSingleSelection = 2572;
  // The caret at the start and the anchor at the end, as SelectAll leaves them: a caret at the
  // end would scroll the view there.
  control->SendMsg(kSetSingleSelection, 0, control->GetLength());
  control->Refresh(false);
}

void selectQuietly(wxStyledTextCtrl* control, int anchor, int caret, bool rectangle) {
  if (!control) return;
  if (rectangle) {
    // The rectangle's own messages set it without an offer.
    control->SetRectangularSelectionAnchor(anchor);
    control->SetRectangularSelectionCaret(caret);
  } else {
    constexpr int kSetSingleSelection = 2572;
    control->SendMsg(kSetSingleSelection, caret, anchor);
  }
  control->Refresh(false);
}

namespace {

// A drag of the left button: what it selects by, where it started and where the pointer is.
struct MouseDrag {
  enum class Unit { chars, words, lines };
  bool on = false;
  Unit unit = Unit::chars;
  bool rectangle = false;
  // The character, word or line the drag started on.
  int from = 0;
  int to = 0;
  wxPoint pointer;
  // The last double click, for a triple one.
  wxLongLong doubleClickAt = 0;
  wxPoint doubleClickPoint;
  // Scrolls on while the pointer is held beyond the text.
  wxTimer scroll;
};

int lineStart(wxStyledTextCtrl* control, int position) {
  return control->PositionFromLine(control->LineFromPosition(position));
}

int nextLineStart(wxStyledTextCtrl* control, int position) {
  const int line = control->LineFromPosition(position);
  return line + 1 < control->GetLineCount() ? control->PositionFromLine(line + 1)
                                            : control->GetLength();
}

void dragTo(wxStyledTextCtrl* control, MouseDrag& drag, int position) {
  int anchor = drag.from;
  int caret = position;
  const bool forward = position >= drag.from;
  switch (drag.unit) {
    case MouseDrag::Unit::chars:
      break;
    case MouseDrag::Unit::words:
      anchor = forward ? drag.from : drag.to;
      caret = forward ? std::max(control->WordEndPosition(position, true), drag.to)
                      : control->WordStartPosition(position, true);
      break;
    case MouseDrag::Unit::lines:
      anchor = forward ? drag.from : drag.to;
      caret = forward ? std::max(nextLineStart(control, position), drag.to)
                      : lineStart(control, position);
      break;
  }
  selectQuietly(control, anchor, caret, drag.rectangle);
  // The column the caret keeps through moves up and down, as a click sets it.
  control->ChooseCaretX();
  control->EnsureCaretVisible();
}

}  // namespace

void selectWithMouseQuietly(wxStyledTextCtrl* control, std::function<void()> selected) {
  if (!control) return;
  auto drag = std::make_shared<MouseDrag>();
  const auto start = [control, drag](const wxMouseEvent& event, MouseDrag::Unit unit) {
    control->SetFocus();
    const wxPoint at = event.GetPosition();
    const int position = control->PositionFromPoint(at);
    int margins = 0;
    for (int margin = 0; margin < 5; ++margin) margins += control->GetMarginWidth(margin);
    if (at.x < margins) unit = MouseDrag::Unit::lines;
    drag->unit = unit;
    drag->rectangle = unit == MouseDrag::Unit::chars && event.AltDown();
    if (unit == MouseDrag::Unit::chars && event.ShiftDown() && !drag->rectangle) {
      drag->from = drag->to = control->GetAnchor();
    } else if (unit == MouseDrag::Unit::words) {
      drag->from = control->WordStartPosition(position, true);
      drag->to = control->WordEndPosition(position, true);
    } else if (unit == MouseDrag::Unit::lines) {
      drag->from = lineStart(control, position);
      drag->to = nextLineStart(control, position);
    } else {
      drag->from = drag->to = position;
    }
    drag->pointer = at;
    dragTo(control, *drag, position);
    if (!control->HasCapture()) control->CaptureMouse();
    drag->on = true;
    drag->scroll.Start(100);
  };
  // Not passed on: the control's own handling would offer the selection at every step.
  control->Bind(wxEVT_LEFT_DOWN, [drag, start](wxMouseEvent& event) {
    const bool tripled = wxGetLocalTimeMillis() - drag->doubleClickAt <=
                             wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC) &&
                         std::abs(event.GetPosition().x - drag->doubleClickPoint.x) <= 4 &&
                         std::abs(event.GetPosition().y - drag->doubleClickPoint.y) <= 4;
    start(event, tripled ? MouseDrag::Unit::lines : MouseDrag::Unit::chars);
  });
  control->Bind(wxEVT_LEFT_DCLICK, [drag, start](wxMouseEvent& event) {
    drag->doubleClickAt = wxGetLocalTimeMillis();
    drag->doubleClickPoint = event.GetPosition();
    start(event, MouseDrag::Unit::words);
  });
  control->Bind(wxEVT_MOTION, [control, drag](wxMouseEvent& event) {
    if (!drag->on) {
      event.Skip();
      return;
    }
    drag->pointer = event.GetPosition();
    dragTo(control, *drag, control->PositionFromPoint(drag->pointer));
  });
  // Not the shared drag itself: it owns the timer.
  drag->scroll.Bind(wxEVT_TIMER, [control, drag = drag.get()](wxTimerEvent&) {
    if (!drag->on || wxRect(control->GetClientSize()).Contains(drag->pointer)) return;
    dragTo(control, *drag, control->PositionFromPoint(drag->pointer));
  });
  const auto end = [control, drag, selected = std::move(selected)] {
    if (!drag->on) return;
    drag->on = false;
    drag->scroll.Stop();
    if (control->HasCapture()) control->ReleaseMouse();
    if (selected && !control->GetSelectionEmpty()) selected();
  };
  control->Bind(wxEVT_LEFT_UP, [end](wxMouseEvent& event) {
    end();
    // The control's own handling of the release finds no drag of its own and changes nothing.
    event.Skip();
  });
  control->Bind(wxEVT_MOUSE_CAPTURE_LOST, [end](wxMouseCaptureLostEvent& event) {
    end();
    event.Skip();
  });
}

bool extendSelectionQuietly(wxStyledTextCtrl* control, const wxKeyEvent& event) {
  if (!control) return false;
  const int modifiers = event.GetModifiers();
  const bool rectangle = modifiers == (wxMOD_ALT | wxMOD_SHIFT);
  if (!rectangle && modifiers != (wxMOD_CONTROL | wxMOD_SHIFT)) return false;
  // The move each key makes, as the control's own extending commands move the caret.
  int command = 0;
  switch (event.GetKeyCode()) {
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
      command = rectangle ? wxSTC_CMD_CHARLEFT : wxSTC_CMD_WORDLEFT;
      break;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
      command = rectangle ? wxSTC_CMD_CHARRIGHT : wxSTC_CMD_WORDRIGHT;
      break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
      command = rectangle ? wxSTC_CMD_VCHOME : wxSTC_CMD_DOCUMENTSTART;
      break;
    case WXK_END:
    case WXK_NUMPAD_END:
      command = rectangle ? wxSTC_CMD_LINEEND : wxSTC_CMD_DOCUMENTEND;
      break;
    case WXK_UP:
    case WXK_NUMPAD_UP:
      command = rectangle ? wxSTC_CMD_LINEUP : 0;
      break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      command = rectangle ? wxSTC_CMD_LINEDOWN : 0;
      break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      command = rectangle ? wxSTC_CMD_PAGEUP : 0;
      break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      command = rectangle ? wxSTC_CMD_PAGEDOWN : 0;
      break;
    case '[':
      command = rectangle ? 0 : wxSTC_CMD_PARAUP;
      break;
    case ']':
      command = rectangle ? 0 : wxSTC_CMD_PARADOWN;
      break;
    case '/':
      command = rectangle ? 0 : wxSTC_CMD_WORDPARTLEFT;
      break;
    case '\\':
      command = rectangle ? 0 : wxSTC_CMD_WORDPARTRIGHT;
      break;
    default:
      break;
  }
  if (command == 0) return false;
  const bool wasRectangle = control->SelectionIsRectangle();
  const int anchor = wasRectangle ? control->GetRectangularSelectionAnchor() : control->GetAnchor();
  const int caret =
      wasRectangle ? control->GetRectangularSelectionCaret() : control->GetCurrentPos();
  // Moved from an empty selection at the caret (a stream, not what is left of a rectangle),
  // the control offers nothing; the selection is then set from the anchor to where the caret
  // went.
  control->SetEmptySelection(caret);
  control->CmdKeyExecute(command);
  selectQuietly(control, anchor, control->GetCurrentPos(), rectangle);
  return true;
}

int colouriseSlice(wxStyledTextCtrl& lexing, wxStyledTextCtrl& view, int until,
                   std::chrono::milliseconds budget) {
  // Lines go to the lexer in steps, between which the time is looked at.
  constexpr int kStepLines = 2000;
  const auto start = std::chrono::steady_clock::now();
  int styled = view.GetEndStyled();
  while (styled < until && std::chrono::steady_clock::now() - start < budget) {
    // The lexer resumes at the start of the line it stopped in, as the views' own does.
    const int line = view.LineFromPosition(styled);
    const int next = line + kStepLines;
    const int to = std::min(
        until, next >= view.GetLineCount() ? view.GetLength() : view.PositionFromLine(next));
    lexing.Colourise(view.PositionFromLine(line), to);
    const int now = view.GetEndStyled();
    if (now <= styled) break;
    styled = now;
  }
  return styled;
}

void keepScrollBarsBesideText(wxStyledTextCtrl* control) {
  keepScrollBarsBesideContents(control);
  // The horizontal bar, once it came, is held on screen until the lines fit with a vertical
  // bar's width to spare. Left to come and go, it went at each of the toolkit's passes that lay
  // the window out without its bars first: a view at its end lost a row, scrolled back to its
  // end, which laid it out again, for ever.
  auto held = std::make_shared<bool>(false);
  control->Bind(wxEVT_STC_PAINTED, [control, held](wxStyledTextEvent& event) {
    event.Skip();
    const int range = control->GetScrollRange(wxHORIZONTAL);
    const int page = control->GetScrollThumb(wxHORIZONTAL);
    const int spare = std::max(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, control), 1);
    bool hold = *held;
    if (range > page)
      hold = true;
    else if (range <= 0 || range + spare <= page)
      hold = false;
    if (hold == *held) return;
    *held = hold;
    // Not while painting: the bar's room lays the window out again.
    control->CallAfter([control, hold] { holdHorizontalScrollBar(control, hold); });
  });
  // What the view showed before the room changed: by the time the size event comes, the control
  // may already count its rows in the new room (it does when the bar comes after a scroll).
  struct Shown {
    int first = 0;
    int rows = 0;
  };
  auto shown = std::make_shared<Shown>();
  // The most rows a scroll bar's room takes from a view.
  constexpr int kBarRows = 2;
  control->Bind(wxEVT_STC_UPDATEUI, [control, shown](wxStyledTextEvent& event) {
    event.Skip();
    *shown = Shown{control->GetFirstVisibleLine(), control->LinesOnScreen()};
  });
  control->Bind(wxEVT_SIZE, [control, shown](wxSizeEvent& event) {
    event.Skip();
    const int first = control->GetFirstVisibleLine();
    const int rows = std::max(control->LinesOnScreen(), first == shown->first ? shown->rows : 0);
    const int caret =
        control->VisibleFromDocLine(control->LineFromPosition(control->GetCurrentPos()));
    const int lastLine = std::max(control->GetLineCount() - 1, 0);
    const int end = control->VisibleFromDocLine(lastLine) + control->WrapCount(lastLine);
    const bool caretShown = caret >= first && caret < first + rows;
    const bool endShown = first > 0 && first + rows >= end;
    if (!caretShown && !endShown) return;
    control->CallAfter([control, caretShown, end, first] {
      const int now = control->GetFirstVisibleLine();
      const int room = std::max(control->LinesOnScreen(), 1);
      // A bar's room moves the view by a row or two; a view moved further since was scrolled
      // on purpose (End, Home right after the window's layout changed) and stays where it went.
      if (std::abs(now - first) > kBarRows) return;
      if (caretShown)
        control->EnsureCaretVisible();
      else if (now + room < end)
        control->SetFirstVisibleLine(end - room);
    });
  });
}

}  // namespace tsl
