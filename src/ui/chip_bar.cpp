/*
 * Draws a strip of equally shared key chips and turns mouse events into hover, press and
 * activation. Painting runs from onPaint to render, which takes a fresh chip list from the
 * subclass, has faces cut each label to its room and draws the parts where slotOf puts them. Mouse
 * events go through chipAt to an index, and onMouse keeps the hovered and pressed indices, with -1
 * for none, that the next render shades by. The measuring helpers use the strip's own font, so it
 * has to be set before any of them is called.
 */
#include "ui/chip_bar.h"

#include "ui/colours.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

namespace tsl {

// The third argument of blendColour is the share of its second colour: a white background with
// black text gives a quiet face of 255 - 255 * 0.12, cut to 224 in each channel. The face is set
// first because the other shades are blended from it. The key captions and the border follow the
// background in both modes.
ChipPalette chipPalette(const wxColour& bg, const wxColour& text, FunctionBarMode mode) {
  ChipPalette palette;
  palette.background = bg;
  if (mode == FunctionBarMode::Classic) {
    const wxColour teal(0, 170, 170);
    palette.face = teal;
    palette.faceHover = blendColour(teal, *wxWHITE, 0.18);
    palette.facePressed = blendColour(teal, *wxBLACK, 0.18);
    palette.labelEnabled = *wxBLACK;
    palette.labelDisabled = blendColour(*wxBLACK, teal, 0.45);
  } else {
    palette.face = blendColour(bg, text, 0.12);
    palette.faceHover = blendColour(palette.face, *wxWHITE, 0.30);
    palette.facePressed = blendColour(palette.face, *wxBLACK, 0.18);
    palette.labelEnabled = text;
    palette.labelDisabled = blendColour(text, palette.face, 0.55);
  }
  palette.keyActive = accentColour();
  palette.keyInactive = blendColour(accentColour(), bg, 0.55);
  palette.border = blendColour(bg, text, 0.30);
  return palette;
}

ChipBar::ChipBar(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE,
               "panel") {
  // The font goes in before updateHeight, which measures it.
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  font.SetPointSize(kPointSize);
  SetFont(font);
  updateHeight();
  // The padding is in DIPs, so the height is worked out again when the window's scale changes.
  // Skip leaves the event to the other handlers.
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    updateHeight();
    Refresh();
    event.Skip();
  });
  Bind(wxEVT_PAINT, &ChipBar::onPaint, this);
  for (const auto& type :
       {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
        wxEVT_RIGHT_DCLICK, wxEVT_MOTION, wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW})
    Bind(type, &ChipBar::onMouse, this);
  // No context menu over the strip, and the request does not reach the parent either.
  Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
}

// A line of text 16 pixels high gives a strip of 24 at scale 1. The -1 leaves the minimum width
// unset.
void ChipBar::updateHeight() {
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  height_ = dc.GetCharHeight() + FromDIP(8);
  SetMinSize(wxSize(-1, height_));
}

// Takes off what slotOf puts before a label: the gap, the key column, the second gap and the
// face's own padding. With 1000 pixels, 10 chips and a key 25 wide at scale 1 that is 100 - 42 =
// 58. The faces function takes a little more off the right edge.
int ChipBar::labelWidth(int width, int count) {
  if (count <= 0) return 0;
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  return width / count - (dc.GetTextExtent("F12").GetWidth() + 2 * FromDIP(6) + FromDIP(5));
}

int ChipBar::boldTextWidth(const wxString& text) {
  wxClientDC dc(this);
  dc.SetFont(GetFont().Bold());
  return dc.GetTextExtent(text).GetWidth();
}

void ChipBar::onPaint(wxPaintEvent&) {
  if (GetBackgroundStyle() != wxBG_STYLE_PAINT) SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxAutoBufferedPaintDC dc(this);
  render(dc);
}

namespace {

const wxString& ellipsis() {
  static const wxString mark = wxString::FromUTF8("\u2026");
  return mark;
}

// A label without the mark of a command that asks before it acts: "Copy…" is "Copy".
wxString wordOf(const wxString& label) {
  wxString word = label;
  if (word.EndsWith(ellipsis())) word.RemoveLast();
  return word;
}

// How many of the first letters of words[index] tell it from every other word of the strip
// (an equal word cannot be told apart): two at least, or the whole of a shorter word.
std::size_t tellingLength(const std::vector<wxString>& words, std::size_t index) {
  const wxString& word = words[index];
  std::size_t length = std::min<std::size_t>(2, word.length());
  for (const wxString& other : words) {
    // Inactive chips have an empty word here and so don't lengthen the others. Beside "Compare",
    // "Copy" grows from "Co" to "Cop", the first start that differs.
    if (other.empty() || other == word) continue;
    while (length < word.length() && other.Left(length) == word.Left(length)) ++length;
  }
  return length;
}

}  // namespace

// Multiplying before dividing spreads the rounding, so neighbours meet without a gap: 100 pixels
// over 3 chips end at 33, 66 and 100. The count must not be zero; the callers are inside loops
// over the chips.
ChipBar::Slot ChipBar::slotOf(int index, int count, int width, int keyWidth) const {
  Slot slot;
  slot.x0 = width * index / count;
  slot.x1 = width * (index + 1) / count;
  slot.keyX = slot.x0 + FromDIP(6);
  slot.faceX = slot.keyX + keyWidth + FromDIP(5);
  slot.labelX = slot.faceX + FromDIP(6);
  return slot;
}

int ChipBar::swatchSize() const { return std::max(FromDIP(8), height_ - FromDIP(12)); }

std::vector<ChipBar::Face> ChipBar::faces() {
  wxClientDC dc(this);
  return faces(dc, chips());
}

// The result has one face for each chip, at the same index; an inactive chip keeps an empty one.
std::vector<ChipBar::Face> ChipBar::faces(wxDC& dc, const std::vector<Chip>& list) {
  const int n = static_cast<int>(list.size());
  std::vector<Face> result(list.size());
  if (n == 0) return result;
  const wxFont font = GetFont();
  const wxFont bold = font.Bold();
  dc.SetFont(font);
  const int keyW = dc.GetTextExtent("F12").GetWidth();
  const int w = GetClientSize().GetWidth();
  const int lineW = frameLineWidth(this);
  const int swatchRoom = FromDIP(6) + swatchSize();
  std::vector<wxString> words(list.size());
  for (int i = 0; i < n; ++i)
    if (list[i].active) words[i] = wordOf(list[i].label);

  for (int i = 0; i < n; ++i) {
    const Chip& chip = list[i];
    if (!chip.active) continue;
    Face& face = result[i];
    const Slot slot = slotOf(i, n, w, keyW);
    // For a slot from 100 to 200 with its label at 142 and a line of 1, this leaves 200 - 1 - 3 -
    // 142 = 54 pixels.
    const int room = slot.x1 - lineW - FromDIP(6) / 2 - slot.labelX;
    const bool swatch = chip.swatch.IsOk();
    // Measured in the weight render draws with, since bold text is wider.
    dc.SetFont(chip.enabled ? bold : font);
    const auto fits = [&](const wxString& text, int space) {
      return dc.GetTextExtent(text).GetWidth() <= space;
    };
    if (chip.label.empty()) {
      face.swatch = swatch && slot.labelX + swatchRoom <= slot.x1 - lineW;
      continue;
    }
    // Where room is short the swatch gives way first, then the mark of a command that asks,
    // then the end of the word; the letters that tell the chip from the others stay.
    if (swatch && fits(chip.label, room - swatchRoom)) {
      face = {chip.label, true};
      continue;
    }
    if (fits(chip.label, room)) {
      face.text = chip.label;
      continue;
    }
    const wxString& word = words[i];
    if (fits(word, room)) {
      face.text = word;
      continue;
    }
    // The longest start of the word that fits with the mark of a cut.
    std::size_t kept = word.length() - 1;
    while (kept > 0 && (word[kept - 1] == ' ' || !fits(word.Left(kept) + ellipsis(), room))) --kept;
    wxString telling = word.Left(tellingLength(words, i));
    // With "Com" as the telling letters, a cut that keeps four gives "Comp…", while one that keeps
    // two would read like "Copy" and is passed over for the bare letters.
    if (kept >= telling.length()) {
      face.text = word.Left(kept) + ellipsis();
      continue;
    }
    // Below the room of the telling letters and their mark: the letters alone, as many of
    // them as fit.
    while (!telling.empty() && !fits(telling, room)) telling.RemoveLast();
    face.text = telling;
  }
  dc.SetFont(font);
  return result;
}

void ChipBar::render(wxDC& dc) {
  const ChipPalette palette =
      chipPalette(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                  wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT), functionBarMode);

  const wxSize client = GetClientSize();
  const int w = client.GetWidth(), h = client.GetHeight();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(palette.background));
  dc.DrawRectangle(0, 0, w, h);

  const wxFont font = GetFont();
  const wxFont bold = font.Bold();
  dc.SetFont(font);
  const int inset = FromDIP(2);
  const int charH = dc.GetCharHeight();
  const int textY = (h - charH) / 2;
  const int keyW = dc.GetTextExtent("F12").GetWidth();
  const int swatchSide = swatchSize();
  const int lineW = frameLineWidth(this);

  const std::vector<Chip> list = chips();
  const std::vector<Face> shown = faces(dc, list);
  const int n = static_cast<int>(list.size());
  for (int i = 0; i < n; ++i) {
    const Chip& chip = list[i];
    const Slot slot = slotOf(i, n, w, keyW);
    wxColour face = palette.face;
    // Press wins over hover, and a chip that has become disabled shows neither.
    if (chip.enabled && i == pressedIndex_)
      face = palette.facePressed;
    else if (chip.enabled && i == hoverIndex_)
      face = palette.faceHover;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(face));
    dc.DrawRectangle(slot.faceX, inset, slot.x1 - slot.faceX - lineW, h - 2 * inset);

    dc.SetFont(chip.enabled ? bold : font);
    dc.SetTextForeground(chip.active ? palette.keyActive : palette.keyInactive);
    int keyX = slot.keyX;
    // The column is measured in the regular font but an enabled caption is bold, so the shift is
    // held at zero when the caption is the wider.
    if (chip.keyRightAligned) keyX += std::max(0, keyW - dc.GetTextExtent(chip.key).GetWidth());
    dc.DrawText(chip.key, keyX, textY);

    if (!chip.active) continue;
    int labelX = slot.labelX;
    if (!shown[i].text.empty()) {
      dc.SetTextForeground(chip.enabled ? palette.labelEnabled : palette.labelDisabled);
      dc.DrawText(shown[i].text, labelX, textY);
      labelX += dc.GetTextExtent(shown[i].text).GetWidth();
    }
    if (shown[i].swatch) {
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(chip.swatch));
      // The gap and side here are the ones faces reserved as swatch room.
      dc.DrawRectangle(labelX + FromDIP(6), (h - swatchSide) / 2, swatchSide, swatchSide);
    }
  }

  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(palette.border));
  dc.DrawRectangle(0, 0, w, lineW);
}

int ChipBar::chipAt(const wxMouseEvent& event) {
  if (event.GetEventType() == wxEVT_LEAVE_WINDOW) return -1;
  const wxSize client = GetClientSize();
  const int w = client.GetWidth(), h = client.GetHeight();
  const int n = chipCount();
  const int x = event.GetX(), y = event.GetY();
  if (w <= 0 || n <= 0 || x < 0 || x >= w || y < 0 || y >= h) return -1;
  // The checks above rule out negative values, so the casts keep them as they are. At 1000 pixels
  // and 10 chips, x = 250 gives 2.
  const unsigned index =
      static_cast<unsigned>(x) * static_cast<unsigned>(n) / static_cast<unsigned>(w);
  return index < static_cast<unsigned>(n) ? static_cast<int>(index) : -1;
}

void ChipBar::onMouse(wxMouseEvent& event) {
  event.Skip();
  const int index = chipAt(event);
  const wxEventType type = event.GetEventType();

  if (type == wxEVT_MOTION || type == wxEVT_ENTER_WINDOW || type == wxEVT_LEAVE_WINDOW) {
    // A press that leaves its chip is cancelled for good.
    const int newPressed = index >= 0 && index == pressedIndex_ ? index : -1;
    if (index == hoverIndex_ && newPressed == pressedIndex_) return;
    hoverIndex_ = index;
    pressedIndex_ = newPressed;
    Refresh();
    return;
  }
  // The second press of a quick pair arrives as a double click, so it counts as a press too.
  if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_LEFT_DCLICK ||
      type == wxEVT_RIGHT_DCLICK) {
    int newPressed = -1;
    if (index >= 0) {
      const std::vector<Chip> list = chips();
      // The index came from chipCount, so it is checked against the list before use.
      if (index < static_cast<int>(list.size()) && list[index].enabled) newPressed = index;
    }
    if (index == hoverIndex_ && newPressed == pressedIndex_) return;
    hoverIndex_ = index;
    pressedIndex_ = newPressed;
    Refresh();
    return;
  }
  if (type == wxEVT_LEFT_UP || type == wxEVT_RIGHT_UP) {
    // The press is cleared before activateChip runs, so the subclass's command finds the strip
    // already released.
    const int old = pressedIndex_;
    if (old == -1 && index == hoverIndex_) return;
    hoverIndex_ = index;
    pressedIndex_ = -1;
    Refresh();
    if (old >= 0 && old == index) activateChip(index, event);
  }
}

}  // namespace tsl
