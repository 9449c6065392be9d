/*
 * Asks for a user name, domain and password, tries them against a computer or a share, and mounts
 * shares as folders. The two sign-in functions each run a modal dialog around a check that does
 * the network call; OK sends the fields to that check on a worker thread, and the outcome comes
 * back to the GUI thread to close the dialog or ask again. Accepted credentials do not travel
 * through the dialog's result: the check stores them under the server's name, and the mount
 * callback of openShare reads them back from there.
 */
#include "ui/sign_in_dialog.h"

#include "core/text.h"
#include "platform/network_mount.h"
#include "platform/network_names.h"
#include "platform/smb_client.h"
#include "ui/dialog_metrics.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <thread>

namespace tsl {

namespace {

// Opening a share waits this long for GVfs (typing a password does not count).
constexpr std::chrono::milliseconds kShareMountTimeout{30000};

SmbCredentials signInCredentials(const wxString& user, const wxString& domain,
                                 const std::string& password) {
  return SmbCredentials(toUtf8(user), toUtf8(domain), password);
}

// Sorts a network result into accepted, refused (worth asking again) or, with neither flag set, a
// failure that ends the dialog. A failure without text gets a fixed sentence: ok and needsSignIn
// both false with an empty error gives "The computer did not answer.", which finishCheck then
// keeps as the failure.
SignInDialog::CheckOutcome signInOutcome(const NetResult& result) {
  SignInDialog::CheckOutcome outcome;
  outcome.accepted = result.ok;
  outcome.refused = result.needsSignIn;
  outcome.message = fromUtf8(result.error);
  if (!outcome.accepted && outcome.message.empty())
    outcome.message = "The computer did not answer.";
  return outcome;
}

}  // namespace

SignInDialog::SignInDialog(wxWindow* parent, const wxString& place, const wxString& reason,
                           Check check)
    : wxDialog(parent, wxID_ANY, "Sign In", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      check_(std::move(check)),
      alive_(std::make_shared<bool>(true)) {
  wxFont font = GetFont();
  font.SetPointSize(dialogPointSize());
  SetFont(font);
  const int gap = dialogLength(12, this);

  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* title = new wxStaticText(this, wxID_ANY, wxString());
  // Set with SetLabelText because an ampersand in the place would otherwise be read as a mnemonic
  // mark and vanish from the title; the reason below is set the same way.
  title->SetLabelText("Sign in to " + place);
  column->Add(title, 0, wxALL, gap);

  auto* grid = new wxFlexGridSizer(2, gap / 2, gap);
  grid->AddGrowableCol(1, 1);
  auto addField = [&](const wxString& label, long style) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* field = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition,
                                 wxSize(dialogLength(280, this), -1), style);
    grid->Add(field, 1, wxEXPAND);
    return field;
  };
  // Without wxTE_PROCESS_ENTER a field would not send the wxEVT_TEXT_ENTER that is bound to onOk
  // below.
  user_ = addField("&User name:", wxTE_PROCESS_ENTER);
  domain_ = addField("&Domain:", wxTE_PROCESS_ENTER);
  password_ = addField("&Password:", wxTE_PASSWORD | wxTE_PROCESS_ENTER);
  column->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);

  message_ = new wxStaticText(this, wxID_ANY, wxString());
  message_->SetLabelText(reason);
  message_->SetForegroundColour(wxColour(0xC0, 0x20, 0x20));
  column->Add(message_, 0, wxEXPAND | wxALL, gap);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer(1);
  ok_ = new wxButton(this, wxID_OK, "OK");
  cancel_ = new wxButton(this, wxID_CANCEL, "Cancel");
  row->Add(ok_, 0, wxLEFT, gap);
  row->Add(cancel_, 0, wxLEFT, gap);
  column->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
  SetSizerAndFit(column);
  Centre(wxBOTH);

  ok_->SetDefault();
  ok_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onOk(); });
  for (wxTextCtrl* field : {user_, domain_, password_})
    field->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { onOk(); });
  user_->SetFocus();
}

// Clearing the flag tells an answer still queued for the GUI thread that the dialog is going away.
// The child controls still exist here, as the base class destroys them later, so the password
// field can be emptied first.
SignInDialog::~SignInDialog() {
  *alive_ = false;
  if (password_) password_->ChangeValue(wxString());
}

// Reached from the button and from Enter in a field, so a second trigger during a check is
// ignored. The control values are read here because the worker must not touch the window.
void SignInDialog::onOk() {
  if (checking_) return;
  const wxString user = user_->GetValue();
  const wxString domain = domain_->GetValue();
  std::string password = toUtf8(password_->GetValue());
  checking_ = true;
  // The number goes along with the check and comes back with its outcome, so that finishCheck can
  // tell the current check from an older one.
  const unsigned generation = ++generation_;
  for (wxWindow* control : {static_cast<wxWindow*>(user_), static_cast<wxWindow*>(domain_),
                            static_cast<wxWindow*>(password_), static_cast<wxWindow*>(ok_)})
    control->Disable();
  // With the fields disabled the keyboard needs a place: Esc and Enter still cancel.
  cancel_->SetFocus();
  // The line may still be red from the opening reason or the last refusal; progress is shown in
  // the normal text colour.
  message_->SetForegroundColour(GetForegroundColour());
  message_->SetLabelText("Signing in…");
  Layout();
  // The computer may take its whole time-out to answer: the window stays responsive and
  // Cancel still closes it, whose answer is then dropped.
  std::weak_ptr<bool> alive = alive_;
  // The thread gets its own copies of the check and the fields, so it can outlive the dialog; it
  // merely passes the this pointer on and does not use it.
  std::thread([this, alive, check = check_, user, domain, password = std::move(password),
               generation]() mutable {
    // The lambda is mutable so that its copy of the password can be overwritten once the check
    // returns; explicit_bzero is used because a plain memset before destruction may be optimised
    // away.
    CheckOutcome outcome = check(user, domain, password);
    ::explicit_bzero(password.data(), password.size());
    wxTheApp->CallAfter([this, alive, outcome = std::move(outcome), generation] {
      // The lock fails once the dialog is destroyed, and the flag covers a destruction in
      // progress. Testing and using the dialog in one GUI event leaves no gap in which it could
      // disappear.
      if (auto live = alive.lock(); live && *live) finishCheck(outcome, generation);
    });
  }).detach();
}

// Success ends with wxID_OK, a failure that new credentials cannot cure ends with wxID_ABORT and
// its text in failure_, and a refusal opens the fields again.
void SignInDialog::finishCheck(const CheckOutcome& outcome, unsigned generation) {
  if (generation != generation_) return;
  checking_ = false;
  if (outcome.accepted) {
    EndModal(wxID_OK);
    return;
  }
  if (!outcome.refused) {
    failure_ = outcome.message;
    EndModal(wxID_ABORT);
    return;
  }
  for (wxWindow* control : {static_cast<wxWindow*>(user_), static_cast<wxWindow*>(domain_),
                            static_cast<wxWindow*>(password_), static_cast<wxWindow*>(ok_)})
    control->Enable();
  message_->SetForegroundColour(wxColour(0xC0, 0x20, 0x20));
  message_->SetLabelText(outcome.message);
  // The user name and domain stay for the next try and only the password is typed again.
  // ChangeValue sends no text event.
  password_->ChangeValue(wxString());
  password_->SetFocus();
  Layout();
  // The refusal may need more room than the text before it, so the window is fitted again.
  Fit();
}

// done is called before this function returns, on every path. The credentials count as good when
// the computer's share list can be read with them; the names themselves are not used.
void signInToHost(wxWindow* owner, const NetworkHost& host, const std::function<void(bool)>& done) {
  std::string server;
  std::string ignored;
  if (!splitSmbPath(toUtf8(host.serverPath), server, ignored)) {
    done(false);
    return;
  }
  SignInDialog dialog(
      owner ? wxGetTopLevelParent(owner) : nullptr, host.serverPath,
      "The computer wants a user name and password.",
      [server](const wxString& user, const wxString& domain, const std::string& password) {
        const SmbCredentials credentials = signInCredentials(user, domain, password);
        std::vector<std::string> names;
        const NetResult result = listSmbShares(server, credentials, names);
        // Stored under the server alone, not the share, and before the dialog closes, so whoever
        // is told of success can already look them up.
        if (result.ok) rememberSmbCredentials(server, credentials);
        return signInOutcome(result);
      });
  // Cancelling and a failed check (wxID_ABORT) both count as not signed in.
  done(dialog.ShowModal() == wxID_OK);
}

// Works as signInToHost does, but needs a path that names a share and tries the credentials on
// that share instead of the share list.
void signInToShare(wxWindow* owner, const NetworkShare& share,
                   const std::function<void(bool)>& done) {
  std::string server;
  std::string name;
  if (!splitSmbPath(toUtf8(share.path), server, name) || name.empty()) {
    done(false);
    return;
  }
  SignInDialog dialog(
      owner ? wxGetTopLevelParent(owner) : nullptr, share.path,
      "The share wants a user name and password.",
      [server, name](const wxString& user, const wxString& domain, const std::string& password) {
        const SmbCredentials credentials = signInCredentials(user, domain, password);
        const NetResult result = checkSmbShare(server, name, credentials);
        if (result.ok) rememberSmbCredentials(server, credentials);
        return signInOutcome(result);
      });
  done(dialog.ShowModal() == wxID_OK);
}

void openShare(wxWindow* owner, const NetworkShare& share,
               const std::function<void(const wxString& path, const wxString& error)>& done) {
  std::string server;
  std::string name;
  if (!splitSmbPath(toUtf8(share.path), server, name) || name.empty()) {
    done(wxString(), "The share's name is not acceptable.");
    return;
  }
  // The mount may ask long after this call returns. The weak reference turns null if the owner is
  // destroyed meanwhile, and the dialog then opens without a parent.
  wxWindowRef ownerRef(owner);
  // Attempt 0 is answered from the remembered credentials or as a guest, without a dialog. If GVfs
  // asks again, say with attempt 1, the remembered ones are not tried again by themselves: the
  // user is asked, and nullopt is returned when no sign-in results.
  auto asker = [ownerRef, share,
                server](const MountPasswordRequest& request) -> std::optional<SmbCredentials> {
    SmbCredentials credentials;
    // GVfs asks first whatever it may need; what the user gave in this session answers it,
    // or a guest login where the share allows one.
    if (request.attempt == 0) {
      if (rememberedSmbCredentials(server, credentials)) return credentials;
      if (request.anonymousAllowed) return SmbCredentials();
    }
    bool signedIn = false;
    // Capturing a local by reference works because signInToShare is modal and calls back before it
    // returns.
    signInToShare(ownerRef.get(), share, [&signedIn](bool ok) { signedIn = ok; });
    if (signedIn && rememberedSmbCredentials(server, credentials)) return credentials;
    return std::nullopt;
  };
  mountSmbShare(server, name, asker, kShareMountTimeout,
                [done](const NetResult& result, const std::string& localPath) {
                  if (result.ok) {
                    done(fromFileName(localPath), wxString());
                  } else if (result.cancelled) {
                    done(wxString(), "Not signed in, so the share cannot be opened.");
                  } else {
                    done(wxString(), fromUtf8(result.error));
                  }
                });
}

}  // namespace tsl
