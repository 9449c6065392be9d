// The free-space text of a panel's status row. The volume is asked on a worker, since a
// network volume can take seconds to answer; while a new directory's answer is awaited the
// old text stays a moment, then goes, so a slow volume never shows another one's figure.
// GUI thread only; the panel that owns it outlives its jobs' deliveries.
#pragma once

#include "panel/panel_job_slot.h"

#include <wx/string.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>

class wxEvtHandler;
class wxStaticText;

namespace tsl {

class FreeSpaceJob;

class PanelFreeSpace {
 public:
  // owner: where the answers are delivered. currentPath: the directory whose free space the
  // panel shows now, empty for none; asked again when an answer arrives.
  PanelFreeSpace(wxEvtHandler* owner, std::function<wxString()> currentPath);
  ~PanelFreeSpace();
  PanelFreeSpace(const PanelFreeSpace&) = delete;
  PanelFreeSpace& operator=(const PanelFreeSpace&) = delete;

  // The label the text goes into; nothing is asked for without one.
  void setLabel(wxStaticText* label) { label_ = label; }
  wxString text() const;
  // Notes the directory shown now; true when it differs from the one noted before, so every
  // panel's free space wants refreshing.
  bool noteShownPath(const wxString& path);
  // Asks for the shown directory's free space (again).
  void update();

 private:
  class ClearTimer final : public wxTimer {
   public:
    explicit ClearTimer(PanelFreeSpace& owner) : owner_(owner) {}
    void Notify() override { owner_.show(wxString(), wxString()); }

   private:
    PanelFreeSpace& owner_;
  };

  void arrived(const wxString& path, bool ok, std::int64_t bytes);
  void show(const wxString& text, const wxString& path);

  std::function<wxString()> currentPath_;
  wxStaticText* label_ = nullptr;
  PanelJobSlot<FreeSpaceJob> slot_;
  ClearTimer clearTimer_;
  // The path last noted, the one whose figure the label shows, and the one being asked.
  wxString requestedPath_;
  wxString shownPath_;
  wxString inFlightPath_;
  bool inFlight_ = false;
  bool queryAgain_ = false;
};

}  // namespace tsl
