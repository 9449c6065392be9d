/*
 * Runs the sign-in dialog through a refused and then an accepted password with simulated keys. The
 * dialog hands what was typed to a check function on another thread, and the outcome decides
 * whether it closes or shows the reason and asks again. The check records each attempt, and the
 * script copies what the dialog shows between the two, so the expectations can be tested after it
 * has closed.
 */
#include "ui/sign_in_dialog.h"

#include "support/modal_dialog.h"
#include "support/ui_actions.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tsl {
namespace {

void signInType(const char* text) {
  wxUIActionSimulator sim;
  sim.Text(text);
  test::pumpEvents();
}

TEST(SignInDialogTest, AWrongPasswordIsRefusedWithTheReasonAndAskedAgain) {
  std::mutex lock;
  std::vector<std::string> passwords;
  std::vector<wxString> users;
  // Starts true and is only ever cleared, so one check on the window's thread fails the test even
  // if a later one runs elsewhere.
  std::atomic<bool> offGuiThread{true};
  const std::thread::id guiThread = std::this_thread::get_id();
  SignInDialog dialog(nullptr, "smb://nas/private", "The share wants a user name and password.",
                      [&](const wxString& user, const wxString&, const std::string& password) {
                        if (std::this_thread::get_id() == guiThread) offGuiThread = false;
                        // The check runs on another thread, so the lists it shares with the test
                        // are filled under the lock.
                        std::lock_guard guard(lock);
                        users.push_back(user);
                        passwords.push_back(password);
                        SignInDialog::CheckOutcome outcome;
                        outcome.accepted = password == "s3cret";
                        outcome.refused = !outcome.accepted;
                        if (!outcome.accepted) outcome.message = "Permission denied";
                        return outcome;
                      });
  wxString refusalShown;
  bool passwordClearedAndFocused = false;
  const int answer = test::showModalDriven<SignInDialog>(
      dialog, [&] { return test::fieldHasFocus(dialog, dialog.userField()); },
      [&](SignInDialog& d) {
        signInType("joe");
        // Two tabs lead from the user field to the password field, passing one stop between them.
        test::typeKey(WXK_TAB);
        test::typeKey(WXK_TAB);
        signInType("wrong");
        test::typeKey(WXK_RETURN);
        // The label is tested as well as checking(), so that the progress text is not taken for
        // the refusal.
        test::waitFor(
            [&] { return !d.checking() && d.messageLine()->GetLabel() != "Signing in…"; });
        refusalShown = d.messageLine()->GetLabel();
        // The focus has to be back before more is typed, because simulated keys go to whatever
        // holds it.
        passwordClearedAndFocused = d.passwordField()->GetValue().empty() && test::waitFor([&] {
                                      return test::fieldHasFocus(d, d.passwordField());
                                    });
        // Only the password is typed again; the second "joe" in users shows that the name was
        // kept.
        signInType("s3cret");
        test::typeKey(WXK_RETURN);
      });
  EXPECT_EQ(answer, wxID_OK);
  EXPECT_EQ(refusalShown, "Permission denied");
  EXPECT_TRUE(passwordClearedAndFocused);
  EXPECT_TRUE(offGuiThread);
  EXPECT_EQ(passwords, (std::vector<std::string>{"wrong", "s3cret"}));
  EXPECT_EQ(users, (std::vector<wxString>{"joe", "joe"}));
}

}  // namespace
}  // namespace tsl
