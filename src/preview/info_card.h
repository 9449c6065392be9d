// Information cards: a few lines of coloured text, optionally under a picture, centred in the
// view. The file view shows messages, folders, audio, videos and shortcuts this way. A run that
// carries a target is a link: a click hands it to the card's owner, Ctrl+click or the context
// menu copies it.
#pragma once

#include "core/font_zoom.h"
#include "formats/media/audio_info.h"
#include "formats/media/media_info.h"
#include "formats/shortcuts/shell_link.h"
#include "jobs/plan_walk.h"

#include <wx/colour.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>
#include <wx/window.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tsl {

// One coloured run of a card line. A run with a target is a link.
struct TextSpan {
  TextSpan(wxString text, wxColour colour, wxString target = {}, bool targetIsFolder = false)
      : text(std::move(text)),
        colour(std::move(colour)),
        target(std::move(target)),
        targetIsFolder(targetIsFolder) {}

  wxString text;
  wxColour colour;
  wxString target;  // a path; empty for plain text
  // Handed with the target: open the folder itself, rather than show the item in its folder.
  bool targetIsFolder = false;
};

// Runs are drawn left to right with no space between them; an empty line is one blank line.
using CardLine = std::vector<TextSpan>;
using CardLines = std::vector<CardLine>;

// Where a card's picture goes: scaled to fit its box (never enlarged), or left out (width 0)
// when the card is too small to leave it a side of at least 1 beside the text.
struct CardPicture {
  int width = 0;
  int height = 0;
  int block = 0;  // the picture's height plus one line of space under it; 0 without one
};
CardPicture fitCardPicture(const wxSize& image, int box, const wxSize& client, int lineCount,
                           int lineHeight);

class CenteredCard : public wxWindow {
 public:
  struct LinkArea {
    wxRect rect;  // client coordinates: the run's text, one line high
    wxString target;
    bool targetIsFolder = false;
  };
  using LinkCallback = std::function<void(const wxString& target, bool targetIsFolder)>;

  // imageSide is the picture box in device-independent pixels before the zoom offset; an
  // invalid image means no picture.
  CenteredCard(wxWindow* parent, CardLines lines, FontScope scope, const wxImage& image,
               int imageSide);
  ~CenteredCard() override;

  void SetFocus() override;
  bool AcceptsFocus() const override;

  // Without a callback a plain click on a link does nothing (and goes no further).
  void setLinkCallback(LinkCallback callback) { onLinkActivated_ = std::move(callback); }

  const CardLines& lines() const { return lines_; }
  const wxImage& picture() const { return image_; }
  // The links as last painted, lines top to bottom and runs left to right.
  const std::vector<LinkArea>& linkAreas() const { return linkAreas_; }
  int hoverIndex() const { return hoverIndex_; }
  // Index into linkAreas of the link at point (client coordinates), -1 for none.
  int linkAt(const wxPoint& point) const;

 private:
  void onPaint(wxPaintEvent& event);
  void onLeftDown(wxMouseEvent& event);
  void onMotion(wxMouseEvent& event);
  void onLeave(wxMouseEvent& event);
  void onContextMenu(wxContextMenuEvent& event);
  void setHover(int index);

  CardLines lines_;
  FontScope fontScope_;
  wxImage image_;
  int imageSide_;
  std::vector<LinkArea> linkAreas_;
  int hoverIndex_ = -1;
  bool settingFocus_ = false;
  LinkCallback onLinkActivated_;
};

// Builds the label-and-value rows of a card. A row with an empty value is left out, so a
// missing tag leaves no row.
class CardRows {
 public:
  CardRows(CardLines& lines, wxColour labelColour, wxColour valueColour)
      : lines_(&lines), label_(std::move(labelColour)), value_(std::move(valueColour)) {}

  void add(const char* label, const wxString& value);
  // An invalid colour takes the value colour; an empty target leaves the value plain text.
  void addLink(const char* label, const wxString& value, const wxString& target,
               const wxColour& colour, bool targetIsFolder);

 private:
  CardLines* lines_;
  wxColour label_;
  wxColour value_;
};

// "3 English", "1 English, 2 others", "2, no English"; empty without tracks or a total of 0.
wxString describeTrackLanguages(const std::string& languageCode, const wxString& languageName,
                                const std::vector<TrackLabel>& tracks, unsigned total);

// The labels of the set flags, in order, joined by ", ".
wxString joinFlagLabels(std::initializer_list<std::pair<bool, const char*>> flags);

// The value colour of the cards: a bright yellow on a dark list background, a dark amber on a
// light one, so values stay readable either way.
wxColour cardAccentColour(const wxColour& background);
wxColour cardAccentColour();

// A plain left press on a card link: the file view's click hook must not take it as the user
// activating the view, the link already answers it.
bool isCardLinkPress(const wxMouseEvent& event);

// "Format: " and the rate: "AVI, 999 kbps", "MP4, 2.5 Mbps"; the decimal point is a full stop
// whatever the locale, as in the other stream descriptions.
wxString describeContainer(const std::string& format, std::uint32_t bitrate);

wxWindow* makeMessageCard(wxWindow* parent, const wxString& text, FontScope scope);
// linkTarget: where the folder points when it is a symbolic link, else empty. counting: the
// totals are still growing.
wxWindow* makeDirectoryCard(wxWindow* parent, const wxString& path, const wxString& linkTarget,
                            const DirTotals& totals, bool counting, FontScope scope);
// name: the entry's display name; cover: the prepared picture, invalid for none.
wxWindow* makeAudioCard(wxWindow* parent, const AudioInfo& audio, const wxImage& cover,
                        const wxString& name, FontScope scope);
wxWindow* makeMediaCard(wxWindow* parent, const MediaInfo& media, const wxImage& cover,
                        const wxString& name, FontScope scope);

// Asks the card's owner to go to a path: open the folder itself (targetIsFolder) or show the
// item in its folder; false when it cannot, and the card then beeps.
using OpenPathCallback = std::function<bool(const wxString& target, bool targetIsFolder)>;
// typeName and targetMissing come from the preparation, which may look at the disc; icon is the
// shortcut's own, invalid for none.
wxWindow* makeShortcutCard(wxWindow* parent, const ShellLink& link, const wxString& typeName,
                           bool targetMissing, const wxImage& icon, const wxString& name,
                           FontScope scope, OpenPathCallback openPath);

}  // namespace tsl
