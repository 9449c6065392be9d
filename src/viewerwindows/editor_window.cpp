#include "viewerwindows/editor_window.h"

#include "core/format.h"
#include "core/format_size.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/kernel_files.h"
#include "platform/safe_save.h"
#include "textview/styled_text.h"
#include "ui/colours.h"
#include "ui/confirm_dialog.h"
#include "ui/save_as_dialog.h"
#include "viewerwindows/editor_function_bar.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// The bytes of the longest line, its break not counted.
std::size_t longestLine(std::string_view text) {
  std::size_t longest = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  return longest;
}

ILoader* createLoader(wxStyledTextCtrl& control, std::size_t bytes) {
  return static_cast<ILoader*>(control.CreateLoader(static_cast<int>(bytes)));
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

enum class FillResult { Ok, Stopped, Short, Lossy, LongLine };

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

// Reads size bytes of fd into bytes, checks them and puts their text into the loader's
// document. Touches nothing but its arguments, so that it can run on any thread.
Filled fillLoader(int fd, char* bytes, std::size_t size, ILoader& loader,
                  const std::stop_token& stop) {
  Filled filled;
  std::size_t done = 0;
  while (done < size) {
    if (stop.stop_requested()) return filled;
    const ssize_t n = ::read(fd, bytes + done, std::min(size - done, kFillStep));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done < size) {
    filled.result = FillResult::Short;
    return filled;
  }

  std::string_view text(bytes, size);
  std::string storage;
  if (!decodeLossless(text, storage, filled.encoding, filled.hadBom)) {
    filled.result = FillResult::Lossy;
    return filled;
  }
  if (longestLine(text) > EditorWindow::kMaxEditLineBytes) {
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

  const std::size_t firstBreak = text.find_first_of("\r\n");
  if (firstBreak != std::string_view::npos) {
    if (text[firstBreak] == '\n')
      filled.eolMode = wxSTC_EOL_LF;
    else if (firstBreak + 1 < text.size() && text[firstBreak + 1] == '\n')
      filled.eolMode = wxSTC_EOL_CRLF;
    else
      filled.eolMode = wxSTC_EOL_CR;
  }
  filled.result = FillResult::Ok;
  return filled;
}

// Files up to this size are read at once, in a few milliseconds: the window shows with its
// text without a turn of the event loop in between.
constexpr std::uint64_t kInlineLoadBytes = std::uint64_t{1} << 20;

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
  panel->GetSizer()->Add(miniMap_.create(panel, editor_, accentColour), 1, wxEXPAND);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    miniMap_.fitWidth(ToDIP(GetClientSize()).GetWidth());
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
  editor_->Bind(wxEVT_STC_SAVEPOINTLEFT, &EditorWindow::onSavePoint, this);
  editor_->Bind(wxEVT_STC_SAVEPOINTREACHED, &EditorWindow::onSavePoint, this);

  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    if (!path_.empty()) restyle();
    Refresh(true);
    event.Skip();
  });
}

EditorWindow::~EditorWindow() = default;

void EditorWindow::onSavePoint(wxStyledTextEvent& event) {
  event.Skip();
  updateTitle();
}

bool EditorWindow::isModified() const { return editor_ && editor_->GetModify(); }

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
  }

  wxString path;
  wxString name;
  FileIdentity identity;
  std::uint64_t generation = 0;
  ILoader* loader = nullptr;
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
  // One byte of room to spare: the document moves its whole text to a larger buffer when a
  // piece would fill the room exactly, which the last piece of the file otherwise does.
  load->loader = createLoader(*editor_, static_cast<std::size_t>(size) + 1);
  if (!load->loader) {
    ::close(fd);
    reportLoad(lossyMessage(name));
    return;
  }
  load->bytes = readRoom(size);
  const std::uint64_t generation = load->generation;
  if (size <= kInlineLoadBytes) {
    load->filled =
        fillLoader(fd, load->bytes.get(), static_cast<std::size_t>(size), *load->loader, {});
    ::close(fd);
    load_ = std::move(load);
    finishLoad(generation, false);
    return;
  }
  // The shown text, if any, stays until the new one replaces it, but is not edited meanwhile:
  // the user has already said what becomes of its changes.
  if (!path_.empty()) editor_->SetReadOnly(true);
  Load* loading = load.get();
  load->worker = std::jthread([this, loading, fd, size, generation](std::stop_token stop) {
    loading->filled = fillLoader(fd, loading->bytes.get(), static_cast<std::size_t>(size),
                                 *loading->loader, stop);
    ::close(fd);
    if (!stop.stop_requested()) CallAfter([this, generation] { finishLoad(generation, true); });
  });
  load_ = std::move(load);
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
  const std::unique_ptr<Load> load = std::move(load_);
  if (load->worker.joinable()) load->worker.join();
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
  applyInitialSize(editor_->TextHeight(0), savedClientSize_);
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
    logDebug("editor: {} has {} names; asking how to save it", toUtf8(saveName), links);
    const int answer = ConfirmDialog::ask(
        this,
        message(fmt::format(
            "{} has {} other {} (hard {}) that share its contents.\n\nReplace saves it safely "
            "as a new file under this name; the other {} keep the old text.\nWrite in place "
            "changes the file itself, so every name shows the new text, but a crash or power "
            "cut during the save can leave it damaged.",
            toUtf8(saveName), others, others == 1 ? "name" : "names",
            others == 1 ? "link" : "links", others == 1 ? "name" : "names")),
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
      editor_->Cut();
    else
      editor_->Copy();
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
