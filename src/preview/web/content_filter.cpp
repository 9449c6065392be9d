#include "preview/web/content_filter.h"

#include "preview/web/web_page_scripts.h"

#include <glib/gstdio.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <utility>

namespace tsl {
namespace {

// Named after the rules, so that a store left by a build with other rules is never used as if
// it held these: the rules are saved (compiled) once per process in any case.
std::string contentRulesIdentifier() {
  std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (const char c : localOnlyContentRules()) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  char text[32];
  g_snprintf(text, sizeof text, "local-only-%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The store's folder: the user's cache, or a private temporary folder (removed once the rules
// are compiled) when the cache cannot be written.
struct FilterFolder {
  std::string path;
  bool temporary = false;
};

FilterFolder filterFolder() {
  const std::string cache = std::string(g_get_user_cache_dir()) + "/tessaline/content-filters";
  if (g_mkdir_with_parents(cache.c_str(), 0700) == 0 && g_access(cache.c_str(), W_OK) == 0)
    return {cache, false};
  gchar* made = g_dir_make_tmp("tessaline-filters-XXXXXX", nullptr);
  if (made == nullptr) return {};
  FilterFolder folder{made, true};
  g_free(made);
  return folder;
}

struct Compilation {
  WebKitUserContentFilterStore* store;
  std::string identifier;
  bool temporary;
};

void removeTemporaryStore(Compilation* compilation) {
  // The compiled filter stays mapped in memory; its file and folder are no longer needed.
  webkit_user_content_filter_store_remove(
      compilation->store, compilation->identifier.c_str(), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* done = static_cast<Compilation*>(data);
        webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source),
                                                       result, nullptr);
        g_rmdir(webkit_user_content_filter_store_get_path(done->store));
        g_object_unref(done->store);
        delete done;
      },
      compilation);
}

}  // namespace

LocalOnlyContentFilter& LocalOnlyContentFilter::instance() {
  static LocalOnlyContentFilter* filter = new LocalOnlyContentFilter();  // lives with the process
  return *filter;
}

LocalOnlyContentFilter::LocalOnlyContentFilter() {
  const FilterFolder folder = filterFolder();
  if (folder.path.empty()) {
    settled_ = true;
    return;
  }
  auto* compilation = new Compilation{webkit_user_content_filter_store_new(folder.path.c_str()),
                                      contentRulesIdentifier(), folder.temporary};
  const std::string_view rules = localOnlyContentRules();
  GBytes* source = g_bytes_new_static(rules.data(), rules.size());
  webkit_user_content_filter_store_save(
      compilation->store, compilation->identifier.c_str(), source, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* compilation = static_cast<Compilation*>(data);
        GError* error = nullptr;
        WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
            WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
        if (error != nullptr) {
          g_warning("the web pages' network filter could not be compiled: %s", error->message);
          g_error_free(error);
        }
        LocalOnlyContentFilter::instance().settle(filter);
        if (compilation->temporary) {
          removeTemporaryStore(compilation);
        } else {
          g_object_unref(compilation->store);
          delete compilation;
        }
      },
      compilation);
  g_bytes_unref(source);
}

void LocalOnlyContentFilter::settle(WebKitUserContentFilter* filter) {
  filter_ = filter;  // kept for the life of the process
  settled_ = true;
  std::vector<Waiter> waiters = std::move(waiters_);
  waiters_.clear();
  for (Waiter& waiter : waiters) waiter.done();
}

void LocalOnlyContentFilter::whenSettled(const void* owner, std::function<void()> done) {
  if (settled_) {
    done();
    return;
  }
  waiters_.push_back({owner, std::move(done)});
}

void LocalOnlyContentFilter::forget(const void* owner) {
  std::erase_if(waiters_, [owner](const Waiter& waiter) { return waiter.owner == owner; });
}

}  // namespace tsl
