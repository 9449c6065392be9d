#include "viewerwindows/editor_window.h"

#include "core/format.h"
#include "core/format_size.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/kernel_files.h"
#include "platform/safe_save.h"
#include "textview/styled_text.h"
#include "ui/clipboard.h"
#include "ui/colours.h"
#include "ui/confirm_dialog.h"
#include "ui/save_as_dialog.h"
#include "viewerwindows/editor_function_bar.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

// Scintilla's interface for filling a document that no view shows yet, so that nothing is
// laid out or reported while the text goes in. Its ILexer.h, which the toolkit does not
// install, declares it; this is the same declaration, name and namespace included, since the
// documents the control hands out derive from that class.
// NOLINTNEXTLINE: Scintilla's names.
class ILoader {
 public:
  virtual int Release() = 0;
  // 0 when the bytes went in.
  virtual int AddData(char* data, int length) = 0;
  virtual void* ConvertToDocument() = 0;
};

namespace tsl {

namespace {

wxString message(const std::string& text) { return fromUtf8(text); }

// Opens the file for reading; anything but Ok has a message ready: it cannot be opened, is no
// regular file, is made up by the kernel or is too large.
enum class OpenResult { Ok, CannotOpen, NotRegular, KernelFile, TooLarge };

// What a file that is not a regular file is, for the message that refuses it.
std::string specialKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a special file";
}

// fd is the open file when the result is Ok, else -1.
OpenResult openForEdit(const wxString& path, int& fd, std::uint64_t& size, FileIdentity& identity,
                       mode_t& kind) {
  fd = -1;
  const std::string name = toFileName(longPathString(path));
  // Looked at before it is opened: opening a device can act on it, and reading a FIFO or a
  // device would hold the whole program until a writer comes or forever.
  struct stat probed {};
  if (::stat(name.c_str(), &probed) != 0) return OpenResult::CannotOpen;
  kind = probed.st_mode;
  if (!S_ISREG(probed.st_mode)) return OpenResult::NotRegular;
  // Not blocking, so that a FIFO put in the file's place since the look cannot hang it either.
  int opened;
  do {
    opened = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return OpenResult::CannotOpen;
  struct stat st {};
  if (::fstat(opened, &st) != 0) {
    ::close(opened);
    return OpenResult::CannotOpen;
  }
  kind = st.st_mode;
  if (!S_ISREG(st.st_mode) || st.st_dev != probed.st_dev || st.st_ino != probed.st_ino) {
    ::close(opened);
    return S_ISREG(st.st_mode) ? OpenResult::CannotOpen : OpenResult::NotRegular;
  }
  // Its size is no length to read it by, and nothing written back would be kept as a text.
  if (onKernelFileSystem(opened)) {
    ::close(opened);
    return OpenResult::KernelFile;
  }
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
              static_cast<std::uint64_t>(st.st_size),
              static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  if (static_cast<std::uint64_t>(st.st_size) > EditorWindow::kMaxEditBytes) {
    ::close(opened);
    return OpenResult::TooLarge;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  fd = opened;
  return OpenResult::Ok;
}

// Line lengths over a text that comes in pieces: the longest line so far, its break not counted,
// and the text's first line break.
class LineScan {
 public:
  void add(std::string_view text) {
    if (text.empty()) return;
    if (crPending_) {
      afterCr_ = text.front();
      crPending_ = false;
    }
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
      // memchr finds the common break fast; a lone CR is looked for only within the stretch.
      const auto* newline = static_cast<const char*>(std::memchr(at, '\n', end - at));
      const char* stop = newline ? newline : end;
      if (const auto* cr = static_cast<const char*>(std::memchr(at, '\r', stop - at))) stop = cr;
      current_ += static_cast<std::size_t>(stop - at);
      longest_ = std::max(longest_, current_);
      if (stop == end) break;
      if (firstBreak_ == 0) {
        firstBreak_ = *stop;
        if (*stop == '\r') {
          if (stop + 1 < end)
            afterCr_ = stop[1];
          else
            crPending_ = true;
        }
      }
      // The LF of a CR LF ends an empty stretch, which changes no length.
      current_ = 0;
      at = stop + 1;
    }
  }
  std::size_t longest() const { return longest_; }
  // The wxSTC_EOL_ mode of the first line break; -1 for a text without one.
  int eolMode() const {
    if (firstBreak_ == '\n') return wxSTC_EOL_LF;
    if (firstBreak_ == '\r') return afterCr_ == '\n' ? wxSTC_EOL_CRLF : wxSTC_EOL_CR;
    return -1;
  }

 private:
  std::size_t current_ = 0;
  std::size_t longest_ = 0;
  char firstBreak_ = 0;
  // The byte after the first break when that was a CR (LF for CR LF), and whether it is still
  // to come in the next piece.
  char afterCr_ = 0;
  bool crPending_ = false;
};

// Room the document keeps beyond the file's text for what the user types. The document holds
// its text and its colours in two buffers that move whole to larger ones when an insertion
// would fill their room exactly: with room for only the file, the first key typed into 32 MiB
// copied 64 MiB into memory just taken, over a second on the GUI thread. The room is only
// reserved; memory no text is typed into costs nothing.
constexpr std::size_t kTypingRoom = std::size_t{1} << 20;

// A loader whose document has room for bytes of text and kTypingRoom besides.
ILoader* createLoader(wxStyledTextCtrl& control, std::size_t bytes) {
  return static_cast<ILoader*>(control.CreateLoader(static_cast<int>(bytes + kTypingRoom)));
}

// The text of the file as the control keeps it (UTF-8), and how to write it back; false when
// the text would not give back the same bytes, so editing and saving it would change bytes
// the user never touched. text is the file's bytes and becomes the UTF-8 text, in storage when
// it had to be converted.
bool decodeLossless(std::string_view& text, std::string& storage, TextEncoding& encoding,
                    bool& hadBom) {
  std::string probe;
  if (!decodeIfUtf16(text, probe) && isValidUtf8(text)) {
    // The common case needs no conversion at all: the control keeps UTF-8.
    encoding = TextEncoding::Utf8;
    hadBom = false;
    return true;
  }
  const DecodedText decoded = decodeText(text);
  std::string again;
  if (!encodeText(decoded.text, decoded.encoding, decoded.hadBom, again) || again != text)
    return false;
  storage = toUtf8(decoded.text);
  text = storage;
  encoding = decoded.encoding;
  hadBom = decoded.hadBom;
  return true;
}

// NotUtf8: the text is not plain UTF-8 and must be read whole and decoded; nothing of the
// loader's document is to be kept.
enum class FillResult { Ok, Stopped, Short, Lossy, LongLine, NotUtf8 };

struct Filled {
  FillResult result = FillResult::Stopped;
  TextEncoding encoding = TextEncoding::Utf8;
  bool hadBom = false;
  // The wxSTC_EOL_ mode of the text's first line break; -1 for a text without one.
  int eolMode = -1;
};

// Pieces small enough that a request to stop is seen within milliseconds.
constexpr std::size_t kFillStep = std::size_t{4} << 20;

// Room for the file's bytes. Not zero-filled first: every byte of it is read over, and for a
// large file the filling cost as much as a tenth of the whole opening. Taken on the GUI thread,
// whose allocator then reuses it for the window's own work instead of asking for more memory.
std::unique_ptr<char[]> readRoom(std::uint64_t size) {
  return std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(size, 1));
}

// Reads length bytes at offset; false when the file ended before or could not be read.
bool readAt(int fd, char* into, std::size_t length, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, into + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads size bytes of fd into bytes, checks them, decodes them and puts their text into the
// loader's document. Touches nothing but its arguments, so that it can run on any thread.
Filled fillLoader(int fd, char* bytes, std::size_t size, ILoader& loader,
                  const std::stop_token& stop) {
  Filled filled;
  for (std::size_t done = 0; done < size; done += kFillStep) {
    if (stop.stop_requested()) return filled;
    if (!readAt(fd, bytes + done, std::min(size - done, kFillStep), done)) {
      filled.result = FillResult::Short;
      return filled;
    }
  }

  std::string_view text(bytes, size);
  std::string storage;
  if (!decodeLossless(text, storage, filled.encoding, filled.hadBom)) {
    filled.result = FillResult::Lossy;
    return filled;
  }
  LineScan lines;
  lines.add(text);
  if (lines.longest() > EditorWindow::kMaxEditLineBytes) {
    filled.result = FillResult::LongLine;
    return filled;
  }
  // The explicit lengths keep everything after a NUL byte; a CR LF split between two pieces
  // is joined again by the document.
  for (std::size_t at = 0; at < text.size(); at += kFillStep) {
    if (stop.stop_requested()) return filled;
    const std::size_t length = std::min(kFillStep, text.size() - at);
    if (loader.AddData(const_cast<char*>(text.data() + at), static_cast<int>(length)) != 0) {
      filled.result = FillResult::Lossy;
      return filled;
    }
  }
  filled.eolMode = lines.eolMode();
  filled.result = FillResult::Ok;
  return filled;
}

// How many leading bytes of text end on a whole UTF-8 character: the rest is the start of one
// that the next piece completes.
std::size_t wholeCharacters(std::string_view text) {
  const std::size_t n = text.size();
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, n); ++back) {
    const auto byte = static_cast<unsigned char>(text[n - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    // A byte that starts no sequence is left for the check to refuse.
    return length > back ? n - back : n;
  }
  return n;
}

// Pieces of the file go straight from a small buffer into the document, checked as they pass:
// the file's bytes are never held whole beside the document's own copy, which took a third
// more memory and the time to fill it. Plain UTF-8 only, the common case: a text that may be
// anything else (a UTF-16 mark or a NUL early on, a byte that is not UTF-8) ends the stream with
// NotUtf8, and the whole file must be decoded into a new document. Runs on any thread.
Filled streamLoader(int fd, std::size_t size, ILoader& loader, const std::stop_token& stop) {
  Filled filled;
  // Up to three bytes of a character cut at the end of a piece wait at the front of the room.
  constexpr std::size_t kStreamStep = std::size_t{1} << 20;
  const auto room = std::make_unique_for_overwrite<char[]>(kStreamStep + 4);
  std::size_t carried = 0;
  LineScan lines;
  for (std::size_t done = 0; done < size;) {
    if (stop.stop_requested()) return filled;
    const std::size_t length = std::min(kStreamStep, size - done);
    if (!readAt(fd, room.get() + carried, length, done)) {
      filled.result = FillResult::Short;
      return filled;
    }
    if (done == 0) {
      // What decides the encoding of a whole file: a UTF-16 mark, or zero bytes at the start.
      const std::string_view head(room.get(), std::min<std::size_t>(length, 4096));
      if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF") ||
          head.find('\0') != std::string_view::npos) {
        filled.result = FillResult::NotUtf8;
        return filled;
      }
    }
    done += length;
    const std::string_view piece(room.get(), carried + length);
    const std::size_t whole = done < size ? wholeCharacters(piece) : piece.size();
    const std::string_view text = piece.substr(0, whole);
    if (!isValidUtf8(text)) {
      filled.result = FillResult::NotUtf8;
      return filled;
    }
    lines.add(text);
    if (lines.longest() > EditorWindow::kMaxEditLineBytes) {
      filled.result = FillResult::LongLine;
      return filled;
    }
    if (!text.empty() && loader.AddData(room.get(), static_cast<int>(text.size())) != 0) {
      filled.result = FillResult::Lossy;
      return filled;
    }
    carried = piece.size() - whole;
    std::memmove(room.get(), room.get() + whole, carried);
  }
  filled.eolMode = lines.eolMode();
  filled.result = FillResult::Ok;
  return filled;
}

// Files up to this size are read at once, in a few milliseconds: the window shows with its
// text without a turn of the event loop in between.
constexpr std::uint64_t kInlineLoadBytes = std::uint64_t{1} << 20;

// One slice of colouring: long enough that a whole large file takes few of them, short enough
// that keys and paints between them are answered at once.
constexpr std::chrono::milliseconds kStyleSlice{40};

// The controls' own idle colouring styles a short slice per turn of the whole program's idle
// handling, which every window and menu of the program takes part in: colouring 32 MiB that
// way cost twice what the lexer itself does. This never-shown control shares the document and
// runs its lexer in longer slices on a timer of its own, between which keys and paints are
// answered; the controls' own idle work resumes once the text they show is coloured. A child
// of the editor's panel, made and used on the GUI thread only.
class IdleStyler : public wxStyledTextCtrl {
 public:
  IdleStyler(wxWindow* parent, wxStyledTextCtrl* editor, wxStyledTextCtrl* map)
      : wxStyledTextCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(1, 1), 0, "styler"),
        editor_(editor),
        map_(map),
        timer_(this) {
    Hide();
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { styleSlice(); });
    for (wxStyledTextCtrl* view : {editor, map})
      if (view) view->Bind(wxEVT_IDLE, &IdleStyler::onViewIdle, this);
  }
  ~IdleStyler() override { timer_.Stop(); }

 private:
  // The end of what the editor and the map show: where the colouring must reach.
  int goal() {
    int goal = 0;
    for (wxStyledTextCtrl* view : {editor_.get(), map_.get()}) {
      if (!view || !view->IsShownOnScreen()) continue;
      const int after =
          view->DocLineFromVisible(view->GetFirstVisibleLine() + view->LinesOnScreen()) + 1;
      goal = std::max(
          goal, after >= view->GetLineCount() ? view->GetLength() : view->PositionFromLine(after));
    }
    return goal;
  }

  // False when the lexer is not this control's to run: there is none that styles the text,
  // or it made no progress.
  bool follow() {
    if (!editor_) return false;
    if (GetDocPointer() != editor_->GetDocPointer() || lexer_ != editor_->GetLexer()) {
      SetDocPointer(editor_->GetDocPointer());
      lexer_ = editor_->GetLexer();
      stuck_ = false;
    }
    return !stuck_ && lexer_ != wxSTC_LEX_CONTAINER;
  }

  void onViewIdle(wxIdleEvent& event) {
    if (follow() && editor_->GetEndStyled() < goal()) {
      if (!timer_.IsRunning()) timer_.StartOnce(1);
      // Not skipped: the view's own slice, and its request for another turn of idle
      // handling, would come on top of the timer's.
      return;
    }
    event.Skip();
  }

  void styleSlice() {
    if (!follow()) return;
    const int until = goal();
    const int before = editor_->GetEndStyled();
    // Only this hidden control redraws after the lexer ran; the editor would repaint its
    // screen after every slice.
    const int styled = colouriseSlice(*this, *editor_, until, kStyleSlice);
    if (styled <= before && before < until) stuck_ = true;
    if (styled < until && !stuck_)
      timer_.StartOnce(1);
    else
      // The views' idle handling sees their text coloured and ends its own work.
      wxWakeUpIdle();
  }

  wxWeakRef<wxStyledTextCtrl> editor_;
  wxWeakRef<wxStyledTextCtrl> map_;
  wxTimer timer_;
  int lexer_ = -1;
  bool stuck_ = false;
};

// The bytes from one position to another as the document holds them (UTF-8), copied, since the
// document changes as the user types on.
SharedUtf8Text rangeBytes(const wxStyledTextCtrl& control, int from, int to) {
  to = std::min(to, control.GetLength());
  if (from < 0 || to <= from) return {};
  const char* bytes = control.GetRangePointer(from, to - from);
  if (!bytes) return {};
  auto text = std::make_shared<const std::string>(bytes, static_cast<std::size_t>(to - from));
  const std::string_view view = *text;
  return {std::move(text), view};
}

// The same for the selection; empty for an empty selection and for a rectangle or several
// ranges, which are no one stretch of the text.
SharedUtf8Text selectedBytes(const wxStyledTextCtrl& control) {
  if (control.SelectionIsRectangle() || control.GetSelections() != 1) return {};
  return rangeBytes(control, control.GetSelectionStart(), control.GetSelectionEnd());
}

// The command a navigation key gives without Shift, as the control's keys map it (with Ctrl:
// words and the document's ends); 0 for a key whose Shift form extends nothing.
int plainMove(int code, bool ctrl) {
  switch (code) {
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
      return ctrl ? wxSTC_CMD_WORDLEFT : wxSTC_CMD_CHARLEFT;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
      return ctrl ? wxSTC_CMD_WORDRIGHT : wxSTC_CMD_CHARRIGHT;
    case WXK_UP:
    case WXK_NUMPAD_UP:
      return ctrl ? 0 : wxSTC_CMD_LINEUP;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      return ctrl ? 0 : wxSTC_CMD_LINEDOWN;
    case WXK_HOME:
      return ctrl ? wxSTC_CMD_DOCUMENTSTART : wxSTC_CMD_VCHOME;
    case WXK_END:
      return ctrl ? wxSTC_CMD_DOCUMENTEND : wxSTC_CMD_LINEEND;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      return ctrl ? 0 : wxSTC_CMD_PAGEUP;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      return ctrl ? 0 : wxSTC_CMD_PAGEDOWN;
    default:
      return 0;
  }
}

}  // namespace

std::optional<FileIdentity> identifyFile(const wxString& path) {
  struct stat st {};
  if (::stat(toFileName(longPathString(path)).c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{
      static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
      static_cast<std::uint64_t>(st.st_size),
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

EditorWindow::EditorWindow(wxWindow* parent) : PopupWindow(parent, "Edit", FontScope::Viewers) {
  wxPanel* panel = contentPanel();
  editor_ = new wxStyledTextCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "stcwindow");
  // Its bars stay beside the text: an overlay bar fading in and out after a jump repainted
  // every line on screen at each step of the fade, some sixty times.
  keepScrollBarsBesideText(editor_);
  panel->GetSizer()->Add(miniMap_.create(panel, editor_, accentColour), 1, wxEXPAND);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    // In pixels, as the map measures its threshold.
    miniMap_.fitWidth(GetClientSize().GetWidth());
  });
  editor_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    // A bar's range the lines never widened past the room they had at the opening follows the
    // room down, so that a narrower window shows no bar for lines that fit it.
    if (openingScrollWidth_ <= 0 || editor_->GetScrollWidth() != openingScrollWidth_) return;
    const int room = textRoomWidth();
    if (room >= openingScrollWidth_) return;
    openingScrollWidth_ = room;
    editor_->SetScrollWidth(room);
  });

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer();
  saveButton_ = new wxButton(panel, wxID_ANY, wxString::FromUTF8("Save\u2026"), wxDefaultPosition,
                             wxDefaultSize, 0, wxDefaultValidator, "button");
  auto* close = new wxButton(panel, wxID_ANY, "Close", wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "button");
  row->Add(saveButton_, 0, wxRIGHT, FromDIP(12));
  row->Add(close, 0);
  panel->GetSizer()->Add(row, 0, wxEXPAND | wxALL, FromDIP(12));
  saveButton_->Disable();
  saveButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    saveAs();
    editor_->SetFocus();
  });
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(false); });

  functionBar_ = new EditorFunctionBar(panel, this, editor_);
  panel->GetSizer()->Add(functionBar_, 0, wxEXPAND);

  editor_->SetWrapMode(wxSTC_WRAP_NONE);
  editor_->SetMarginType(0, wxSTC_MARGIN_NUMBER);
  editor_->SetMarginWidth(1, 0);
  editor_->SetScrollWidth(1);
  editor_->SetScrollWidthTracking(true);
  editor_->SetCaretStyle(wxSTC_CARETSTYLE_BLOCK);
  // The lexer must pass over every byte before a line to know its colours: a jump to the end
  // of a large file styled all of it at once, over a second on the GUI thread. A jump now
  // styles a slice, paints, and colours the rest of the way in slices between events.
  editor_->SetIdleStyling(wxSTC_IDLESTYLING_TOVISIBLE);
  // Last, so that it finds the map.
  new IdleStyler(panel, editor_, miniMap_.minimap);
  // What benchmarks and tests of the running program wait for: the loaded file on the screen.
  editor_->Bind(wxEVT_STC_PAINTED, [this](wxStyledTextEvent& event) {
    event.Skip();
    if (!paintPending_) return;
    paintPending_ = false;
    logDebug("editor: {} painted, {} bytes", toUtf8(name_), editor_->GetLength());
  });
  editor_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
    // Not passed on when it was Shift+click: the control would offer the selection itself.
    if (!event.ShiftDown() || event.ControlDown() || event.AltDown() || event.MetaDown() ||
        !extendSelectionTo(event.GetPosition()))
      event.Skip();
  });
  // The control's menu selects, copies and cuts as the keys do.
  editor_->Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
    switch (event.GetId()) {
      case kMenuSelectAllCommand:
        selectAll();
        break;
      case kMenuCopyCommand:
        copySelection();
        break;
      case kMenuCutCommand:
        cutSelection();
        break;
      default:
        event.Skip();
        break;
    }
  });
  editor_->Bind(wxEVT_STC_MODIFIED, [this](wxStyledTextEvent& event) {
    event.Skip();
    if (event.GetModificationType() & (wxSTC_MOD_BEFOREINSERT | wxSTC_MOD_BEFOREDELETE))
      keepOfferedSelection();
  });
  editor_->Bind(wxEVT_STC_SAVEPOINTLEFT, &EditorWindow::onSavePoint, this);
  editor_->Bind(wxEVT_STC_SAVEPOINTREACHED, &EditorWindow::onSavePoint, this);

  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    if (!path_.empty()) restyle();
    Refresh(true);
    event.Skip();
  });
}

// What the primary selection offers: the range selected when it was offered. The selection may
// be emptied since (a click, or a middle click, which moves the caret before it pastes) and the
// paste still gives the text last selected, as the control's own offer did. Its bytes are kept
// once the text is about to change or go; a range larger than this is let go then instead, as a
// toolkit's text view lets go a selection that is no more: copying it would hold the window for
// as long as the control's own offer did, and keep megabytes that nothing may ever paste.
constexpr int kKeptSelectionBytes = 4 << 20;

struct EditorWindow::OfferedSelection {
  int from = 0;
  int to = 0;
  std::shared_ptr<const std::string> kept;
};

EditorWindow::~EditorWindow() { keepOfferedSelection(); }

void EditorWindow::keepOfferedSelection() {
  const std::shared_ptr<OfferedSelection> offered = offeredSelection_.lock();
  if (!offered || offered->kept || !editor_) return;
  if (offered->to - offered->from > kKeptSelectionBytes) {
    // Still the program's primary selection while the offer lives.
    offeredSelection_.reset();
    withdrawPrimary();
    return;
  }
  const SharedUtf8Text text = rangeBytes(*editor_, offered->from, offered->to);
  offered->kept = text.text.empty() ? std::make_shared<const std::string>()
                                    : std::static_pointer_cast<const std::string>(text.owner);
}

void EditorWindow::onSavePoint(wxStyledTextEvent& event) {
  event.Skip();
  updateTitle();
}

bool EditorWindow::isModified() const { return editor_ && editor_->GetModify(); }

void EditorWindow::selectAll() {
  // An empty selection at the caret first, which the control offers nothing of: it makes a
  // rectangle or several ranges one stream again, as the control's own select-all does.
  editor_->SetEmptySelection(editor_->GetCurrentPos());
  selectAllQuietly(editor_);
  offerSelectionAsPrimary();
}

bool EditorWindow::extendSelection(int code, bool ctrl) {
  const int move = plainMove(code, ctrl);
  // A rectangle, or several ranges, the control extends itself.
  if (move == 0 || editor_->SelectionIsRectangle() || editor_->GetSelections() != 1) return false;
  const int anchor = editor_->GetAnchor();
  // The caret moved from an empty selection lands where the extending command would put it; the
  // selection then reaches from the anchor to there.
  editor_->SetEmptySelection(editor_->GetCurrentPos());
  editor_->CmdKeyExecute(move);
  selectQuietly(editor_, anchor, editor_->GetCurrentPos());
  offerSelectionAsPrimary();
  return true;
}

bool EditorWindow::extendSelectionTo(const wxPoint& point) {
  if (editor_->SelectionIsRectangle() || editor_->GetSelections() != 1) return false;
  const int anchor = editor_->GetAnchor();
  int caret = editor_->PositionFromPoint(point);
  int margins = 0;
  for (int margin = 0; margin < 5; ++margin) margins += editor_->GetMarginWidth(margin);
  if (point.x < margins) {
    // In the margin, by whole lines: to the start of the clicked one going back, past its end
    // going on.
    const int line = editor_->LineFromPosition(caret);
    caret = caret < anchor                       ? editor_->PositionFromLine(line)
            : line + 1 < editor_->GetLineCount() ? editor_->PositionFromLine(line + 1)
                                                 : editor_->GetLength();
  }
  editor_->SetFocus();
  selectQuietly(editor_, anchor, caret);
  // The column moves up and down keep, as a click sets it.
  editor_->ChooseCaretX();
  editor_->EnsureCaretVisible();
  offerSelectionAsPrimary();
  // The release that follows finds no press of the control's own and changes nothing.
  return true;
}

void EditorWindow::offerSelectionAsPrimary() {
  if (editor_->GetSelectionEmpty()) return;
  auto offered = std::make_shared<OfferedSelection>();
  offered->from = editor_->GetSelectionStart();
  offered->to = editor_->GetSelectionEnd();
  // Let go with the offer, when another selection takes its place.
  offeredSelection_ = offered;
  // Made at each paste from the text as it is then, or from the bytes kept.
  offerUtf8TextAsPrimaryLazily(
      [control = wxWeakRef<wxStyledTextCtrl>(editor_), offered]() -> SharedUtf8Text {
        if (offered->kept) return {offered->kept, *offered->kept};
        return control ? rangeBytes(*control, offered->from, offered->to) : SharedUtf8Text{};
      });
}

void EditorWindow::copySelection() {
  if (editor_->SelectionIsRectangle() || editor_->GetSelections() != 1) {
    editor_->Copy();
    return;
  }
  // The bytes as the document holds them: the control's own copy would also turn every line end
  // into the system's.
  SharedUtf8Text text = selectedBytes(*editor_);
  if (!text.text.empty() && copyUtf8TextToClipboard(std::move(text))) functionBar_->textCopied();
}

void EditorWindow::cutSelection() {
  if (editor_->SelectionIsRectangle() || editor_->GetSelections() != 1) {
    editor_->Cut();
    return;
  }
  if (editor_->GetReadOnly() || editor_->GetSelectionEmpty()) return;
  copySelection();
  editor_->Clear();
}

void EditorWindow::focusContent() {
  if (editor_) editor_->SetFocus();
}

// A file being read into a document of its own, which replaces the shown one only once it
// is complete, so a file that fails to load leaves the text that was there. No view shows that
// document while it fills, so nothing is laid out, collected for undo or reported on the way,
// and a large file fills on a thread of its own while the GUI thread goes on.
// Made and taken on the GUI thread; while worker runs, only the worker touches loader and
// filled; the worker ends by posting finishLoad, which joins it before reading them.
struct EditorWindow::Load {
  Load() = default;
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;
  ~Load() {
    if (worker.joinable()) {
      worker.request_stop();
      worker.join();
    }
    if (loader) loader->Release();
    if (fd >= 0) ::close(fd);
  }

  wxString path;
  wxString name;
  FileIdentity identity;
  std::uint64_t generation = 0;
  ILoader* loader = nullptr;
  // The file, open until the load is over: a text that turns out not to be plain UTF-8 is read
  // again, whole.
  int fd = -1;
  std::uint64_t size = 0;
  std::unique_ptr<char[]> bytes;
  Filled filled;
  std::jthread worker;
};

void EditorWindow::edit(const wxString& path, const wxString& name) {
  // A file still being read gives way to this one.
  const bool dropped = load_ != nullptr;
  if (dropped) {
    load_.reset();
    editor_->SetReadOnly(false);
  }
  int fd = -1;
  std::uint64_t size = 0;
  FileIdentity identity;
  mode_t kind = 0;
  const std::string shown = toUtf8(name);
  wxString refusal;
  switch (openForEdit(path, fd, size, identity, kind)) {
    case OpenResult::CannotOpen:
      refusal = "Cannot open " + name + " for editing.";
      break;
    case OpenResult::NotRegular:
      refusal = message(fmt::format("Cannot open {} for editing: it is {}, not a regular file.",
                                    shown, specialKind(kind)));
      break;
    case OpenResult::KernelFile:
      refusal = message(fmt::format(
          "Cannot open {} for editing: the system makes up its contents each time it is read, "
          "so it holds no text to edit. Use F3 to view it instead.",
          shown));
      break;
    case OpenResult::TooLarge:
      refusal = message(fmt::format(
          "{} is too large to edit (over {} MB). Use F3 to view it instead.", shown, 32));
      break;
    case OpenResult::Ok:
      break;
  }
  if (!refusal.empty()) {
    reportLoad(refusal);
    // The window a dropped load was to show never showed either; its opener has left it.
    if (dropped && !IsShown()) Close(true);
    return;
  }

  auto load = std::make_unique<Load>();
  load->path = path;
  load->name = name;
  load->identity = identity;
  load->generation = ++loadGeneration_;
  load->loader = createLoader(*editor_, static_cast<std::size_t>(size));
  if (!load->loader) {
    ::close(fd);
    reportLoad(lossyMessage(name));
    return;
  }
  load->fd = fd;
  load->size = size;
  const std::uint64_t generation = load->generation;
  if (size <= kInlineLoadBytes) {
    load->bytes = readRoom(size);
    load->filled =
        fillLoader(fd, load->bytes.get(), static_cast<std::size_t>(size), *load->loader, {});
    load_ = std::move(load);
    finishLoad(generation, false);
    return;
  }
  // The shown text, if any, stays until the new one replaces it, but is not edited meanwhile:
  // the user has already said what becomes of its changes.
  if (!path_.empty()) editor_->SetReadOnly(true);
  startWorker(*load, false);
  load_ = std::move(load);
}

void EditorWindow::startWorker(Load& load, bool decode) {
  Load* loading = &load;
  load.worker = std::jthread([this, loading, decode](std::stop_token stop) {
    const auto size = static_cast<std::size_t>(loading->size);
    loading->filled =
        decode ? fillLoader(loading->fd, loading->bytes.get(), size, *loading->loader, stop)
               : streamLoader(loading->fd, size, *loading->loader, stop);
    if (!stop.stop_requested())
      CallAfter([this, generation = loading->generation] { finishLoad(generation, true); });
  });
}

wxString EditorWindow::lossyMessage(const wxString& name) {
  return message(fmt::format(
      "{} holds bytes that cannot be edited as text without changing them (a NUL or an "
      "incomplete character, perhaps).\nIt was not opened, so nothing in it can be lost. Use "
      "F3 to view it instead.",
      toUtf8(name)));
}

void EditorWindow::reportLoad(const wxString& text) {
  logDebug("editor: the file was not opened: {}", toUtf8(text));
  ConfirmDialog::ask(GetParent() ? GetParent() : this, text, {"OK"}, 0, 0);
}

void EditorWindow::finishLoad(std::uint64_t generation, bool closeIfUnshown) {
  if (!load_ || load_->generation != generation || IsBeingDeleted()) return;
  if (load_->worker.joinable()) load_->worker.join();
  if (load_->filled.result == FillResult::NotUtf8) {
    // The stream stopped at something that is not plain UTF-8: the whole file is read and
    // decoded into a document of its own, on the thread again.
    load_->loader->Release();
    load_->loader = createLoader(*editor_, static_cast<std::size_t>(load_->size));
    if (load_->loader) {
      load_->bytes = readRoom(load_->size);
      startWorker(*load_, true);
      return;
    }
    load_->filled.result = FillResult::Lossy;
  }
  const std::unique_ptr<Load> load = std::move(load_);
  const Filled& filled = load->filled;
  if (filled.result != FillResult::Ok) {
    editor_->SetReadOnly(false);
    switch (filled.result) {
      case FillResult::Short:
        reportLoad("Failed to read " + load->name + ".");
        break;
      case FillResult::LongLine:
        reportLoad(message(fmt::format(
            "{} has a line of over {} bytes, longer than the editor can lay out without holding "
            "up the program.\nIt was not opened. Use F3 to view it instead.",
            toUtf8(load->name),
            toUtf8(formatCount(static_cast<std::int64_t>(kMaxEditLineBytes))))));
        break;
      case FillResult::Lossy:
        reportLoad(lossyMessage(load->name));
        break;
      case FillResult::Stopped:
      case FillResult::NotUtf8:
      case FillResult::Ok:
        break;
    }
    // A new window whose file could not be loaded never showed: it goes, not to linger hidden.
    if (closeIfUnshown && !IsShown()) Close(true);
    return;
  }

  // The end-of-line mode belongs to the document; a text without line breaks keeps the mode
  // the control had.
  const int eolMode = editor_->GetEOLMode();
  void* document = load->loader->ConvertToDocument();
  load->loader = nullptr;
  keepOfferedSelection();
  editor_->SetDocPointer(document);
  editor_->ReleaseDocument(document);
  // A new document starts in the single-byte code page; the control keeps UTF-8.
  editor_->SetCodePage(wxSTC_CP_UTF8);
  editor_->SetUndoCollection(true);
  encoding_ = filled.encoding;
  hadBom_ = filled.hadBom;
  loadedIdentity_ = load->identity;
  editor_->SetEOLMode(filled.eolMode >= 0 ? filled.eolMode : eolMode);
  editor_->EmptyUndoBuffer();
  editor_->SetSavePoint();
  editor_->GotoPos(0);
  miniMap_.shareDocument();

  path_ = load->path;
  name_ = load->name;
  restyle();
  updateTitle();
  applyReadingSize(editor_->TextHeight(0), savedClientSize_);
  // The horizontal bar reaches only as far as this file's widest line drawn, not the last
  // file's, which would leave a text of short lines a bar it does not need. It starts at the
  // room the text has, which a line narrower than that leaves as it is: from nothing, the
  // control widened the bar's range after its first paint, which laid the whole window out
  // and painted it all a second time.
  openingScrollWidth_ = textRoomWidth();
  editor_->SetScrollWidth(openingScrollWidth_);
  paintPending_ = debugLoggingEnabled();
  Show();
  Raise();
  CallAfter([this] {
    if (editor_) editor_->SetFocus();
  });
}

bool EditorWindow::encodedText(const wxString& saveName, std::string& bytes, bool& asStored) {
  asStored = encoding_ == TextEncoding::Utf8;
  if (asStored) return true;
  const wxCharBuffer raw = editor_->GetTextRaw();
  const std::string_view utf8(raw.data(), raw.length());
  const wxString text = wxString::FromUTF8(raw.data(), raw.length());
  if (!utf8.empty() && text.empty()) return false;
  wxString firstBad;
  if (encodeText(text, encoding_, hadBom_, bytes, &firstBad)) return true;
  const int answer = ConfirmDialog::ask(
      this,
      message(fmt::format("{} is stored as {}, which cannot represent\nthe current file contents "
                          "(for example the \u201C{}\u201D character).\nSave as UTF-8 instead? "
                          "Does not guarantee a valid file.",
                          toUtf8(saveName), encodingName(encoding_), toUtf8(firstBad))),
      {"Save as UTF-8", "Cancel"}, 1, 1);
  if (answer != 0) return false;
  encoding_ = TextEncoding::Utf8;
  hadBom_ = false;
  bytes.assign(utf8);
  return true;
}

bool EditorWindow::saveTo(const wxString& path, const wxString& saveName) {
  if (path.empty() || !editor_) return false;
  std::string encoded;
  bool asStored = false;
  if (!encodedText(saveName, encoded, asStored)) return false;

  // Another program may have written the file since it was read here; its changes are not
  // overwritten without asking.
  if (path == path_ && loadedIdentity_) {
    const std::optional<FileIdentity> now = identifyFile(path);
    if (now && *now != *loadedIdentity_) {
      const int answer = ConfirmDialog::ask(
          this,
          message(fmt::format("{} was changed on disk after it was opened here.\nOverwrite those "
                              "changes with the text in the editor?",
                              toUtf8(saveName))),
          {"Overwrite", "Cancel"}, 1, 1);
      if (answer != 0) return false;
    }
  }

  // A file with other names cannot be both kept whole through a crash and shared with them:
  // the user chooses, before the text is taken.
  LinkedSave overLinks = LinkedSave::Replace;
  if (const std::uint64_t links = saveTargetLinkCount(path); links > 1) {
    const std::uint64_t others = links - 1;
    const bool one = others == 1;
    const std::string question = fmt::format(
        "{} has {} other {} (hard {}) that {} its contents.\n\nReplace saves it safely as a new "
        "file under this name; the other {} {} the old text.\nWrite in place changes the file "
        "itself, so every name shows the new text, but a crash or power cut during the save "
        "can leave it damaged.",
        toUtf8(saveName), others, one ? "name" : "names", one ? "link" : "links",
        one ? "shares" : "share", one ? "name" : "names", one ? "keeps" : "keep");
    logDebug("editor: {} has {} names; asking how to save it: {}", toUtf8(saveName), links,
             question);
    const int answer = ConfirmDialog::ask(this, message(question),
                                          {"&Replace", "Write in &place", "Cancel"}, 0, 2);
    logDebug("editor: {} has {} names; the answer was {}", toUtf8(saveName), links, answer);
    if (answer != 0 && answer != 1) return false;
    overLinks = answer == 0 ? LinkedSave::Replace : LinkedSave::WriteInPlace;
  }
  const SaveOptions options{[overLinks](const std::string&, std::uint64_t) { return overLinks; }};

  std::string_view bytes = encoded;
  if (asStored) {
    // Taken only now, after any question: the buffer stays put while nothing edits the text.
    const char* text = editor_->GetCharacterPointer();
    bytes = std::string_view(text ? text : "", static_cast<std::size_t>(editor_->GetLength()));
  }
  wxString error;
  if (!saveFileAtomically(path, bytes, error, options)) {
    ConfirmDialog::ask(this,
                       "Could not save " + saveName + wxString::FromUTF8(" \u2014 ") + error +
                           ".\nThe file on disk is unchanged and the full text is still open "
                           "here; fix the cause and press F2 again.",
                       {"OK"}, 0, 0);
    return false;
  }
  logDebug("editor: saved {}", toUtf8(saveName));
  loadedIdentity_ = identifyFile(path);
  editor_->SetSavePoint();
  updateTitle();
  return true;
}

bool EditorWindow::saveAs() {
  const wxString directory = path_.empty() ? wxString() : wxFileName(path_).GetPath();
  wxString chosen;
  {
    SaveAsDialog dialog(editor_, "Save", directory, name_, path_);
    if (dialog.ShowModal() != wxID_OK) return false;
    chosen = dialog.targetPath;
  }
  if (chosen.empty()) return false;
  const wxString chosenName = wxFileName(chosen).GetFullName();
  if (!saveTo(chosen, chosenName)) return false;
  path_ = chosen;
  name_ = chosenName;
  updateTitle();
  return true;
}

bool EditorWindow::queryClose() {
  if (!isModified()) return true;
  const int answer = ConfirmDialog::ask(this, "Save changes to " + name_ + "?",
                                        {"Save", "Discard", "Cancel"}, 0, 2);
  if (answer == 0) return saveTo(path_, name_);
  return answer == 1;
}

void EditorWindow::updateTitle() {
  const bool modified = isModified();
  SetTitle(wxString::FromUTF8("Edit \u2014 ") + name_ + (modified ? " *" : ""));
  if (saveButton_) saveButton_->Enable(modified);
}

void EditorWindow::restyle() {
  if (!editor_) return;
  const SourceLanguage language = languageFor(name_, wxFileName(name_).GetExt().Lower());
  editor_->SetLexer(language.lexer);
  applySyntaxStyles(editor_, language.lexer, FontScope::Viewers);
  if (language.keywords) editor_->SetKeyWords(0, wxString::FromUTF8(language.keywords));

  const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  editor_->SetCaretForeground(text);
  const wxColour selection = blendColour(background, accentColour, 0.55);
  editor_->SetSelBackground(true, selection);
  editor_->SetSelForeground(true, contrastingTextColour(selection));

  const int digits =
      std::max(3, static_cast<int>(std::to_string(std::max(1, editor_->GetLineCount())).size()));
  editor_->SetMarginWidth(
      0, editor_->TextWidth(wxSTC_STYLE_LINENUMBER, wxString('9', digits)) + FromDIP(12));
  miniMap_.syncStyles();
}

int EditorWindow::textRoomWidth() const {
  int margins = editor_->GetMarginLeft() + editor_->GetMarginRight();
  for (int margin = 0; margin < 5; ++margin) margins += editor_->GetMarginWidth(margin);
  // A vertical bar's width is kept to spare: the bar may come with the next layout (a narrow
  // window hides the map), and the bars beside the text hold the horizontal one, once it came,
  // until the lines fit with that much to spare.
  const int spare = std::max(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, editor_), 1);
  return std::max(1, editor_->GetClientSize().x - margins - spare);
}

void EditorWindow::applyFontScale() {
  if (editor_ && !path_.empty()) restyle();
}

void EditorWindow::onSystemColoursChanged() {
  if (!editor_ || path_.empty()) return;
  restyle();
  const std::function<void(wxWindow*)> refreshTree = [&](wxWindow* window) {
    window->Refresh(true);
    for (wxWindow* child : window->GetChildren()) refreshTree(child);
  };
  refreshTree(this);
}

bool EditorWindow::handleKey(wxKeyEvent& event) {
  if (!editor_) return false;
  int code = event.GetKeyCode();
  switch (code) {
    case WXK_NUMPAD_HOME:
      code = WXK_HOME;
      break;
    case WXK_NUMPAD_END:
      code = WXK_END;
      break;
    case WXK_NUMPAD_DELETE:
      code = WXK_DELETE;
      break;
    default:
      break;
  }
  const bool ctrl = event.ControlDown();
  const bool alt = event.AltDown();
  const bool shift = event.ShiftDown();
  const bool none = event.GetModifiers() == wxMOD_NONE && !event.MetaDown();
  const bool onlyCtrl = ctrl && !alt && !shift && !event.MetaDown();
  const bool onlyShift = shift && !ctrl && !alt && !event.MetaDown();

  if (onlyCtrl && (code == 'A' || code == 'a')) {
    selectAll();
    return true;
  }
  if (onlyCtrl && (code == 'C' || code == 'c' || code == WXK_INSERT || code == WXK_NUMPAD_INSERT)) {
    copySelection();
    return true;
  }
  if ((onlyCtrl && (code == 'X' || code == 'x')) || (onlyShift && code == WXK_DELETE)) {
    cutSelection();
    return true;
  }
  if (shift && !alt && !event.MetaDown() && extendSelection(code, ctrl)) return true;

  if ((code == 'S' || code == 's') && ctrl && !shift && !alt) {
    save();
    return true;
  }
  if (code == WXK_F2 && none) {
    saveAs();
    editor_->SetFocus();
    return true;
  }
  if (code == WXK_F5 && !alt && !ctrl && !event.MetaDown()) {
    if (shift)
      cutSelection();
    else
      copySelection();
    return true;
  }
  if ((code == WXK_F4 && none) || ((code == 'R' || code == 'r') && alt && !ctrl && !shift)) {
    openReplace();
    return true;
  }
  if (code == WXK_F6 && none) {
    editor_->Paste();
    return true;
  }
  if (code == WXK_F8 && none) {
    editor_->Clear();
    return true;
  }
  if (code == WXK_TAB && !ctrl && !alt) {
    if (shift)
      editor_->BackTab();
    else
      editor_->Tab();
    return true;
  }
  if ((code == WXK_HOME || code == WXK_END) && ctrl && !alt) {
    if (code == WXK_HOME)
      shift ? editor_->DocumentStartExtend() : editor_->DocumentStart();
    else
      shift ? editor_->DocumentEndExtend() : editor_->DocumentEnd();
    return true;
  }
  return false;
}

}  // namespace tsl
