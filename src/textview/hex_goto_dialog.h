// Asks for a byte offset in decimal or, after "0x", in hexadecimal. Modal; OK after a valid
// offset was accepted. GUI thread only.
#pragma once

#include <wx/dialog.h>

#include <cstdint>

class wxKeyEvent;

namespace tsl {

class HistoryField;

class HexGotoDialog : public wxDialog {
 public:
  explicit HexGotoDialog(wxWindow* parent);
  // The accepted offset; an offset beyond the signed 64-bit range reads as the largest value,
  // which the view takes as past the end.
  std::int64_t offset() const { return offset_; }

  HistoryField* offsetField() const { return field_; }

 private:
  void onCharHook(wxKeyEvent& event);
  void accept();

  std::int64_t offset_ = 0;
  HistoryField* field_ = nullptr;
};

}  // namespace tsl
