// The content rules that keep web pages off the network, compiled once per process. WebKit
// compiles them asynchronously; a page asks for them and is called back once they are in place
// or have failed for good.
//
// Threading: GUI thread only (WebKit calls back on it).
#pragma once

#include <functional>
#include <vector>

typedef struct _WebKitUserContentFilter WebKitUserContentFilter;

namespace tsl {

class LocalOnlyContentFilter {
 public:
  // Starts the compilation on first use.
  static LocalOnlyContentFilter& instance();

  // The compiled filter; null before it is ready and when it could not be made.
  WebKitUserContentFilter* filter() const { return filter_; }
  // Compiled, or failed for good.
  bool settled() const { return settled_; }
  // Calls done once settled (at once when it is already); the owner forgets its wait when it
  // goes away before.
  void whenSettled(const void* owner, std::function<void()> done);
  void forget(const void* owner);

 private:
  LocalOnlyContentFilter();
  void settle(WebKitUserContentFilter* filter);

  struct Waiter {
    const void* owner;
    std::function<void()> done;
  };
  WebKitUserContentFilter* filter_ = nullptr;
  bool settled_ = false;
  std::vector<Waiter> waiters_;
};

}  // namespace tsl
