#include "platform/launch.h"

#include "core/text.h"
#include "platform/file_status.h"

#include <fmt/format.h>
#include <gio/gio.h>
#include <wx/cmdline.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tsl {

namespace {

template <typename T>
struct GFree {
  void operator()(T* p) const { g_free(p); }
};
struct GUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree<gchar>>;

// The directory of PATH that holds an executable program of that name, or empty.
std::string findOnPath(const char* program) {
  GCharPtr found(g_find_program_in_path(program));
  return found ? std::string(found.get()) : std::string();
}

// A path in a template: quoted when it holds anything the word splitting would cut. Quotes and
// backslashes go between the quoted pieces, escaped: the splitting reads a backslash inside
// single quotes as an escape, where a shell keeps it.
std::string templateWord(const std::string& text) {
  if (text.find_first_of(" \t\"'\\") == std::string::npos) return text;
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') {
      quoted += '\'';
      quoted += '\\';
      quoted += c;
      quoted += '\'';
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// A child that ends when its own work does, not with us: a session of its own, so closing the
// file manager's terminal or its process group leaves it running.
void detachChild(gpointer) { ::setsid(); }

bool endsWithAppBundle(const wxString& trimmed) {
  wxString lower = trimmed.Lower();
  return lower.EndsWith(".app") || lower.EndsWith(".app/");
}

}  // namespace

bool isExecutablePath(const wxString& path) {
  if (path.empty()) return false;
  const std::string bytes = toFileName(path);
  if (::access(bytes.c_str(), X_OK) != 0) return false;
  // O_NONBLOCK: a FIFO that slipped past the check below must not block the GUI thread.
  const int fd = ::open(bytes.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  char head[4] = {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const ssize_t got = regular ? ::read(fd, head, sizeof head) : 0;
  ::close(fd);
  if (got >= 2 && head[0] == '#' && head[1] == '!') return true;
  return got == 4 && std::memcmp(head,
                                 "\x7F"
                                 "ELF",
                                 4) == 0;
}

bool hasRegisteredHandler(const wxString& name) {
  if (name.empty() || name.EndsWith(".")) return false;
  const int dot = name.Find('.', /*fromEnd=*/true);
  if (dot == wxNOT_FOUND) return false;
  // Only the last extension counts, so "a.tar.txt" asks about ".txt" alone.
  const std::string probe = "file" + toFileName(name.Mid(static_cast<size_t>(dot)));
  gboolean uncertain = FALSE;
  GCharPtr type(g_content_type_guess(probe.c_str(), nullptr, 0, &uncertain));
  if (!type || g_content_type_is_unknown(type.get())) return false;
  std::unique_ptr<GAppInfo, GUnref> app(g_app_info_get_default_for_type(type.get(), FALSE));
  return app != nullptr;
}

bool shellExecute(const wxString& path, bool activate) {
  (void)activate;  // the desktop decides about focus; there is no portable way to ask
  if (path.empty()) return false;
  std::unique_ptr<GFile, GUnref> file(g_file_new_for_path(toFileName(path).c_str()));
  GCharPtr uri(g_file_get_uri(file.get()));
  if (!uri) return false;
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_default_for_uri(uri.get(), nullptr, &error);
  if (error) g_error_free(error);
  return ok != FALSE;
}

AddressOpening openAddressWithSchemeProgram(const std::string& address) {
  GCharPtr scheme(g_uri_parse_scheme(address.c_str()));
  if (!scheme) return AddressOpening::NoProgram;
  std::unique_ptr<GAppInfo, GUnref> app(g_app_info_get_default_for_uri_scheme(scheme.get()));
  if (!app) return AddressOpening::NoProgram;
  GList uris{};
  uris.data = const_cast<char*>(address.c_str());
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_uris(app.get(), &uris, nullptr, &error);
  if (error) g_error_free(error);
  return ok != FALSE ? AddressOpening::Started : AddressOpening::Failed;
}

void openAddressWithSchemeProgramInBackground(std::string address,
                                              std::function<void(AddressOpening)> done) {
  struct Job {
    std::string address;
    std::function<void(AddressOpening)> done;
    AddressOpening opened = AddressOpening::Failed;
  };
  auto* job = new Job{std::move(address), std::move(done)};
  GTask* task = g_task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult*, gpointer data) {
        std::unique_ptr<Job> finished(static_cast<Job*>(data));
        if (finished->done) finished->done(finished->opened);
      },
      job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(
      task, +[](GTask* running, gpointer, gpointer data, GCancellable*) {
        auto* work = static_cast<Job*>(data);
        work->opened = openAddressWithSchemeProgram(work->address);
        g_task_return_boolean(running, TRUE);
      });
  g_object_unref(task);
}

wxString systemTerminal() {
  std::string found = findOnPath("x-terminal-emulator");
  if (!found.empty()) return fromFileName(templateWord(found));
  if (const char* env = std::getenv("TERMINAL"); env && *env) {
    found = findOnPath(env);
    if (!found.empty()) return fromFileName(templateWord(found));
  }
  // Those that take the directory as an argument get it there too; the working directory
  // covers the rest.
  static constexpr std::pair<const char*, const char*> kKnown[] = {
      {"gnome-terminal", " --working-directory={}"},
      {"konsole", " --workdir {}"},
      {"xfce4-terminal", " --working-directory={}"},
      {"xterm", ""},
  };
  for (const auto& [program, arguments] : kKnown) {
    found = findOnPath(program);
    if (!found.empty()) return fromFileName(templateWord(found) + arguments);
  }
  return "x-terminal-emulator";
}

wxString defaultTerminal() { return systemTerminal(); }

TerminalCommand parseTerminalCommand(const wxString& commandTemplate, const wxString& directory) {
  TerminalCommand command;
  wxString trimmed = commandTemplate;
  trimmed.Trim(true).Trim(false);
  if (trimmed.empty()) return command;
  if (endsWithAppBundle(trimmed)) {
    command.bundle = true;
    command.program = trimmed;
    return command;
  }
  const wxArrayString words = wxCmdLineParser::ConvertStringToArgs(trimmed, wxCMD_LINE_SPLIT_UNIX);
  if (words.empty()) return command;
  command.program = words[0];
  for (wxString word : words) {
    word.Replace("{}", directory);
    command.arguments.push_back(word);
  }
  return command;
}

wxString terminalProgramWord(const wxString& path) {
  return fromFileName(templateWord(toFileName(path)));
}

wxString openTerminalIn(const wxString& directory, const wxString& terminalSetting) {
  if (directory.empty() || !isDirectory(directory, 1)) return "It is not a directory.";
  wxString setting = terminalSetting;
  setting.Trim(true).Trim(false);
  if (setting.empty()) setting = systemTerminal();
  const TerminalCommand command = parseTerminalCommand(setting, directory);
  if (command.program.empty())
    return fromUtf8(fmt::format("Name one in {}.", kTerminalSettingsHint));
  if (command.bundle)
    return fromUtf8(
        fmt::format("The terminal setting names {}, a macOS application, which cannot run here. "
                    "Change it in {}.",
                    command.program, kTerminalSettingsHint));

  std::vector<std::string> bytes;
  for (const wxString& argument : command.arguments) bytes.push_back(toFileName(argument));
  std::vector<char*> argv;
  for (std::string& argument : bytes) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string workingDirectory = toFileName(directory);
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program through an intermediate child
  // that it reaps itself, so no zombie is left behind and no child watch is needed; it also
  // closes every descriptor above the standard three in the child.
  GError* error = nullptr;
  const gboolean ok = g_spawn_async(workingDirectory.c_str(), argv.data(), nullptr,
                                    G_SPAWN_SEARCH_PATH, detachChild, nullptr, nullptr, &error);
  if (error) g_error_free(error);
  if (!ok) return fromUtf8(fmt::format("{} could not be started.", command.program));
  return wxString();
}

}  // namespace tsl
