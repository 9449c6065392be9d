#include "platform/shell_context_menu.h"

#include "core/text.h"

#include <gio/gio.h>

#include <algorithm>
#include <utility>

namespace tsl {

namespace {

struct GUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using GOwned = std::unique_ptr<T, GUnref>;

struct GListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using GObjectList = std::unique_ptr<GList, GListFree>;

// Splits a path at its last '/': the directory (no trailing '/', "/" itself for the root's
// entries) and the name. Both empty when there is no '/'.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// The content type of the file the path names, links followed; empty when it cannot be read.
std::string contentTypeOf(const std::string& path) {
  GOwned<GFile> file(g_file_new_for_path(path.c_str()));
  GError* error = nullptr;
  // Only a name that says nothing makes GIO read the file's first bytes.
  GOwned<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                           G_FILE_QUERY_INFO_NONE, nullptr, &error));
  if (error) g_error_free(error);
  if (!info) return {};
  const char* type = g_file_info_get_content_type(info.get());
  return type ? std::string(type) : std::string();
}

std::string idOf(GAppInfo* app) {
  const char* id = g_app_info_get_id(app);
  return id ? std::string(id) : std::string();
}

}  // namespace

std::string commonContentType(const std::vector<std::string>& types) {
  if (types.empty()) return {};
  auto everyTypeIs = [&](const std::string& candidate) {
    return std::all_of(types.begin(), types.end(), [&](const std::string& type) {
      return type == candidate || g_content_type_is_a(type.c_str(), candidate.c_str());
    });
  };
  for (const std::string& candidate : types) {
    if (!candidate.empty() && everyTypeIs(candidate)) return candidate;
  }
  // Source files of different languages still open in any text editor.
  if (everyTypeIs("text/plain")) return "text/plain";
  return {};
}

struct ShellContextMenu::State {
  // In the order of applications_, each held while the menu is open.
  std::vector<GOwned<GAppInfo>> apps;
};

ShellContextMenu::ShellContextMenu() : state_(std::make_unique<State>()) {}

ShellContextMenu::~ShellContextMenu() = default;

std::unique_ptr<ShellContextMenu> ShellContextMenu::build(const std::vector<wxString>& paths) {
  if (paths.empty()) return nullptr;
  std::vector<std::string> files;
  files.reserve(paths.size());
  for (const wxString& path : paths) files.push_back(toFileName(path));

  // The applications get the entries as files of one folder, as the program's menu shows them;
  // entries gathered from several folders (search results) get none.
  const std::string parent = splitPath(files.front()).first;
  if (parent.empty()) return nullptr;
  for (const std::string& file : files) {
    const auto [directory, name] = splitPath(file);
    if (directory != parent || name.empty()) return nullptr;
  }

  std::vector<std::string> types;
  for (const std::string& file : files) {
    std::string type = contentTypeOf(file);
    if (type.empty()) return nullptr;
    if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
  }

  std::unique_ptr<ShellContextMenu> menu(new ShellContextMenu);
  menu->paths_ = paths;
  menu->contentType_ = commonContentType(types);

  std::vector<GOwned<GAppInfo>> chosen;
  std::vector<bool> defaults;
  auto take = [&](GAppInfo* app, bool isDefault) {
    if (!app) return;
    const std::string id = idOf(app);
    const bool known = std::any_of(chosen.begin(), chosen.end(), [&](const GOwned<GAppInfo>& own) {
      return g_app_info_equal(own.get(), app) || (!id.empty() && idOf(own.get()) == id);
    });
    if (known) return;
    chosen.emplace_back(G_APP_INFO(g_object_ref(app)));
    defaults.push_back(isDefault);
  };

  if (!menu->contentType_.empty()) {
    const char* type = menu->contentType_.c_str();
    GOwned<GAppInfo> byDefault(g_app_info_get_default_for_type(type, FALSE));
    take(byDefault.get(), true);
    GObjectList recommended(g_app_info_get_recommended_for_type(type));
    for (GList* item = recommended.get(); item; item = item->next) {
      take(G_APP_INFO(item->data), false);
    }
    GObjectList all(g_app_info_get_all_for_type(type));
    for (GList* item = all.get(); item; item = item->next) take(G_APP_INFO(item->data), false);
  } else {
    // No type covers them all (a picture and a document): the applications that every type
    // lists, in the order of the first.
    std::vector<std::vector<std::string>> others;
    for (std::size_t index = 1; index < types.size(); ++index) {
      GObjectList all(g_app_info_get_all_for_type(types[index].c_str()));
      std::vector<std::string> ids;
      for (GList* item = all.get(); item; item = item->next) {
        ids.push_back(idOf(G_APP_INFO(item->data)));
      }
      others.push_back(std::move(ids));
    }
    GObjectList first(g_app_info_get_all_for_type(types.front().c_str()));
    for (GList* item = first.get(); item; item = item->next) {
      const std::string id = idOf(G_APP_INFO(item->data));
      if (id.empty()) continue;
      const bool everywhere = std::all_of(others.begin(), others.end(), [&](const auto& ids) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
      });
      if (everywhere) take(G_APP_INFO(item->data), false);
    }
  }

  const std::size_t room = kLastCommand - kFirstCommand + 1;
  if (chosen.size() > room) chosen.resize(room);
  if (chosen.empty()) return nullptr;
  for (std::size_t index = 0; index < chosen.size(); ++index) {
    GAppInfo* app = chosen[index].get();
    Application entry;
    entry.id = kFirstCommand + static_cast<int>(index);
    const char* name = g_app_info_get_name(app);
    entry.name = name ? fromUtf8(name) : wxString();
    if (entry.name.empty()) entry.name = fromUtf8(idOf(app));
    entry.appId = idOf(app);
    entry.isDefault = defaults[index];
    menu->applications_.push_back(std::move(entry));
  }
  menu->state_->apps = std::move(chosen);
  return menu;
}

bool ShellContextMenu::ownsCommand(int id) const {
  return id >= kFirstCommand && id <= kLastCommand && commandCount_ != 0 &&
         static_cast<unsigned>(id - kFirstCommand) < commandCount_;
}

bool ShellContextMenu::invoke(int id, wxString* error) const {
  if (!ownsCommand(id)) return false;
  const auto index = static_cast<std::size_t>(id - kFirstCommand);
  if (index >= state_->apps.size()) return false;
  GList* files = nullptr;
  for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) {
    files = g_list_prepend(files, g_file_new_for_path(toFileName(*it).c_str()));
  }
  GObjectList owned(files);
  GError* failure = nullptr;
  // GIO puts each file into the application's own argument vector; no shell sees the names.
  const gboolean started =
      g_app_info_launch(state_->apps[index].get(), owned.get(), nullptr, &failure);
  if (failure) {
    if (error) *error = fromUtf8(failure->message ? failure->message : "");
    g_error_free(failure);
  }
  return started != FALSE;
}

}  // namespace tsl
