/*
 * Mounts an SMB share asynchronously through GIO, and unmounts one while iterating the main
 * context itself. mountSmbShare puts its state in a heap ShareMount whose pointer goes to the
 * timer, the password handler and the completion callback; shareMountFinished takes ownership and
 * frees it. On success the caller's done moves on to awaitLocalFolder, which polls until the
 * share's folder exists. The unmount has its own record, freed by whichever of waiter and callback
 * is last to need it. Callbacks run on the main context's thread, so the records have no locks.
 */
#include "platform/network_mount.h"

#include "platform/network_names.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <utility>

namespace tsl {

namespace {

// Lives from mountSmbShare until shareMountFinished. timer is nonzero only while its source
// exists, and the destructor removes that source so it cannot fire on a freed record.
struct ShareMount {
  GFile* file = nullptr;
  GMountOperation* operation = nullptr;
  GCancellable* cancellable = nullptr;
  guint timer = 0;
  std::chrono::milliseconds timeout{0};
  bool timedOut = false;
  int attempt = 0;
  MountPasswordAsker ask;
  std::function<void(const NetResult&, const std::string&)> done;

  ~ShareMount() {
    if (timer) g_source_remove(timer);
    if (operation) g_object_unref(operation);
    if (cancellable) g_object_unref(cancellable);
    if (file) g_object_unref(file);
  }
};

// Does not report anything itself: cancelling makes GIO complete the mount with an error, and
// shareMountFinished reads timedOut to name the cause. timer is cleared because returning
// G_SOURCE_REMOVE destroys the source, and its id must not be removed again.
gboolean shareMountTimedOut(gpointer data) {
  auto* mount = static_cast<ShareMount*>(data);
  mount->timer = 0;
  mount->timedOut = true;
  g_cancellable_cancel(mount->cancellable);
  return G_SOURCE_REMOVE;
}

// Starts the full timeout afresh and replaces a running timer. With a timeout of 10 s, a password
// typed for a minute still leaves the computer 10 s to answer.
void shareMountArmTimer(ShareMount* mount) {
  if (mount->timer) g_source_remove(mount->timer);
  mount->timer =
      g_timeout_add(static_cast<guint>(mount->timeout.count()), shareMountTimedOut, mount);
}

void shareMountAskPassword(GMountOperation* operation, const char* message, const char* user,
                           const char* domain, GAskPasswordFlags flags, gpointer data) {
  auto* mount = static_cast<ShareMount*>(data);
  MountPasswordRequest request;
  request.message = message ? message : "";
  request.defaultUser = user ? user : "";
  request.defaultDomain = domain ? domain : "";
  request.anonymousAllowed = (flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED) != 0;
  request.attempt = mount->attempt++;
  // The time the user spends typing does not count against the computer.
  if (mount->timer) {
    g_source_remove(mount->timer);
    mount->timer = 0;
  }
  std::optional<SmbCredentials> answer;
  if (mount->ask) answer = mount->ask(request);
  // An empty asker counts as giving up. The timer runs again even after the abort, because the
  // mount ends only when GIO calls shareMountFinished.
  if (!answer) {
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
    shareMountArmTimer(mount);
    return;
  }
  g_mount_operation_set_password_save(operation, G_PASSWORD_SAVE_NEVER);
  // An empty user name means anonymous only where the request allows it; otherwise it is sent as
  // typed.
  if (answer->user.empty() && request.anonymousAllowed) {
    g_mount_operation_set_anonymous(operation, TRUE);
  } else {
    // The same operation object serves repeated questions, so the flag of an earlier anonymous try
    // has to be taken back.
    g_mount_operation_set_anonymous(operation, FALSE);
    g_mount_operation_set_username(operation, answer->user.c_str());
    if (!answer->domain.empty()) g_mount_operation_set_domain(operation, answer->domain.c_str());
    g_mount_operation_set_password(operation, answer->password.c_str());
  }
  g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
  // GMountOperation keeps its own copy until it goes; ours goes with answer.
  shareMountArmTimer(mount);
}

// Questions such as "trust this host?" are not answered blindly: the mount stops.
void shareMountAskQuestion(GMountOperation* operation, const char*, const char**, gpointer) {
  g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
}

// GVfs reports a mount before its FUSE helper has learnt of it, so for a moment the share's
// local folder does not exist and a listing of it fails. The caller is answered once the folder
// is there, or with a failure when it never comes.
struct LocalFolderWait {
  std::string path;
  std::function<void(const NetResult&, const std::string&)> done;
  // In microseconds of the monotonic clock, as g_get_monotonic_time counts.
  gint64 deadline = 0;
};

gboolean localFolderCheck(gpointer data) {
  auto* wait = static_cast<LocalFolderWait*>(data);
  const bool there = g_file_test(wait->path.c_str(), G_FILE_TEST_IS_DIR);
  // The folder is tested before the clock, so one that appears by the last tick still counts as
  // success.
  if (!there && g_get_monotonic_time() < wait->deadline) return G_SOURCE_CONTINUE;
  std::unique_ptr<LocalFolderWait> finished(wait);
  if (there)
    finished->done(netSuccess(), finished->path);
  else
    finished->done(netFailure("the share is mounted but its local folder did not appear"), {});
  return G_SOURCE_REMOVE;
}

// done may run before this returns, when the folder is already there. Otherwise the folder is
// checked every 20 ms for up to 5 s, about 250 times.
void awaitLocalFolder(std::string path,
                      std::function<void(const NetResult&, const std::string&)> done) {
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    done(netSuccess(), path);
    return;
  }
  auto* wait = new LocalFolderWait{std::move(path), std::move(done),
                                   g_get_monotonic_time() + 5 * G_TIME_SPAN_SECOND};
  g_timeout_add(20, localFolderCheck, wait);
}

void shareMountFinished(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ShareMount> mount(static_cast<ShareMount*>(data));
  if (mount->timer) {
    g_source_remove(mount->timer);
    mount->timer = 0;
  }
  GError* error = nullptr;
  const bool mounted = g_file_mount_enclosing_volume_finish(mount->file, result, &error);
  // A share that is already mounted serves as well as a new one, so that error goes on to the path
  // lookup.
  if (!mounted && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED)) {
    NetResult failure;
    // Tested first, since the error of a timed-out mount speaks only of a cancelled operation.
    if (mount->timedOut) {
      failure = netFailure("the computer did not answer in time");
      failure.timedOut = true;
    } else {
      failure = netFailure(error && error->message ? error->message : "cannot mount the share");
      failure.needsSignIn =
          error && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_PERMISSION_DENIED;
      // GIO's code for a failure the user has already dealt with, such as a declined password
      // question, so it is marked as cancelled.
      if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED))
        failure.cancelled = true;
    }
    if (error) g_error_free(error);
    mount->done(failure, {});
    return;
  }
  if (error) g_error_free(error);
  char* path = g_file_get_path(mount->file);
  if (!path) {
    mount->done(netFailure("the share is mounted but has no local folder (GVfs's FUSE helper "
                           "is not running)"),
                {});
    return;
  }
  std::string local(path);
  g_free(path);
  // The wait takes over path and done; the ShareMount is freed on return while the polling may go
  // on.
  awaitLocalFolder(std::move(local), std::move(mount->done));
}

struct ShareUnmount {
  bool finished = false;
  bool abandoned = false;  // the caller stopped waiting: the callback frees the record
  NetResult result;
};

void shareUnmountFinished(GObject* object, GAsyncResult* result, gpointer data) {
  auto* state = static_cast<ShareUnmount*>(data);
  GError* error = nullptr;
  if (g_mount_unmount_with_operation_finish(G_MOUNT(object), result, &error)) {
    state->result = netSuccess();
  } else {
    state->result = netFailure(error && error->message ? error->message : "cannot unmount");
    if (error) g_error_free(error);
  }
  // Set after result, which the waiting loop reads once it sees finished. An abandoned record has
  // no other owner left.
  state->finished = true;
  if (state->abandoned) delete state;
}

}  // namespace

void mountSmbShare(const std::string& host, const std::string& share, const MountPasswordAsker& ask,
                   std::chrono::milliseconds timeout,
                   std::function<void(const NetResult&, const std::string& localPath)> done) {
  if (!isSafeHostName(host) || !isSafeShareName(share)) {
    done(netFailure("the share's name is not acceptable"), {});
    return;
  }
  auto* mount = new ShareMount;
  mount->file = g_file_new_for_uri(smbUri(host, share).c_str());
  mount->operation = g_mount_operation_new();
  mount->cancellable = g_cancellable_new();
  mount->timeout = timeout;
  mount->ask = ask;
  mount->done = std::move(done);
  // Both handlers are connected before the mount starts, so no question can go unanswered.
  g_signal_connect(mount->operation, "ask-password", G_CALLBACK(shareMountAskPassword), mount);
  g_signal_connect(mount->operation, "ask-question", G_CALLBACK(shareMountAskQuestion), mount);
  shareMountArmTimer(mount);
  g_file_mount_enclosing_volume(mount->file, G_MOUNT_MOUNT_NONE, mount->operation,
                                mount->cancellable, shareMountFinished, mount);
}

NetResult unmountSmbShare(const std::string& host, const std::string& share,
                          std::chrono::milliseconds timeout) {
  if (!isSafeHostName(host) || !isSafeShareName(share))
    return netFailure("the share's name is not acceptable");
  GFile* file = g_file_new_for_uri(smbUri(host, share).c_str());
  GMount* mount = g_file_find_enclosing_mount(file, nullptr, nullptr);
  g_object_unref(file);
  // With no mount found there is nothing to undo, which counts as success.
  if (!mount) return netSuccess();
  auto* state = new ShareUnmount;
  g_mount_unmount_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr,
                                 shareUnmountFinished, state);
  g_object_unref(mount);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The iteration does not block, so the deadline is tested at least every 10 ms or so while idle.
  // Other sources of the default context are dispatched here too, so unrelated callbacks may run
  // before this function returns.
  while (!state->finished && std::chrono::steady_clock::now() < deadline)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(10000);
  if (!state->finished) {
    // The unmount is not cancelled and may still succeed later; from here on shareUnmountFinished
    // frees the record.
    state->abandoned = true;
    NetResult late = netFailure("the unmount did not finish in time");
    late.timedOut = true;
    return late;
  }
  const NetResult result = state->result;
  delete state;
  return result;
}

}  // namespace tsl
