/*
 * Checks the computers and shares in a panel's drive list against a fake network that the cases
 * steer. The fixture hands DriveListPlace a set of callbacks that forward to one shared
 * FakeNetwork, before the base SetUp runs. Discovery and share listing run off the GUI thread and
 * block inside the fake until a case announces a computer, ends the discovery or releases the
 * listing; sign-in and opening a share answer from plain fields instead. A case usually shows the
 * computers, enters one and waits for the model's share state to change. Teardown has to release
 * both blocking calls before the panel goes.
 */
#include "panel/panel.h"

#include "panel/drive_list_place.h"

#include "core/history_list.h"
#include "core/preferences.h"
#include "model/drive_list_model.h"
#include "views/drive_list_view.h"
#include "views/file_list_view.h"

#include "support/gui_test.h"
#include "support/panel_frame.h"
#include "support/panel_wait.h"
#include "support/ui_actions.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace tsl {
namespace {

using test::waitFor;

// A network that answers when the test says so: computers announced on cue, shares per
// computer, a sign-in that succeeds or not, shares that "mount" at a local folder.
class FakeNetwork {
 public:
  // Queued until a scan collects it, so a computer may be announced before the scan has begun to
  // listen.
  void announce(NetworkHost host) {
    std::lock_guard lock(mutex_);
    announced_.push_back(std::move(host));
    changed_.notify_all();
  }
  // Stays in force: a later scan hands over what is queued and returns at once, until
  // restartDiscovery.
  void endDiscovery() {
    std::lock_guard lock(mutex_);
    discoveryOver_ = true;
    changed_.notify_all();
  }
  // The next scan listens until endDiscovery again.
  void restartDiscovery() {
    std::lock_guard lock(mutex_);
    discoveryOver_ = false;
  }
  void releaseListing() {
    std::lock_guard lock(mutex_);
    listingHeld_ = false;
    changed_.notify_all();
  }
  // Holds only listings that have not yet passed the wait in list(). Nobody needs waking, since
  // this can only make a wait longer.
  void holdListing() {
    std::lock_guard lock(mutex_);
    listingHeld_ = true;
  }
  // Locked because list() raises the count on another thread. A held listing is already counted,
  // so a case can tell that one has arrived and is stuck.
  int listings() {
    std::lock_guard lock(mutex_);
    return listings_;
  }

  void discover(const std::function<void(const NetworkHost&)>& found, const CancelToken& token) {
    std::unique_lock lock(mutex_);
    for (;;) {
      // The token is tested between computers, so a cancelled scan leaves the rest in the queue
      // for the next one.
      while (!announced_.empty() && !token.cancelled()) {
        // Copied and popped while the lock is still held, because announce() may change the queue
        // during the callback.
        NetworkHost host = announced_.front();
        announced_.pop_front();
        // The callback runs unlocked; otherwise the GUI thread could not announce or end anything
        // until it returned.
        lock.unlock();
        found(host);
        lock.lock();
      }
      // Tested only after the queue is drained, so computers announced before endDiscovery are
      // still delivered.
      if (discoveryOver_ || token.cancelled()) return;
      // Cancelling the token does not signal changed_, so the wait wakes every 10 ms to look at
      // it.
      changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
  }

  ShareListing list(const NetworkHost& host, std::vector<NetworkShare>& shares, wxString& message) {
    std::unique_lock lock(mutex_);
    ++listings_;
    // No token reaches this call, so a listing the panel has given up stays here until
    // releaseListing and then answers late.
    changed_.wait(lock, [&] { return !listingHeld_; });
    const std::string server = host.serverPath.ToStdString();
    if (server == "smb://locked" && !signedIn) return ShareListing::NeedsSignIn;
    if (server == "smb://gone") {
      message = "";
      return ShareListing::Failed;
    }
    if (server == "smb://refusing") {
      message = "Connection refused";
      return ShareListing::Failed;
    }
    for (const char* name : {"data", "public"})
      shares.push_back({name, host.serverPath + "/" + name});
    return ShareListing::Listed;
  }

  // What the GUI thread sets between calls.
  bool signInAnswer = false;
  bool signedIn = false;
  int signIns = 0;
  wxString shareFolder;
  wxString shareError;
  // Set: the system's answer to a share mount is kept to be given later.
  bool holdShareAnswer = false;
  // Stays set after being called, so a case can give more than one late answer through it.
  std::function<void(const wxString&, const wxString&)> heldShareAnswer;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<NetworkHost> announced_;
  bool discoveryOver_ = false;
  bool listingHeld_ = false;
  int listings_ = 0;
};

// Answers every modal dialog at once and keeps the text it showed.
class ShareMessageRecorder : public wxModalDialogHook {
 public:
  // The hook works for as long as the object lives, so its scope decides which dialogs are
  // answered.
  ShareMessageRecorder() { Register(); }
  ~ShareMessageRecorder() override { Unregister(); }
  std::vector<wxString> messages;

 protected:
  // Any result other than wxID_NONE keeps wxWidgets from showing the dialog and becomes what
  // ShowModal returns, so no case blocks on a message box.
  int Enter(wxDialog* dialog) override {
    messages.push_back(test::labelText(dialog));
    return wxID_OK;
  }
  void Exit(wxDialog*) override {}
};

class PanelNetworkTest : public test::PanelFrameTest {
 protected:
  void SetUp() override {
    HistoryList::get(HistoryKind::Directories).assign({});
    networkWas_ = showNetworkInDriveList;
    showNetworkInDriveList = true;
    // The callbacks hold the fake through this shared pointer, so it outlives the fixture if one
    // of them is still in use.
    auto net = net_;
    DriveListPlace::NetworkServices services;
    // No computer is known beforehand, so each one a case sees by scanning was announced by that
    // case.
    services.knownHosts = [](const std::vector<wxString>&) { return std::vector<NetworkHost>{}; };
    services.discoverHosts = [net](const auto& found, const CancelToken& token) {
      net->discover(found, token);
    };
    services.listShares = [net](const NetworkHost& host, std::vector<NetworkShare>& shares,
                                wxString& message) { return net->list(host, shares, message); };
    services.signIn = [net](wxWindow*, const NetworkHost&, const std::function<void(bool)>& done) {
      ++net->signIns;
      // Stored before done() is called, because the answer may start a new listing that reads it.
      net->signedIn = net->signInAnswer;
      done(net->signInAnswer);
    };
    services.openShare = [net](wxWindow*, const NetworkShare&,
                               const std::function<void(const wxString&, const wxString&)>& done) {
      if (net->holdShareAnswer) {
        // Keeps the callback without calling it: to the panel the mount is still under way.
        net->heldShareAnswer = done;
        return;
      }
      done(net->shareFolder, net->shareError);
    };
    // Has to come before the base SetUp, so that the panel finds the fake and not the real
    // network.
    DriveListPlace::setNetworkServices(std::move(services));
    PanelFrameTest::SetUp();
    panel->setDormant(false);
    ASSERT_TRUE(test::settled(*panel));
  }

  void TearDown() override {
    // A held listing cannot be cancelled and would wait for ever, so both waits are ended before
    // the panel is torn down.
    net_->endDiscovery();
    net_->releaseListing();
    PanelFrameTest::TearDown();
    // Takes the fake out again once the panel is done with it, so later cases do not meet it.
    DriveListPlace::setNetworkServices({});
    showNetworkInDriveList = networkWas_;
  }

  DriveListModel* drives() const { return panel->drives().model(); }
  int cursor() const { return panel->listingView()->cursorIndex(); }
  // Needs a drive list on screen and the cursor on a row: a cursor of -1 would turn into a huge
  // index. The key names the row's content, so it survives rows being inserted above.
  wxString cursorKey() const { return drives()->rowKey(static_cast<size_t>(cursor())); }

  // Shows the drive list with the computers announced and the discovery over.
  void showComputers(std::initializer_list<const char*> names) {
    panel->drives().show();
    ASSERT_NE(drives(), nullptr);
    for (const char* name : names) net_->announce({name, wxString("smb://") + name});
    net_->endDiscovery();
    ASSERT_TRUE(waitFor([&] { return drives() && !drives()->scanningNetwork; }));
    // The names have to differ, since a computer announced twice is listed once.
    ASSERT_EQ(drives()->computerCount(), names.size());
  }

  // Enter on the computer row of server, with real keys.
  void enterComputer(const wxString& server) {
    const int row = drives()->findRow(server);
    ASSERT_GE(row, 0) << server;
    focusPanel();
    panel->listingView()->setCursorIndex(row);
    press(WXK_RETURN);
    // The panel turns to the computer's share list with the key press itself; the shares come
    // later and are awaited by the caller.
    ASSERT_TRUE(drives() && drives()->hostMode());
  }

  std::shared_ptr<FakeNetwork> net_ = std::make_shared<FakeNetwork>();
  bool networkWas_ = true;
};

TEST_F(PanelNetworkTest, ComputersArriveWhileTheScanRunsAndTheCursorStaysOnItsDrive) {
  panel->drives().show();
  ASSERT_NE(drives(), nullptr);
  // Nothing has been announced yet, so these rows are drives alone and the first computer will
  // take this index.
  const size_t driveCount = drives()->rowCount();
  ASSERT_TRUE(drives()->scanningNetwork);
  EXPECT_TRUE(panel->chrome().statusText().Contains("looking for computers"))
      << panel->chrome().statusText();
  // The last drive borders on the rows to come: with three drives the cursor is on row 2 and the
  // computers take rows 3 and 4.
  const int driveRow = static_cast<int>(driveCount) - 1;
  panel->listingView()->setCursorIndex(driveRow);
  const wxString key = cursorKey();

  // Announced against the alphabet, so that name order cannot be mistaken for order of arrival.
  net_->announce({"zeta", "smb://zeta"});
  net_->announce({"alpha", "smb://alpha"});
  ASSERT_TRUE(waitFor([&] { return drives()->computerCount() == 2; }));
  EXPECT_EQ(cursorKey(), key);
  // Computers follow the drives in name order.
  EXPECT_EQ(drives()->rowKey(driveCount), "smb://alpha");
  EXPECT_EQ(drives()->rowKey(driveCount + 1), "smb://zeta");

  // The same computer again, however it is spelled, is listed once.
  net_->announce({"ALPHA", "smb://alpha"});
  net_->endDiscovery();
  // The fake ends a scan only after emptying its queue, so the repeated computer has been handed
  // over by now and the count below means something.
  ASSERT_TRUE(waitFor([&] { return !drives()->scanningNetwork; }));
  EXPECT_EQ(drives()->computerCount(), 2u);
  EXPECT_FALSE(panel->chrome().statusText().Contains("looking")) << panel->chrome().statusText();
  EXPECT_TRUE(panel->chrome().statusText().Contains("2 computers")) << panel->chrome().statusText();
}

TEST_F(PanelNetworkTest, HostileAnnouncementsNeverBecomeAddressesAndNamesAreShownSafely) {
  panel->drives().show();
  const wxString longName(wxUniChar('n'), 10000);
  const NetworkHost hostile[] = {
      {"slash", "smb://a/b"},       {"dots", "smb://.."},
      {"at", "smb://user@host"},    {"colon", "smb://host:445"},
      {"control", "smb://bad\x01"}, {"back", "smb://a\\b"},
      {"empty", "smb://"},          {"plain", "nas"},
  };
  for (const NetworkHost& host : hostile) net_->announce(host);
  // This address and the next are good and only the names are unfit, so the computers must be kept
  // under another name.
  net_->announce({"bell\x07name", "smb://fine"});
  net_->announce({longName, "smb://long"});
  net_->endDiscovery();
  ASSERT_TRUE(waitFor([&] { return !drives()->scanningNetwork; }));
  // Ten were announced: the eight above are dropped and the last two stay.
  ASSERT_EQ(drives()->computerCount(), 2u);
  for (const NetworkHost& host : drives()->hosts()) {
    SCOPED_TRACE(host.serverPath);
    // A name that cannot be shown as it came is replaced by the checked host name.
    EXPECT_TRUE(host.name == "fine" || host.name == "long") << host.name.Left(20);
  }
}

TEST_F(PanelNetworkTest, EnterListsTheSharesAndBackShowsTheComputersAtOnceOnTheOneLeft) {
  showComputers({"alpha", "nas"});
  enterComputer("smb://nas");
  EXPECT_EQ(panel->chrome().headerText(), "smb://nas");
  ASSERT_TRUE(waitFor([&] { return drives()->shareState() == DriveListModel::kSharesListed; }));
  EXPECT_EQ(drives()->shareCount(), 2u);
  EXPECT_EQ(drives()->rowKey(0), "smb://nas/data");
  EXPECT_EQ(panel->chrome().statusText(), "2 shares");
  // A share list is no place of the history.
  EXPECT_EQ(HistoryList::get(HistoryKind::Directories).current(), "Drives");
  EXPECT_EQ(panel->history().location(), "");

  panel->goToParent();  // what Backspace does
  ASSERT_NE(drives(), nullptr);
  EXPECT_FALSE(drives()->hostMode());
  // Checked without waiting: the fake's queue is empty by now, so the new scan cannot bring these
  // two and they must have been kept from the earlier list.
  EXPECT_EQ(drives()->computerCount(), 2u);
  EXPECT_EQ(cursorKey(), "smb://nas");
  // A new drive list searches the network again.
  EXPECT_TRUE(drives()->networkScanStarted);
}

TEST_F(PanelNetworkTest, AProtectedComputerAsksToSignInAndListsOnceSignedIn) {
  showComputers({"locked"});
  net_->signInAnswer = false;
  enterComputer("smb://locked");
  ASSERT_TRUE(waitFor([&] { return drives()->shareState() == DriveListModel::kSharesFailed; }));
  // A refused sign-in ends the listing; the panel must not go on asking.
  EXPECT_EQ(net_->signIns, 1);
  EXPECT_EQ(drives()->shareMessage(), "Not signed in, so its shares cannot be listed.");
  EXPECT_EQ(panel->chrome().statusText(), "Not signed in, so its shares cannot be listed.");

  net_->signInAnswer = true;
  panel->refresh();
  ASSERT_TRUE(waitFor([&] { return drives()->shareState() == DriveListModel::kSharesListed; }));
  // One refused and one accepted. The listing that follows the accepted one must not ask a third
  // time.
  EXPECT_EQ(net_->signIns, 2);
  EXPECT_EQ(drives()->shareCount(), 2u);

  // Refreshing a share list lists it again with the cursor on the same share.
  panel->listingView()->setCursorIndex(1);
  panel->refresh();
  ASSERT_TRUE(waitFor([&] { return drives()->shareState() == DriveListModel::kSharesListed; }));
  EXPECT_EQ(cursorKey(), "smb://locked/public");
}

TEST_F(PanelNetworkTest, AFailedListingSaysWhy) {
  struct Case {
    const char* server;
    const char* shown;
  };
  const Case cases[] = {
      {"gone", "The computer did not answer."},
      {"refusing", "Connection refused"},
  };
  // Both are announced in one go, so the second round relies on the computers still being listed
  // after goToParent.
  showComputers({"gone", "refusing"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    enterComputer(wxString("smb://") + c.server);
    ASSERT_TRUE(waitFor([&] { return drives()->shareState() == DriveListModel::kSharesFailed; }));
    EXPECT_EQ(drives()->shareMessage(), c.shown);
    EXPECT_EQ(drives()->shareCount(), 0u);
    panel->goToParent();
  }
}

TEST_F(PanelNetworkTest, EnterOnAShareOpensItsFolderOrSaysWhyNot) {
  tmp.writeFile("share/report.txt", "x");
  showComputers({"nas"});
  enterComputer("smb://nas");
  ASSERT_TRUE(waitFor([&] { return drives()->shareState() == DriveListModel::kSharesListed; }));

  {
    net_->shareError = "The server refused the connection.";
    // Lives only in this block, so the successful attempt below runs without a hook.
    ShareMessageRecorder recorder;
    panel->listingView()->setCursorIndex(0);
    press(WXK_RETURN);
    // The fake answers within the call, so the message has been recorded by the time the key press
    // returns.
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_TRUE(recorder.messages[0].Contains("Could not open data")) << recorder.messages[0];
    EXPECT_TRUE(recorder.messages[0].Contains("The server refused the connection."));
    // The panel is still on the share list with the cursor on "data", so the next Enter tries the
    // same share again.
    EXPECT_TRUE(drives() && drives()->hostMode());
  }

  net_->shareError.clear();
  net_->shareFolder = dir("share");
  press(WXK_RETURN);
  ASSERT_EQ(panel->sourceKind(), SourceKind::Local);
  EXPECT_EQ(panel->modelPath(), dir("share"));
  EXPECT_GE(panel->rowOfName("report.txt"), 0);
  EXPECT_NE(dynamic_cast<FileListView*>(panel->listingView()), nullptr);
}

TEST_F(PanelNetworkTest, AMountAnsweringAfterThePanelLeftTheShareListChangesNothing) {
  tmp.writeFile("share/report.txt", "x");
  tmp.writeFile("elsewhere/kept.txt", "x");
  showComputers({"nas"});
  enterComputer("smb://nas");
  ASSERT_TRUE(waitFor([&] { return drives()->shareState() == DriveListModel::kSharesListed; }));
  net_->holdShareAnswer = true;
  panel->listingView()->setCursorIndex(0);
  press(WXK_RETURN);
  // Shows that the request was made and is still open before the panel moves away.
  ASSERT_TRUE(net_->heldShareAnswer);

  ASSERT_TRUE(panel->navigateTo(dir("elsewhere")));
  ASSERT_TRUE(waitFor([&] { return panel->modelPath() == dir("elsewhere"); }));
  // In place before the answers, so that a wrongly shown dialog is recorded and does not block the
  // case.
  ShareMessageRecorder recorder;
  // Both outcomes are tried: a folder could move the panel to it, an error could open a message
  // box. Neither may happen now.
  net_->heldShareAnswer(dir("share"), wxString());
  net_->heldShareAnswer(wxString(), "The server refused the connection.");
  EXPECT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->modelPath(), dir("elsewhere"));
  EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(PanelNetworkTest, TheParentRowOfAMountedShareListsItsComputersShares) {
  const std::string mounted = "gvfs/smb-share:server=nas,share=public";
  tmp.makeDir(mounted + "/inner");
  ASSERT_TRUE(test::showDirectory(*panel, dir(mounted)));
  focusPanel();
  press(WXK_HOME);
  ASSERT_EQ(panel->model()->entry(0).name, "..");
  press(WXK_RETURN);
  ASSERT_TRUE(drives() && drives()->hostMode());
  EXPECT_EQ(drives()->host().serverPath, "smb://nas");
  ASSERT_TRUE(waitFor([&] { return drives()->shareState() == DriveListModel::kSharesListed; }));
  EXPECT_EQ(cursorKey(), "smb://nas/public");
  EXPECT_EQ(panel->lastLocalDirectory(), dir(mounted));

  // A folder that only looks like one is an ordinary folder.
  const std::string lookalike = "gvfs/smb-share:server=..,share=c";
  tmp.makeDir(lookalike);
  ASSERT_TRUE(test::showDirectory(*panel, dir(lookalike)));
  panel->goToParent();
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->modelPath(), dir("gvfs"));
}

TEST_F(PanelNetworkTest, EscStopsASlowListingOrScanAndALateAnswerChangesNothing) {
  showComputers({"nas"});
  net_->holdListing();
  enterComputer("smb://nas");
  // The fake counts a listing before holding it, so from here on the request is known to be stuck
  // in list().
  ASSERT_TRUE(waitFor([&] { return net_->listings() == 1; }));
  EXPECT_EQ(drives()->shareState(), DriveListModel::kSharesAsking);
  EXPECT_TRUE(panel->cancelLoading());  // what Esc does
  EXPECT_EQ(drives()->shareState(), DriveListModel::kSharesFailed);
  EXPECT_EQ(drives()->shareMessage(), "The listing was stopped.");
  net_->releaseListing();
  // Stopping changes only what is shown; the call itself ends after its release. Once it has,
  // pumping the events gives its two shares the chance to turn up wrongly.
  ASSERT_TRUE(waitFor([&] { return !panel->drives().isListingShares(); }));
  test::pumpEvents();
  EXPECT_EQ(drives()->shareCount(), 0u);

  // A listing that answers after the panel went back to the computers is thrown away.
  panel->refresh();
  net_->holdListing();
  panel->refresh();
  // One listing from entering the computer and two from the refreshes: the third has arrived and
  // is held.
  ASSERT_TRUE(waitFor([&] { return net_->listings() == 3; }));
  // showComputers ended the discovery for good. Without this the scan of the new drive list would
  // finish at once and leave Esc nothing to stop.
  net_->restartDiscovery();
  panel->goToParent();
  net_->releaseListing();
  ASSERT_TRUE(waitFor([&] { return !panel->drives().isListingShares(); }));
  test::pumpEvents();
  ASSERT_FALSE(drives()->hostMode());

  // The network scan of the new drive list never ends on its own here: Esc ends it.
  ASSERT_TRUE(drives()->scanningNetwork);
  EXPECT_TRUE(panel->cancelLoading());
  EXPECT_FALSE(drives()->scanningNetwork);
  // With the listing gone and the scan stopped nothing is left to cancel, so the call reports
  // false.
  EXPECT_FALSE(panel->cancelLoading());
}

TEST_F(PanelNetworkTest, TheNetworkPreferenceAddsOrTakesAwayTheComputersAtOnce) {
  showNetworkInDriveList = false;
  panel->drives().show();
  EXPECT_FALSE(drives()->networkScanStarted);
  EXPECT_FALSE(panel->drives().isScanningNetwork());

  showNetworkInDriveList = true;
  // There is no second show() here: the list already on screen has to start the scan.
  panel->applyPreferences();
  EXPECT_TRUE(drives()->networkScanStarted);
  net_->announce({"nas", "smb://nas"});
  ASSERT_TRUE(waitFor([&] { return drives()->computerCount() == 1; }));

  showNetworkInDriveList = false;
  // The discovery was never ended, so the preference goes off during a running scan, and the
  // computer already found has to go too.
  panel->applyPreferences();
  ASSERT_NE(drives(), nullptr);
  EXPECT_EQ(drives()->computerCount(), 0u);
  EXPECT_FALSE(drives()->networkScanStarted);
  // Only the computers are taken away; the panel stays on the drive list.
  EXPECT_EQ(panel->history().location(), "Drives");
}

}  // namespace
}  // namespace tsl
