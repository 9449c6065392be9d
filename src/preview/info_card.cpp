/*
 * Turns media details, shortcut data, folder totals and plain messages into centred text cards.
 * The make functions gather coloured spans into CardLines, mostly through CardRows, which leaves
 * out rows without a value, and move the lines into a new CenteredCard. The card lays the text out
 * afresh at each paint and records there where its links lie. Mouse, focus and menu handling look
 * links up in that record, so no link can be hit before the first paint.
 */
#include "preview/info_card.h"

#include "core/format_size.h"
#include "formats/shortcuts/shell_link_text.h"
#include "ui/clipboard.h"
#include "imageio/resample_image.h"

#include <fmt/format.h>
#include <wx/datetime.h>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>

namespace tsl {

namespace {

// The text is UTF-8 and is converted as such; wxString's own conversion from std::string would go
// by the current locale.
wxString formatted(std::string text) { return wxString::FromUTF8(text); }

}  // namespace

// Fits the picture into a square whose side is the least of the box, the client width, and the
// height left by the text plus one spare line. With a 512 by 128 image, box 256, a client of 800
// by 600 and 10 lines of 20, the height left is 380, so side is 256, the scale 0.5 and the picture
// 256 by 64. The block is 84, as it includes the spare line that parts picture and text.
CardPicture fitCardPicture(const wxSize& image, int box, const wxSize& client, int lineCount,
                           int lineHeight) {
  const int side =
      std::min({box, client.GetWidth(), client.GetHeight() - (lineCount + 1) * lineHeight});
  const int longer = std::max(image.GetWidth(), image.GetHeight());
  // A window too small for the text, or an image without pixels, gives a default picture; the
  // division below needs longer to be at least 1.
  if (side < 1 || longer < 1) return {};
  // The longer side decides alone: bounding the box by the shorter one too would shrink a small
  // picture that is not square, and squash a wide banner to a single pixel.
  const double s = std::min(1.0, static_cast<double>(side) / longer);
  CardPicture picture;
  // The cast rounds down, so a thin side could vanish: 1000 by 1 at side 256 gives a height of
  // 0.256, which is raised to 1.
  picture.width = std::max(1, static_cast<int>(image.GetWidth() * s));
  picture.height = std::max(1, static_cast<int>(image.GetHeight() * s));
  picture.block = picture.height + lineHeight;
  return picture;
}

// The content is centred, so a change of size moves all of it; that is why the window asks for a
// full repaint on resize. The background is the same list box colour that the make functions
// choose their text and accent colours against.
CenteredCard::CenteredCard(wxWindow* parent, CardLines lines, FontScope scope, const wxImage& image,
                           int imageSide)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "panel"),
      lines_(std::move(lines)),
      fontScope_(scope),
      image_(image),
      imageSide_(imageSide) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  Bind(wxEVT_PAINT, &CenteredCard::onPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CenteredCard::onLeftDown, this);
  Bind(wxEVT_MOTION, &CenteredCard::onMotion, this);
  Bind(wxEVT_LEAVE_WINDOW, &CenteredCard::onLeave, this);
  Bind(wxEVT_CONTEXT_MENU, &CenteredCard::onContextMenu, this);
}

CenteredCard::~CenteredCard() = default;

// The flag makes AcceptsFocus say yes while the base class runs. Without it, focus set by code
// would be refused whenever the pointer happened to rest on a link.
void CenteredCard::SetFocus() {
  settingFocus_ = true;
  wxWindow::SetFocus();
  settingFocus_ = false;
}

// There is no event to ask here, so the click is judged by the pointer's current position. A press
// with Ctrl held copies the link instead of following it, and may take the focus.
bool CenteredCard::AcceptsFocus() const {
  if (settingFocus_ || linkAreas_.empty() || wxGetKeyState(WXK_CONTROL)) return true;
  // A plain click on a link leaves the keyboard focus where it was.
  return linkAt(ScreenToClient(wxGetMousePosition())) < 0;
}

// Takes client coordinates and returns an index into linkAreas_, or -1. The areas are those of the
// last paint; the same index serves as hoverIndex_.
int CenteredCard::linkAt(const wxPoint& point) const {
  for (std::size_t i = 0; i < linkAreas_.size(); ++i) {
    if (linkAreas_[i].rect.Contains(point)) return static_cast<int>(i);
  }
  return -1;
}

void CenteredCard::onPaint(wxPaintEvent&) {
  // wxAutoBufferedPaintDC requires this style, and with it the system no longer erases the
  // background, so the rectangle below has to cover the whole client area.
  if (GetBackgroundStyle() != wxBG_STYLE_PAINT) SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxAutoBufferedPaintDC dc(this);
  const wxSize client = GetClientSize();
  dc.SetBrush(wxBrush(GetBackgroundColour()));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(wxPoint(0, 0), client);

  wxFont font = GetFont();
  font.SetPointSize(scaledPointSize(fontScope_, basePointSize()));
  dc.SetFont(font);
  const int h = dc.GetCharHeight();
  const int width = client.GetWidth();
  const int height = client.GetHeight();
  const int n = static_cast<int>(lines_.size());

  const CardPicture picture =
      image_.IsOk()
          ? fitCardPicture(image_.GetSize(), FromDIP(scaledPointSize(fontScope_, imageSide_), this),
                           client, n, h)
          : CardPicture{};
  const int scaledWidth = picture.width;
  const int scaledHeight = picture.height;
  const int pictureBlock = picture.block;
  // Picture and text are centred as one block. In a height of 600, 10 lines of 20 and a picture
  // block of 84 leave 316, so the picture starts at 158 and the text at 242. Content that is too
  // tall starts at 0 and is cut at the bottom.
  int top = std::max(0, (height - n * h - pictureBlock) / 2);
  if (pictureBlock > 0) {
    const wxImage scaled = resampleImage(image_, scaledWidth, scaledHeight);
    if (scaled.IsOk()) {
      const wxBitmap bitmap(scaled, -1, GetDPIScaleFactor());
      dc.DrawBitmap(bitmap, std::max(0, (width - scaledWidth) / 2), top, true);
    }
    // The space is used up even when resampling failed, so the text stays where the centring above
    // put it.
    top += pictureBlock;
  }

  // Link positions depend on window size and font, so they are collected anew with each paint and
  // never adjusted in between.
  linkAreas_.clear();
  wxFont linkFont = font;
  linkFont.SetUnderlined(true);
  for (const CardLine& line : lines_) {
    // Each line takes two passes: all spans are measured first, because the line's starting x
    // needs the total width, and the stored widths then place the spans and their link areas.
    std::vector<int> widths;
    widths.reserve(line.size());
    int total = 0;
    for (const TextSpan& span : line) {
      widths.push_back(dc.GetTextExtent(span.text).GetWidth());
      total += widths.back();
    }
    // Long lines are neither wrapped nor cut: they start at the left edge and run off.
    int x = std::max(0, (width - total) / 2);
    for (std::size_t i = 0; i < line.size(); ++i) {
      const TextSpan& span = line[i];
      if (!span.target.empty()) {
        // The index this area is about to get, in the same numbering that linkAt returns. Only the
        // hovered link is underlined, which is why a change of hoverIndex_ has to be followed by a
        // repaint.
        const int k = static_cast<int>(linkAreas_.size());
        linkAreas_.push_back({wxRect(x, top, widths[i], h), span.target, span.targetIsFolder});
        dc.SetFont(hoverIndex_ == k ? linkFont : font);
      } else {
        dc.SetFont(font);
      }
      dc.SetTextForeground(span.colour);
      dc.DrawText(span.text, x, top);
      x += widths[i];
    }
    // A line without spans draws nothing but still moves down, which is how blank lines make gaps.
    top += h;
  }
}

// A plain press on a link is handled here and not skipped, so default handling, which may move the
// focus, does not see it. Presses elsewhere and Ctrl presses are passed on.
void CenteredCard::onLeftDown(wxMouseEvent& event) {
  const int index = linkAt(event.GetPosition());
  if (index < 0) {
    event.Skip();
    return;
  }
  // A copy, because the callback may lead to a repaint that rebuilds linkAreas_, and a reference
  // into it would dangle.
  const LinkArea area = linkAreas_[static_cast<std::size_t>(index)];
  if (event.ControlDown()) {
    copyTextToClipboard(area.target);
    event.Skip();
    return;
  }
  if (onLinkActivated_) onLinkActivated_(area.target, area.targetIsFolder);
}

void CenteredCard::onMotion(wxMouseEvent& event) {
  setHover(linkAt(event.GetPosition()));
  event.Skip();
}

// No motion event follows once the pointer is outside, so the underline and the hand cursor are
// taken back here.
void CenteredCard::onLeave(wxMouseEvent& event) {
  if (hoverIndex_ != -1) {
    hoverIndex_ = -1;
    SetCursor(wxNullCursor);
    Refresh();
  }
  event.Skip();
}

void CenteredCard::setHover(int index) {
  // Motion events come in a stream; repainting only when the link changes avoids a full redraw for
  // each of them.
  if (index == hoverIndex_) return;
  hoverIndex_ = index;
  SetCursor(index >= 0 ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
  Refresh(true);
}

void CenteredCard::onContextMenu(wxContextMenuEvent& event) {
  const wxPoint screen = event.GetPosition();
  // A menu asked for from the keyboard has no position, so there is no link to look up and the
  // event is passed on.
  if (screen == wxDefaultPosition) {
    event.Skip();
    return;
  }
  const wxPoint client = ScreenToClient(screen);
  const int index = linkAt(client);
  if (index < 0) {
    event.Skip();
    return;
  }
  // Copied because the menu runs its own event loop, in which a paint can rebuild linkAreas_
  // before the entry is chosen.
  const wxString target = linkAreas_[static_cast<std::size_t>(index)].target;
  wxMenu menu;
  const wxWindowID copyId = wxWindow::NewControlId();
  menu.Append(copyId, "Copy Path");
  menu.Bind(
      wxEVT_MENU, [target](wxCommandEvent&) { copyTextToClipboard(target); }, copyId);
  PopupMenu(&menu, client);
  // An id from NewControlId stays reserved until it is given back, which can happen only after the
  // menu has closed.
  wxWindow::UnreserveControlId(copyId);
}

// Callers pass their fields without testing them: an empty value adds neither label nor row. Rows
// go straight into the caller's lines, so blank lines pushed there directly keep their place
// between them.
void CardRows::add(const char* label, const wxString& value) {
  if (value.empty()) return;
  lines_->push_back({TextSpan(wxString::FromUTF8(label), label_), TextSpan(value, value_)});
}

// An empty target gives an ordinary text row, since the painter makes a link area only for spans
// with a target. An invalid colour such as wxNullColour stands for the usual value colour.
void CardRows::addLink(const char* label, const wxString& value, const wxString& target,
                       const wxColour& colour, bool targetIsFolder) {
  if (value.empty()) return;
  lines_->push_back({TextSpan(wxString::FromUTF8(label), label_),
                     TextSpan(value, colour.IsOk() ? colour : value_, target, targetIsFolder)});
}

// Sums up the tracks by the user's language. For 5 tracks in all, 2 of them English, it gives "2
// English, 3 others"; with no match "5, no English"; with 5 matches "5 English". The total may
// exceed the labelled tracks, and the surplus counts among the others. Without labels the result
// is empty, and callers fall back to a bare number.
wxString describeTrackLanguages(const std::string& languageCode, const wxString& languageName,
                                const std::vector<TrackLabel>& tracks, unsigned total) {
  if (tracks.empty() || total == 0) return {};
  unsigned count = 0;
  for (const TrackLabel& track : tracks) {
    if (languageMatches(track.language, languageCode)) ++count;
  }
  const std::string name = languageName.utf8_string();
  if (count == 0) return formatted(fmt::format("{}, no {}", total, name));
  if (count < total) return formatted(fmt::format("{} {}, {} others", count, name, total - count));
  return formatted(fmt::format("{} {}", count, name));
}

// Labels appear in the order given. With no flag set the result is empty, so CardRows drops the
// whole row.
wxString joinFlagLabels(std::initializer_list<std::pair<bool, const char*>> flags) {
  wxString joined;
  for (const auto& [set, label] : flags) {
    if (!set) continue;
    if (!joined.empty()) joined += ", ";
    joined += wxString::FromUTF8(label);
  }
  return joined;
}

// Picks bright yellow for dark backgrounds and dark amber for light ones by weighted brightness,
// in which green counts most: pure green has about 150 and gets amber, pure blue about 29 and gets
// yellow.
wxColour cardAccentColour(const wxColour& background) {
  const double luma =
      0.299 * background.Red() + 0.587 * background.Green() + 0.114 * background.Blue();
  return luma < 140 ? wxColour(255, 221, 0) : wxColour(138, 90, 0);
}

wxColour cardAccentColour() {
  return cardAccentColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
}

// The event's position is relative to the window that sent it, so it is tested only against that
// window, and only if it is a card. Ctrl presses do not count, as they copy the path and open
// nothing.
bool isCardLinkPress(const wxMouseEvent& event) {
  if (event.GetEventType() != wxEVT_LEFT_DOWN || event.ControlDown()) return false;
  const auto* card = dynamic_cast<const CenteredCard*>(event.GetEventObject());
  return card != nullptr && card->linkAt(event.GetPosition()) >= 0;
}

// A bitrate of 0 leaves just the format name. Below a million it is rounded to the nearest
// thousand, so 128500 reads "129 kbps"; 1500000 reads "1.5 Mbps".
wxString describeContainer(const std::string& format, std::uint32_t bitrate) {
  if (bitrate == 0) return wxString::FromUTF8(format);
  if (bitrate < 1000000) {
    return formatted(fmt::format("{}, {} kbps", format, (bitrate + 500u) / 1000u));
  }
  return formatted(fmt::format("{}, {:.1f} Mbps", format, bitrate / 1000000.0));
}

namespace {

// The title in the accent colour, then the duration when there is one; a blank line follows.
void addTitleLine(CardLines& lines, const wxString& title, std::uint32_t durationMs,
                  const wxColour& text, const wxColour& accent) {
  CardLine line{TextSpan(title, accent)};
  const std::string duration = formatDuration(durationMs);
  if (!duration.empty()) line.emplace_back(wxString::FromUTF8("   " + duration), text);
  lines.push_back(std::move(line));
  lines.emplace_back();
}

// Cuts at the last dot, so "film.2020.mkv" becomes "film.2020". A name whose only dot comes first,
// or one without a dot, stays whole.
wxString nameWithoutExtension(const wxString& name) {
  const int dot = name.Find('.', true);
  return dot > 0 ? name.Left(static_cast<std::size_t>(dot)) : name;
}

}  // namespace

wxWindow* makeAudioCard(wxWindow* parent, const AudioInfo& audio, const wxImage& cover,
                        const wxString& name, FontScope scope) {
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  const wxColour accent = cardAccentColour();
  CardLines lines;
  addTitleLine(lines, audio.title.empty() ? name : wxString::FromUTF8(audio.title),
               audio.durationMs, text, accent);
  CardRows rows(lines, text, accent);
  rows.add("Artist: ", wxString::FromUTF8(audio.artist));
  // The album artist is shown only where it adds something to the artist row.
  if (audio.albumArtist != audio.artist) {
    rows.add("Album artist: ", wxString::FromUTF8(audio.albumArtist));
  }
  rows.add("Album: ", wxString::FromUTF8(audio.album));
  rows.add("Disc: ", wxString::FromUTF8(audio.disc));
  rows.add("Track: ", wxString::FromUTF8(audio.track));
  rows.add("Year: ", wxString::FromUTF8(audio.year));
  rows.add("Genre: ", wxString::FromUTF8(audio.genre));
  rows.add("BPM: ", wxString::FromUTF8(audio.bpm));
  rows.add("Comment: ", wxString::FromUTF8(audio.comment));
  const std::string format = describeAudioStream(audio.stream);
  if (!format.empty()) {
    // An album artist equal to the artist is not shown but still means the file has tags.
    const bool tagged = !audio.artist.empty() || !audio.albumArtist.empty() ||
                        !audio.album.empty() || !audio.disc.empty() || !audio.track.empty() ||
                        !audio.year.empty() || !audio.genre.empty() || !audio.bpm.empty() ||
                        !audio.comment.empty();
    // The title already ends with a blank line, so another is needed only when tag rows stand
    // between it and the format. The test above has to list each field shown as a row, or the gap
    // would be lost for files having just that one.
    if (tagged) lines.emplace_back();
    rows.add("Format: ", wxString::FromUTF8(format));
  }
  return new CenteredCard(parent, std::move(lines), scope, cover, 256);
}

wxWindow* makeMediaCard(wxWindow* parent, const MediaInfo& media, const wxImage& cover,
                        const wxString& name, FontScope scope) {
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  const wxColour accent = cardAccentColour();
  CardLines lines;
  addTitleLine(lines, name, media.durationMs, text, accent);
  CardRows rows(lines, text, accent);
  rows.add("Video: ", wxString::FromUTF8(describeVideoStream(media.video)));

  const std::string languageCode = userLanguageCode();
  const wxString languageName = wxString::FromUTF8(userLanguageName());
  // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
  // number.
  const unsigned audioCount = static_cast<unsigned>(std::max(0, media.audioTrackCount));
  wxString audio = wxString::FromUTF8(describeAudioStream(media.audio));
  // The description covers one stream; the rest are summed up behind it. Three tracks without
  // language labels add "(+2 more)".
  if (!audio.empty() && audioCount > 1) {
    const wxString summary =
        describeTrackLanguages(languageCode, languageName, media.audioTracks, audioCount);
    audio += summary.empty() ? formatted(fmt::format("   (+{} more)", audioCount - 1))
                             : "   (" + summary + ")";
  }
  rows.add("Audio: ", audio);
  if (media.subtitleCount != 0) {
    const unsigned count = static_cast<unsigned>(std::max(0, media.subtitleCount));
    const wxString summary =
        describeTrackLanguages(languageCode, languageName, media.subtitles, count);
    rows.add("Subtitles: ", summary.empty() ? formatted(fmt::format("{}", count)) : summary);
  }
  if (media.chapterCount != 0) {
    rows.add("Chapters: ", formatted(fmt::format("{}", media.chapterCount)));
  }
  rows.add("Year: ", wxString::FromUTF8(media.year));
  const wxString title = wxString::FromUTF8(media.title);
  // A title that merely repeats the file name is left out: "Trip" for Trip.mkv gives no row. An
  // empty title passes this test but is dropped by add.
  if (title != name && title != nameWithoutExtension(name)) rows.add("Internal name: ", title);
  rows.add("Comment: ", wxString::FromUTF8(media.comment));
  if (!media.format.empty()) rows.add("Format: ", describeContainer(media.format, media.bitrate));
  return new CenteredCard(parent, std::move(lines), scope, cover, 256);
}

namespace {

// Red is in the lowest byte, then green, then blue, so the bytes are turned round for the usual
// notation: 0x00FF8000 becomes "#0080FF".
wxString consoleColour(std::uint32_t entry) {
  return formatted(
      fmt::format("#{:02X}{:02X}{:02X}", entry & 0xFF, (entry >> 8) & 0xFF, (entry >> 16) & 0xFF));
}

void addConsoleRows(CardRows& rows, const ShellLink::ConsoleData& console) {
  wxString font = console.faceName;
  // A width of 0 leaves only the height to show; if both are 0, the face name stands alone.
  if (console.fontWidth != 0) {
    font += formatted(fmt::format(", {}\u00d7{}", console.fontWidth, console.fontHeight));
  } else if (console.fontHeight != 0) {
    font += formatted(fmt::format(", {}", console.fontHeight));
  }
  if (console.fontWeight > 699) font += ", bold";
  rows.add("Font: ", font);
  rows.add("Screen buffer: ", formatted(fmt::format("{}\u00d7{}", console.screenBufferWidth,
                                                    console.screenBufferHeight)));
  rows.add("Window size: ",
           formatted(fmt::format("{}\u00d7{}", console.windowWidth, console.windowHeight)));
  if (!console.autoPosition) {
    rows.add("Window position: ",
             formatted(fmt::format("{}, {}", console.windowOriginX, console.windowOriginY)));
  }
  rows.add("Cursor: ", console.cursorSize < 26   ? "Small"
                       : console.cursorSize < 51 ? "Medium"
                                                 : "Large");
  rows.add("Options: ", joinFlagLabels({{console.quickEdit, "QuickEdit mode"},
                                        {console.insertMode, "Insert mode"},
                                        {console.fullScreen, "Full screen"}}));
  if (console.numberOfHistoryBuffers != 0) {
    rows.add("Command history: ",
             formatted(fmt::format("{} commands, {} buffer{}{}", console.historyBufferSize,
                                   console.numberOfHistoryBuffers,
                                   console.numberOfHistoryBuffers == 1 ? "" : "s",
                                   console.historyNoDup ? ", discarding old duplicates" : "")));
  }
  // The low four bits of the attributes choose the text colour and the next four the background:
  // 0x1F means entry 15 on entry 1. The masks keep both indexes between 0 and 15.
  rows.add("Screen colours: ",
           consoleColour(console.colorTable[console.fillAttributes & 0xF]) + " on " +
               consoleColour(console.colorTable[(console.fillAttributes >> 4) & 0xF]));
}

// Only a path of this system can be opened here: a drive letter, a UNC name or a relative
// Windows path stays text on the card.
wxString openableLinkPath(const wxString& path) {
  // An empty result makes addLink write plain text instead of a link.
  return path.StartsWith("/") && !path.StartsWith("//") ? path : wxString();
}

// Adds a gap only after a line with text, so a section whose rows were all dropped does not leave
// two blank lines in a row.
void addBlankLine(CardLines& lines) {
  if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
}

// Describes the target as recorded in the shortcut, not as it is now. The size is left out for
// folders and for 0. wxDateTime takes the time as milliseconds since 1970 and formats it in local
// time.
wxString savedTargetText(const ShellLink& link) {
  wxString text;
  if (!linkTargetIsDirectory(link) && link.fileSize > 0) {
    text = formatByteSize(static_cast<std::int64_t>(link.fileSize));
  }
  if (link.writeTime != ShellLink::kNoTime) {
    text += text.empty() ? "modified " : ", modified ";
    text += wxDateTime(wxLongLong(link.writeTime)).Format("%Y-%m-%d %H:%M");
  }
  return text;
}

// Type, label and serial number are each optional, and the separators depend on what is already
// there. The serial is split into two 16-bit halves: type 3, label DATA and serial 0x1A2B3C4D
// give: Fixed disk "DATA", serial 1A2B-3C4D.
wxString volumeText(const ShellLink& link) {
  wxString text;
  switch (link.driveType) {
    case 2:
      text = "Removable drive";
      break;
    case 3:
      text = "Fixed disk";
      break;
    case 4:
      text = "Network drive";
      break;
    case 5:
      text = "CD/DVD drive";
      break;
    case 6:
      text = "RAM disk";
      break;
    default:
      break;
  }
  if (!link.volumeLabel.empty()) {
    if (!text.empty()) text += " ";
    text += "\"" + link.volumeLabel + "\"";
  }
  if (link.driveSerial != 0) {
    text += formatted(fmt::format("{}serial {:04X}-{:04X}", text.empty() ? "" : ", ",
                                  link.driveSerial >> 16, link.driveSerial & 0xFFFF));
  }
  return text;
}

}  // namespace

wxWindow* makeShortcutCard(wxWindow* parent, const ShellLink& link, const wxString& typeName,
                           bool targetMissing, const wxImage& icon, const wxString& name,
                           FontScope scope, OpenPathCallback openPath) {
  const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  const wxColour accent = cardAccentColour(background);
  CardLines lines;
  lines.push_back({TextSpan(name, accent)});
  lines.emplace_back();
  CardRows rows(lines, text, accent);
  rows.add("Target type: ", typeName);
  rows.add("Target location: ", linkTargetLocation(link));
  const LinkTarget target = linkTarget(link);
  // Stays invalid unless the target is missing, and addLink then uses the normal value colour. A
  // missing target is marked by a red that suits the background, but it can still be a link.
  wxColour targetColour;
  if (targetMissing) {
    const double luma =
        0.299 * background.Red() + 0.587 * background.Green() + 0.114 * background.Blue();
    targetColour = luma < 128 ? wxColour(255, 107, 107) : wxColour(192, 0, 0);
  }
  // The row shows the whole command line, while the link leads to the target path alone, and only
  // if that is a complete file system path that can be opened here.
  rows.addLink(
      "Target: ", linkCommandLine(link),
      target.isFileSystemPath && target.complete ? openableLinkPath(target.text) : wxString(),
      targetColour, false);
  rows.addLink("Start in: ", link.workingDir, openableLinkPath(link.workingDir), wxNullColour,
               true);
  rows.add("Shortcut key: ", describeHotkey(link.hotkey));
  rows.add("Run: ", describeShowCommand(link.showCommand));
  rows.add("Comment: ", link.comment);
  rows.add("Icon: ", linkIconText(link));
  rows.add("Advanced: ",
           joinFlagLabels({{link.runAsUser, "Run as administrator"},
                           {link.runInSeparateProcess, "Run in separate memory space"}}));
  if (!link.shimLayer.empty())
    rows.add("Compatibility mode: ", describeCompatLayer(link.shimLayer));
  rows.add("Installer descriptor: ", link.darwinId);
  if (link.console.present) {
    addBlankLine(lines);
    addConsoleRows(rows, link.console);
  }
  if (link.consoleCodePage != 0) {
    rows.add("Code page: ", formatted(fmt::format("{}", link.consoleCodePage)));
  }
  addBlankLine(lines);
  rows.add("Target when saved: ", savedTargetText(link));
  if (link.hasVolumeId) rows.add("Volume: ", volumeText(link));
  if (!link.netName.empty()) {
    rows.add("Share: ", link.deviceName.empty() ? link.netName
                                                : link.netName + ", mapped to " + link.deviceName);
  }
  rows.add("Target machine: ", link.trackerMachineId);
  // The last gap was added before it was known whether any row would follow. Left at the end, it
  // would count as a line and push the centred text up.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();

  auto* card = new CenteredCard(parent, std::move(lines), scope, icon, 48);
  // The owner may replace the view, and so destroy this card, when it opens the path: it is
  // asked once the click's handler has returned.
  card->setLinkCallback([card, openPath = std::move(openPath)](const wxString& path, bool folder) {
    // The queued call holds its own copies of callback and path, as the stored callback goes away
    // with the card. It is queued on the card itself, so it is dropped if the card is destroyed
    // first. A missing callback or a refusal rings the bell.
    card->CallAfter([openPath, path, folder] {
      if (!openPath || !openPath(path, folder)) wxBell();
    });
  });
  return card;
}

wxWindow* makeMessageCard(wxWindow* parent, const wxString& text, FontScope scope) {
  CardLines lines;
  lines.push_back({TextSpan(text, wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT))});
  // With an invalid image the painter never reads the side length, so 256 has no effect here.
  return new CenteredCard(parent, std::move(lines), scope, wxImage(), 256);
}

wxWindow* makeDirectoryCard(wxWindow* parent, const wxString& path, const wxString& linkTarget,
                            const DirTotals& totals, bool counting, FontScope scope) {
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  const wxColour accent = cardAccentColour();
  CardLines lines;

  // The folder's own name; a root has none, so it shows whole.
  wxString trimmed = path;
  while (trimmed.length() > 1 && trimmed.EndsWith("/")) trimmed.RemoveLast();
  // "/data/photos/" is trimmed to "/data/photos" and gives "photos". For "/" nothing follows the
  // last slash, so the path itself is used.
  wxString name = trimmed.AfterLast('/');
  if (name.empty()) name = path;
  lines.push_back({TextSpan("Sub-directory: ", text), TextSpan(name, accent)});
  lines.emplace_back();
  if (!linkTarget.empty()) {
    lines.push_back({TextSpan("Symbolic link to: ", text), TextSpan(linkTarget, accent)});
    lines.emplace_back();
  }

  lines.push_back({TextSpan("Entries: ", text),
                   TextSpan(formatted(fmt::format("{}", totals.files)), accent),
                   TextSpan(totals.files == 1 ? " file, " : " files, ", text),
                   TextSpan(formatted(fmt::format("{}", totals.directories)), accent),
                   TextSpan(totals.directories == 1 ? " directory" : " directories", text)});
  lines.emplace_back();

  CardLine total{TextSpan("Totalling: ", text), TextSpan(formatCount(totals.bytes), accent),
                 TextSpan(totals.bytes == 1 ? " byte" : " bytes", text)};
  // Smaller totals are readable as an exact count: 10239 bytes stand alone, and from 10240 a
  // rounded size follows in brackets, unless formatSize returns nothing.
  if (totals.bytes >= 10240) {
    const wxString human = formatSize(totals.bytes, true);
    if (!human.empty()) {
      total.emplace_back(" (", text);
      total.emplace_back(human, accent);
      total.emplace_back(")", text);
    }
  }
  lines.push_back(std::move(total));
  // These two lines make the centred block taller, so the text stands one line height higher than
  // on the same card without them.
  if (counting) {
    lines.emplace_back();
    lines.push_back({TextSpan(wxString::FromUTF8("\u2026 counting"), text)});
  }
  return new CenteredCard(parent, std::move(lines), scope, wxImage(), 256);
}

}  // namespace tsl
