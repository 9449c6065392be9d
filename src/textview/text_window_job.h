// One window of a large text built into a styled-text document on a thread of its own, so
// that showing 8 MiB of a huge file never holds up the window, and the small tools around it:
// a built document whose freeing never runs on the GUI thread, and the set of a view's
// current and retired window jobs.
//
// Documents are built through the editing engine's loader: the control creates a loader for
// a byte count on the GUI thread, any thread may feed it, and converting it gives a document
// that a control takes by its document pointer. The loader holds one reference to that
// document; dropping it frees a document no control shows any more.
#pragma once

#include "core/codec.h"
#include "core/job_control.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxWindow;
class wxStyledTextCtrl;

namespace tsl {

// The engine's loader as the toolkit's control hands it out (an opaque pointer there). The
// layout is the engine's: do not reorder.
class DocumentLoader {
 public:
  virtual int Release() = 0;
  // 0 when the bytes were taken.
  virtual int AddData(const char* data, int length) = 0;
  virtual void* ConvertToDocument() = 0;

 protected:
  ~DocumentLoader() = default;
};

// Null when the control refuses (a byte count it cannot hold).
DocumentLoader* createDocumentLoader(wxStyledTextCtrl* control, std::int64_t bytes);

// Drops the loader's reference on the program's one releasing thread, so that freeing a
// large document never costs the GUI thread. Null does nothing.
void releaseDocumentLoaderInBackground(DocumentLoader* loader);
// Frees everything queued so far and ends the releasing thread; later releases run on the
// caller's thread. Runs by itself when the toolkit cleans up, before it shuts down.
void stopDocumentReleaser();

// The length of the longest line of bytes, line feeds not counted, where the first line already
// had runBefore bytes before these.
std::int64_t longestLineIn(const char* bytes, std::int64_t length, std::int64_t runBefore);

// A run of NUL bytes this long or longer is a hole in the file, not text.
inline constexpr std::int64_t kShownHoleRun = 64;
// Whether a NUL byte that is not part of a hole starts within the first `within` of count
// bytes; a run reaching past `within` is measured on in the bytes after it.
bool hasNulOutsideHoles(const char* bytes, std::int64_t count, std::int64_t within);
// Turns the NUL bytes of a hole into line feeds, in bytes about to be shown, except the first
// kShownHoleRun - 1 of each run, which stay and show as one row of NUL marks; nulsBefore is the
// length of the NUL run that ended the bytes before these (updated for the next call). The
// editing control lays a line out whole at every paint, and a hole of megabytes drawn as one
// line of NUL marks took it minutes; a NUL mark costs it as much as a word, so a hole shows
// its marks once and the rest as empty rows. One byte for one byte keeps every offset.
void showHolesAsLineBreaks(char* bytes, std::int64_t length, std::int64_t& nulsBefore);

// Where the positions of a window's text, as the control holds it decoded to UTF-8, lie among
// the window's bytes in the file. Copied with the window's document; immutable.
class WindowOffsets {
 public:
  WindowOffsets() = default;
  explicit WindowOffsets(std::vector<std::uint32_t> offsets) : offsets_(std::move(offsets)) {}
  // The byte, counted from the window's start, that a position of the text comes from.
  std::int64_t byteAt(std::int64_t position) const;
  // The first position of the text that comes from byte or a later one.
  std::int64_t positionOf(std::int64_t byte) const;

 private:
  // Empty when the text is the window's bytes one for one.
  std::vector<std::uint32_t> offsets_;
};

// A window's bytes as the control shows them: UTF-8 text is kept byte for byte (the NUL bytes
// of a hole turned into line feeds, nulsBefore as showHolesAsLineBreaks takes it), anything else
// decoded. atTextStart when the bytes start the file, whose byte order mark is then skipped.
void decodeWindowText(std::string& bytes, TextEncoding encoding, bool atTextStart,
                      std::int64_t& nulsBefore, std::string& text, WindowOffsets& offsets);

// A document built by a loader, moved by value and never copied. Letting it go while it still
// holds its loader releases it in the background.
class LoadedDocument {
 public:
  LoadedDocument() = default;
  LoadedDocument(DocumentLoader* loader, void* document) : loader_(loader), document_(document) {}
  ~LoadedDocument() { releaseInBackground(); }
  LoadedDocument(LoadedDocument&& other) noexcept;
  LoadedDocument& operator=(LoadedDocument&& other) noexcept;
  LoadedDocument(const LoadedDocument&) = delete;
  LoadedDocument& operator=(const LoadedDocument&) = delete;

  void releaseInBackground();
  bool empty() const { return loader_ == nullptr; }
  void* document() const { return document_; }

 private:
  DocumentLoader* loader_ = nullptr;
  void* document_ = nullptr;
};

class TextWindowJob {
 public:
  static constexpr std::int64_t kChunk = 1048576;

  struct Request {
    // Keeps the bytes at data alive while the job reads them.
    std::shared_ptr<const void> source;
    const char* data = nullptr;
    std::int64_t start = 0;
    std::int64_t end = 0;
    // Owned: released by the job unless it becomes the result's document.
    DocumentLoader* loader = nullptr;
    // How the bytes are read, as streamEncoding decided from the text's start.
    TextEncoding encoding = TextEncoding::Utf8;
  };

  struct Result {
    std::int64_t start = 0;
    std::int64_t end = 0;
    // The bytes could not be read (the file shrank) or the loader refused them.
    bool failed = false;
    // Bytes of the longest line of the decoded window, line feeds not counted.
    std::int64_t longestLine = 0;
    LoadedDocument document;
    WindowOffsets offsets;
  };

  using Deliver = std::function<void(std::shared_ptr<Result>)>;

  // Throws std::system_error when no thread can be made.
  static std::unique_ptr<TextWindowJob> start(wxWindow* owner, Request request, Deliver deliver);
  // Gives the job up and waits for its thread.
  ~TextWindowJob();
  TextWindowJob(const TextWindowJob&) = delete;
  TextWindowJob& operator=(const TextWindowJob&) = delete;

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }
  bool finished() const { return thread_.control()->finished.load(); }

 private:
  TextWindowJob(wxWindow* owner, Request request, Deliver deliver);
  void run();

  wxWindow* owner_;
  Request request_;
  Deliver deliver_;
  // Last: joined before the request goes.
  JobThread thread_;
};

// A view's current window job and those it gave up that may still be reading.
class TextWindowJobs {
 public:
  TextWindowJobs() = default;
  ~TextWindowJobs() { cancelAll(); }
  TextWindowJobs(const TextWindowJobs&) = delete;
  TextWindowJobs& operator=(const TextWindowJobs&) = delete;

  TextWindowJob* current() const { return current_.get(); }
  void setCurrent(std::unique_ptr<TextWindowJob> job);
  // Forgets the retired jobs that have ended, then gives the current one up without waiting.
  void retireCurrent();
  // Gives every job up and waits for all of them.
  void cancelAll();
  std::size_t retiredCount() const { return retired_.size(); }

 private:
  std::unique_ptr<TextWindowJob> current_;
  std::vector<std::unique_ptr<TextWindowJob>> retired_;
};

}  // namespace tsl
