// Asks which permission bits to set, clear or leave on the marked entries, and whether to go
// into directories. Each bit is one three-state box: checked sets it, unchecked clears it,
// half-checked leaves each entry's own bit alone. The dialog touches no file; the command reads
// the masks back after OK.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <cstdint>

class wxCheckBox;
class wxCommandEvent;
class wxKeyEvent;
class wxStaticText;

namespace tsl {

class AttributesDialog : public wxDialog {
 public:
  // The bits the dialog offers, in the order of its boxes: read, write and execute for the
  // owner, the group and others, then set-user-id, set-group-id and sticky.
  static constexpr int kBitCount = 12;
  static const std::array<std::uint32_t, kBitCount>& bitMasks();

  // attributes: the first entry's permission bits (0 when unknown); mixed: the bits whose value
  // differs among the entries; count only picks the wording of the hint; recursive starts the
  // recursion box ticked when some entry is a directory.
  AttributesDialog(wxWindow* parent, const wxColour& colour, int count, std::uint32_t attributes,
                   std::uint32_t mixed, bool hasDirectories, bool recursive);
  ~AttributesDialog() override;

  // Whether applying the boxes can change anything (see the .cpp for the rules).
  bool hasChanges() const;
  // The recursion box is enabled and ticked.
  bool isRecursive() const;

  // Recomputed on every box change and on OK: bits whose boxes are checked, and bits whose
  // boxes are unchecked; half-checked boxes are in neither.
  std::uint32_t setBits = 0;
  std::uint32_t clearBits = 0;

  // What is on screen, for the tests.
  wxCheckBox* bitBox(int index) const { return boxes_[index]; }
  wxCheckBox* recursionBox() const { return recursionBox_; }
  wxStaticText* resultLabel() const { return resultText_; }
  wxStaticText* hintLabel() const { return hintText_; }

 private:
  void updateResult();
  void applyRecursiveChoice();
  void restoreStartState(int index);
  void onOk(wxCommandEvent& event);
  void handleKey(wxKeyEvent& event);
  void onCharHook(wxKeyEvent& event);

  std::uint32_t attributes_ = 0;
  std::uint32_t mixed_ = 0;
  std::array<wxCheckBox*, kBitCount> boxes_{};
  std::array<bool, kBitCount> touched_{};
  wxCheckBox* recursionBox_ = nullptr;
  wxStaticText* resultText_ = nullptr;
  wxStaticText* hintText_ = nullptr;
};

}  // namespace tsl
