// Signing in to a computer or a share of the network, and opening a share as a folder. The
// password is asked in the program's own dialog and kept in memory for this session only
// (platform/smb_client.h); it is never written, logged or put on a command line.
#pragma once

#include "model/network_host.h"

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <string>

class wxTextCtrl;
class wxStaticText;
class wxButton;

namespace tsl {

// The dialog: user, domain and password, a line for the server's refusal, OK and Cancel. OK
// hands the fields to check (run off the GUI thread); a refusal shows its reason and asks
// again, success closes the dialog with wxID_OK and the credentials remembered.
class SignInDialog : public wxDialog {
 public:
  // check runs on a worker thread and says whether the computer took the credentials.
  struct CheckOutcome {
    bool accepted = false;
    bool refused = false;  // ask again; otherwise the failure ends the dialog
    wxString message;
  };
  using Check = std::function<CheckOutcome(const wxString& user, const wxString& domain,
                                           const std::string& password)>;

  SignInDialog(wxWindow* parent, const wxString& place, const wxString& reason, Check check);
  ~SignInDialog() override;

  wxTextCtrl* userField() const { return user_; }
  wxTextCtrl* domainField() const { return domain_; }
  wxTextCtrl* passwordField() const { return password_; }
  wxStaticText* messageLine() const { return message_; }
  // The failure that ended the dialog (wxID_ABORT), if any.
  const wxString& failure() const { return failure_; }
  bool checking() const { return checking_; }

 private:
  void onOk();
  void finishCheck(const CheckOutcome& outcome, unsigned generation);

  Check check_;
  wxTextCtrl* user_ = nullptr;
  wxTextCtrl* domain_ = nullptr;
  wxTextCtrl* password_ = nullptr;
  wxStaticText* message_ = nullptr;
  wxButton* ok_ = nullptr;
  wxButton* cancel_ = nullptr;
  wxString failure_;
  bool checking_ = false;
  unsigned generation_ = 0;
  std::shared_ptr<bool> alive_;
};

// Asks for credentials for host in the dialog above until the computer accepts them (its
// share list opens) or the user cancels; then calls done once with true when signed in.
// Runs on the GUI thread; the dialog is modal.
void signInToHost(wxWindow* owner, const NetworkHost& host, const std::function<void(bool)>& done);

// The same for one share (its root folder opens with the credentials).
void signInToShare(wxWindow* owner, const NetworkShare& share,
                   const std::function<void(bool)>& done);

// Opens a share like a folder: mounts smb://host/share through GVfs (asking for credentials
// in the dialog above when the share wants them, using the ones remembered first) and calls
// done on the GUI thread with its local path and an empty error, or an empty path and GVfs's
// message. Never blocks the GUI thread; gives up after the network time-out.
void openShare(wxWindow* owner, const NetworkShare& share,
               const std::function<void(const wxString& path, const wxString& error)>& done);

}  // namespace tsl
