// An immutable text that copies share instead of duplicating. Listings repeat a handful of
// permission, owner and group texts over thousands of entries: holding each once and
// counting its users spares every entry its own allocations, and copying or moving an
// entry becomes a pointer copy.
//
// The count is atomic, so copies may live on different threads. The shared string itself is
// never changed, but the toolkit's string fills a conversion cache inside a const object
// when it is turned into narrow bytes in place (mb_str, utf8_str, ToStdString, ToUTF8, a
// char pointer from c_str()). Threads sharing one text would race on that cache: convert a
// copy (`wxString(text)`) or read the wide characters (wc_str) instead.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <cstddef>
#include <iosfwd>
#include <utility>

namespace tsl {

class SharedText {
 public:
  SharedText() noexcept = default;
  // Implicit, so a record's text field takes any text the way a toolkit string would.
  SharedText(const wxString& text);
  SharedText(const char* text);
  SharedText(const wchar_t* text);
  SharedText(const SharedText& other) noexcept : block_(other.block_) { retain(); }
  SharedText(SharedText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedText& operator=(const SharedText& other) noexcept {
    SharedText(other).swap(*this);
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    SharedText(std::move(other)).swap(*this);
    return *this;
  }
  ~SharedText() { release(); }

  const wxString& str() const noexcept { return block_ ? block_->text : emptyText(); }
  operator const wxString&() const noexcept { return str(); }
  bool empty() const noexcept { return block_ == nullptr; }
  size_t length() const noexcept { return block_ ? block_->text.length() : 0; }
  void swap(SharedText& other) noexcept { std::swap(block_, other.block_); }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.block_ == b.block_ || a.str() == b.str();
  }
  friend bool operator==(const SharedText& a, const wxString& b) { return a.str() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
  friend bool operator==(const SharedText& a, const wchar_t* b) { return a.str() == b; }
  friend bool operator<(const SharedText& a, const SharedText& b) {
    return a.block_ != b.block_ && a.str() < b.str();
  }
  friend bool operator<(const SharedText& a, const wxString& b) { return a.str() < b; }
  friend bool operator<(const wxString& a, const SharedText& b) { return a < b.str(); }

 private:
  struct Block {
    explicit Block(const wxString& value) : text(value) {}
    std::atomic<std::size_t> users{1};
    const wxString text;
  };

  // Empty texts share no block; each thread reads its own empty string, so even a cache
  // fill on it stays within one thread.
  static const wxString& emptyText() noexcept;

  void retain() const noexcept {
    if (block_) block_->users.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (block_ && block_->users.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
  }

  Block* block_ = nullptr;
};

inline void swap(SharedText& a, SharedText& b) noexcept { a.swap(b); }

std::ostream& operator<<(std::ostream& out, const SharedText& text);

}  // namespace tsl
