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
#include <string>
#include <string_view>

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

// Reads the whole file; anything but Ok has a message ready: it cannot be opened, is no
// regular file, is made up by the kernel, is too large or comes short.
enum class ReadResult { Ok, CannotOpen, NotRegular, KernelFile, TooLarge, Short };

// What a file that is not a regular file is, for the message that refuses it.
std::string specialKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a special file";
}

ReadResult readWhole(const wxString& path, std::string& bytes, FileIdentity& identity,
                     mode_t& kind) {
  const std::string name = toFileName(longPathString(path));
  // Looked at before it is opened: opening a device can act on it, and reading a FIFO or a
  // device would hold the whole program until a writer comes or forever.
  struct stat probed {};
  if (::stat(name.c_str(), &probed) != 0) return ReadResult::CannotOpen;
  kind = probed.st_mode;
  if (!S_ISREG(probed.st_mode)) return ReadResult::NotRegular;
  // Not blocking, so that a FIFO put in the file's place since the look cannot hang it either.
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return ReadResult::CannotOpen;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return ReadResult::CannotOpen;
  }
  kind = st.st_mode;
  if (!S_ISREG(st.st_mode) || st.st_dev != probed.st_dev || st.st_ino != probed.st_ino) {
    ::close(fd);
    return S_ISREG(st.st_mode) ? ReadResult::CannotOpen : ReadResult::NotRegular;
  }
  // Its size is no length to read it by, and nothing written back would be kept as a text.
  if (onKernelFileSystem(fd)) {
    ::close(fd);
    return ReadResult::KernelFile;
  }
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
              static_cast<std::uint64_t>(st.st_size),
              static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  if (static_cast<std::uint64_t>(st.st_size) > EditorWindow::kMaxEditBytes) {
    ::close(fd);
    return ReadResult::TooLarge;
  }
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done == bytes.size() ? ReadResult::Ok : ReadResult::Short;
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
// the user never touched.
// bytes may be taken over.
bool decodeLossless(std::string& bytes, std::string& utf8, TextEncoding& encoding, bool& hadBom) {
  std::string probe;
  if (!decodeIfUtf16(bytes, probe) && isValidUtf8(bytes)) {
    // The common case needs no conversion at all: the control keeps UTF-8.
    utf8 = std::move(bytes);
    encoding = TextEncoding::Utf8;
    hadBom = false;
    return true;
  }
  const DecodedText decoded = decodeText(bytes);
  std::string again;
  if (!encodeText(decoded.text, decoded.encoding, decoded.hadBom, again) || again != bytes)
    return false;
  utf8 = toUtf8(decoded.text);
  encoding = decoded.encoding;
  hadBom = decoded.hadBom;
  return true;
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

void EditorWindow::edit(const wxString& path, const wxString& name) {
  if (!loadFile(path, name)) return;
  path_ = path;
  name_ = name;
  restyle();
  updateTitle();
  applyInitialSize(editor_->TextHeight(0), savedClientSize_);
  Show();
  Raise();
  CallAfter([this] {
    if (editor_) editor_->SetFocus();
  });
}

void EditorWindow::reportLoad(const wxString& text) {
  logDebug("editor: the file was not opened: {}", toUtf8(text));
  ConfirmDialog::ask(GetParent() ? GetParent() : this, text, {"OK"}, 0, 0);
}

bool EditorWindow::loadFile(const wxString& path, const wxString& name) {
  std::string bytes;
  FileIdentity identity;
  mode_t kind = 0;
  const std::string shown = toUtf8(name);
  switch (readWhole(path, bytes, identity, kind)) {
    case ReadResult::CannotOpen:
      reportLoad("Cannot open " + name + " for editing.");
      return false;
    case ReadResult::NotRegular:
      reportLoad(message(fmt::format("Cannot open {} for editing: it is {}, not a regular file.",
                                     shown, specialKind(kind))));
      return false;
    case ReadResult::KernelFile:
      reportLoad(message(fmt::format(
          "Cannot open {} for editing: the system makes up its contents each time it is read, "
          "so it holds no text to edit. Use F3 to view it instead.",
          shown)));
      return false;
    case ReadResult::TooLarge:
      reportLoad(message(fmt::format(
          "{} is too large to edit (over {} MB). Use F3 to view it instead.", shown, 32)));
      return false;
    case ReadResult::Short:
      reportLoad("Failed to read " + name + ".");
      return false;
    case ReadResult::Ok:
      break;
  }

  std::string utf8;
  TextEncoding encoding = TextEncoding::Utf8;
  bool bom = false;
  const auto refuse = [&] {
    reportLoad(message(fmt::format(
        "{} holds bytes that cannot be edited as text without changing them (a NUL or an "
        "incomplete character, perhaps).\nIt was not opened, so nothing in it can be lost. Use "
        "F3 to view it instead.",
        shown)));
    return false;
  };
  if (!decodeLossless(bytes, utf8, encoding, bom)) return refuse();
  if (longestLine(utf8) > kMaxEditLineBytes) {
    reportLoad(message(fmt::format(
        "{} has a line of over {} bytes, longer than the editor can lay out without holding up "
        "the program.\nIt was not opened. Use F3 to view it instead.",
        shown, toUtf8(formatCount(static_cast<std::int64_t>(kMaxEditLineBytes))))));
    return false;
  }

  // The text goes into a document of its own, which replaces the shown one only once it is
  // complete, so a file that fails to load leaves the text that was there. No view shows that
  // document while it fills, so nothing is laid out, collected for undo or reported on the way.
  ILoader* loader = createLoader(*editor_, utf8.size());
  if (!loader) return refuse();
  // The explicit length keeps everything after a NUL byte.
  if (!utf8.empty() && loader->AddData(utf8.data(), static_cast<int>(utf8.size())) != 0) {
    loader->Release();
    return refuse();
  }

  // The end-of-line mode belongs to the document; a text without line breaks keeps the mode
  // the control had.
  const int eolMode = editor_->GetEOLMode();
  void* document = loader->ConvertToDocument();
  editor_->SetDocPointer(document);
  editor_->ReleaseDocument(document);
  // A new document starts in the single-byte code page; the control keeps UTF-8.
  editor_->SetCodePage(wxSTC_CP_UTF8);
  editor_->SetUndoCollection(true);
  encoding_ = encoding;
  hadBom_ = bom;
  loadedIdentity_ = identity;

  const std::size_t firstBreak = utf8.find_first_of("\r\n");
  if (firstBreak != std::string::npos) {
    if (utf8[firstBreak] == '\n')
      editor_->SetEOLMode(wxSTC_EOL_LF);
    else if (firstBreak + 1 < utf8.size() && utf8[firstBreak + 1] == '\n')
      editor_->SetEOLMode(wxSTC_EOL_CRLF);
    else
      editor_->SetEOLMode(wxSTC_EOL_CR);
  } else {
    editor_->SetEOLMode(eolMode);
  }
  editor_->EmptyUndoBuffer();
  editor_->SetSavePoint();
  editor_->GotoPos(0);
  miniMap_.shareDocument();
  return true;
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
