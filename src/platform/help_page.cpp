/*
 * Finds the help page relative to the running program and opens it with the desktop's default
 * handler. Empty text means success; otherwise the result is a message for the user.
 */
#include "platform/help_page.h"

#include "core/text.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include <filesystem>
#include <system_error>

namespace tsl {

std::string helpPagePath() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) return {};
  // Going up two levels turns /opt/x/bin/prog into /opt/x, so the page is looked for below
  // /opt/x/share.
  return (program.parent_path().parent_path() / "share" / "tessaline" / "help.html")
      .lexically_normal()
      .string();
}

wxString launchHelpPage() {
  const std::string page = helpPagePath();
  std::error_code error;
  // The error argument keeps this check from throwing.
  if (page.empty() || !std::filesystem::is_regular_file(page, error)) {
    return fromUtf8(
        fmt::format("The help page {} is missing: the program is not installed "
                    "completely.",
                    toUtf8(fromFileName(page))));
  }
  GFile* file = g_file_new_for_path(page.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  GError* failure = nullptr;
  const bool launched = uri && g_app_info_launch_default_for_uri(uri, nullptr, &failure);
  g_free(uri);
  if (launched) return {};
  // Copied because g_error_free releases the text. Trailing dots are trimmed since the message
  // adds its own.
  std::string reason =
      failure && failure->message ? failure->message : "no program is registered for web pages";
  if (failure) g_error_free(failure);
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  return fromUtf8(
      fmt::format("The help page {} could not be opened: {}. Open it in a web browser, "
                  "or register one for web pages.",
                  toUtf8(fromFileName(page)), reason));
}

}  // namespace tsl
