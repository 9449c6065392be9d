// The flags a background job shares with its owner, the token through which long calls learn
// that they should stop, the queued delivery of a job's results to the owner window, the
// worker thread every job owns, and the way an owner gives a job up.
//
// A job runs on a thread of its own. Everything it hands back travels as a queued call on the
// owner's event queue and runs on the GUI thread; the owner never touches the worker's data.
// Abandoning raises dropDeliveries before cancel, so by the time a worker can see the cancel
// request, anything it still posts is already doomed to be discarded.
//
// A job class holds its owner, its Request and Callbacks and its own state, and last of all a
// JobThread, so that the thread is joined before anything the worker uses is destroyed:
//
//   FooJob::FooJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
//       : owner_(owner), request_(std::move(request)), callbacks_(std::move(callbacks)) {
//     thread_.start([this] { run(); });
//   }
//   const std::shared_ptr<JobControl>& control() const { return thread_.control(); }
//
// run() ends with postFinalDelivery, so "finished" is never visible before the result is
// queued; JobThread raises "finished" after run() returns in any case.
#pragma once

#include "core/cancel_token.h"

#include <wx/event.h>

#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tsl {

// What a queued delivery carries: the callback, the job's flags (so the drop test still works
// after the job object is gone) and the values, moved in on the worker and out on the GUI
// thread.
template <typename... Values>
struct DeliveryClosure {
  std::function<void(Values...)> callback;
  std::shared_ptr<JobControl> control;
  std::tuple<Values...> values;

  void operator()() {
    if (!control || control->dropDeliveries.load()) return;
    std::apply([this](Values&... v) { callback(std::move(v)...); }, values);
  }
};

namespace detail {

// An async-method-call event that takes its closure by move, so a delivered listing is never
// copied on its way to the owner (the toolkit's functor event copies its functor).
template <typename Closure>
class DeliveryEvent : public wxAsyncMethodCallEvent {
 public:
  DeliveryEvent(wxObject* owner, Closure&& closure)
      : wxAsyncMethodCallEvent(owner), closure_(std::move(closure)) {}
  DeliveryEvent(const DeliveryEvent& other)
      : wxAsyncMethodCallEvent(other), closure_(other.closure_) {}

  wxEvent* Clone() const override { return new DeliveryEvent(*this); }
  void Execute() override { closure_(); }

 private:
  Closure closure_;
};

}  // namespace detail

// Queues callback(values...) on the owner's event queue; callable from any thread. An empty
// callback queues nothing. When the call runs on the GUI thread and the job's dropDeliveries
// flag is set by then, it does nothing, so a delivery queued before the owner abandoned the job
// is dropped too. Deliveries posted from one thread run in the order they were posted.
template <typename... Params, typename... Args>
void postDelivery(wxEvtHandler* owner, std::shared_ptr<JobControl> control,
                  std::function<void(Params...)> callback, Args... values) {
  static_assert(sizeof...(Params) == sizeof...(Args),
                "postDelivery needs one value per callback parameter");
  if (!callback || !owner) return;
  using Closure = DeliveryClosure<std::decay_t<Params>...>;
  Closure closure{std::move(callback), std::move(control),
                  std::tuple<std::decay_t<Params>...>(std::move(values)...)};
  owner->QueueEvent(new detail::DeliveryEvent<Closure>(owner, std::move(closure)));
}

// Posts a job's last delivery and only then marks the job finished. An owner that sees
// "finished" and then waits for the result can rely on it being queued already; setting the
// flag first would open a window in which the owner destroys the job and loses the result.
template <typename... Params, typename... Args>
void postFinalDelivery(wxEvtHandler* owner, const std::shared_ptr<JobControl>& control,
                       std::function<void(Params...)> callback, Args... values) {
  postDelivery(owner, control, std::move(callback), std::move(values)...);
  if (control) control->finished.exchange(true);
}

// Gives a job up: raises dropDeliveries and then cancel, joins the worker when it is joinable
// and releases this holder's reference to the flags. Blocks until the worker's run has
// returned. Must not run on the worker thread itself (it would wait for itself); a caller that
// does so gets the flags raised and the thread detached instead of a deadlock.
void abandonJob(std::shared_ptr<JobControl>& control, std::thread& thread);

// The worker thread of one job and the flags it shares with the owner. Destroying it abandons
// the job and waits for the worker, so it must be the job's last member: the worker has
// stopped before any other member goes. The flags live as long as this object, so the worker
// may read control() at any time.
class JobThread {
 public:
  JobThread();
  ~JobThread();
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  // Runs work on a new thread and raises "finished" once it has returned. Called once, as the
  // job constructor's very last step, so the work never meets a half-built job.
  void start(std::function<void()> work);
  // As start, for work that may block for as long as a file system does: nobody ever waits
  // for it, so work must own everything it touches (it may outlive the job) and reach the
  // flags through a reference of its own.
  void startDetached(std::function<void()> work);
  // Raises dropDeliveries, then cancel, and waits for the worker (at once when none was
  // started). Later calls do nothing more.
  void abandon();

  const std::shared_ptr<JobControl>& control() const { return control_; }
  CancelToken token() const { return CancelToken(control_); }
  bool cancelled() const { return control_->cancel.load(); }

 private:
  const std::shared_ptr<JobControl> control_;
  std::thread thread_;
};

}  // namespace tsl
