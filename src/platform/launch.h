// Handing work to other programs: opening a file with the program the desktop registers for
// it, telling program files apart, and starting a terminal in a directory.
//
// Nothing here goes through a shell: every child gets an argument vector, so a name with
// blanks, quotes, "$" or ";" arrives as exactly one argument. Started programs run on their
// own (in their own session, with none of our descriptors) and are never waited for.
#pragma once

#include <wx/string.h>

#include <functional>
#include <string>
#include <vector>

namespace tsl {

// A program file: a regular file (links followed) that the user may execute and that starts
// with an ELF header or "#!". Anything else opens with its registered program.
bool isExecutablePath(const wxString& path);

// True when the desktop registers a program for the extension of name: the text from its last
// '.' to the end. False for an empty name, a name without '.', or one ending in '.'.
bool hasRegisteredHandler(const wxString& name);

// Opens the path with its default program (GIO's default handler for its content type).
// False for an empty path or when nothing could be started. activate is a request the
// desktop may ignore: false asks for no focus change (audio playing in the background).
bool shellExecute(const wxString& path, bool activate);

// What became of an address handed to the program the desktop registers for its scheme.
enum class AddressOpening {
  Started,    // that program was started with the address
  NoProgram,  // the address has no scheme, or no program is registered for it
  Failed,     // the registered program could not be started
};

// Starts the program the desktop registers for the address's scheme (x-scheme-handler/<scheme>)
// with the address exactly as given. Nothing here reads, resolves or looks into the address:
// GIO's default handler for an address first asks the desktop's file system layer what the
// address holds, and for a web address that question is a request to the host it names.
AddressOpening openAddressWithSchemeProgram(const std::string& address);

// The same on a thread of GLib's pool, since the desktop's lookup reads every registration and
// the launch starts a process, neither of which the GUI thread may wait for. done gets the
// outcome through the main context current at the call (the GUI thread's under the toolkit).
void openAddressWithSchemeProgramInBackground(std::string address,
                                              std::function<void(AddressOpening)> done);

// Where the terminal setting is chosen, for the error texts.
inline constexpr const char* kTerminalSettingsHint = "Preferences \u25B8 Options \u25B8 Terminal";

// The command template of the system's terminal: x-terminal-emulator, then $TERMINAL, then
// gnome-terminal, konsole, xfce4-terminal, xterm, the first found on PATH; "{}" stands for
// the directory where the terminal takes one. Never empty ("x-terminal-emulator" when none is
// found, which then fails to start with a clear message).
wxString systemTerminal();

// The default of the terminalCommand preference: systemTerminal().
wxString defaultTerminal();

struct TerminalCommand {
  // The template names a macOS application bundle (ends in ".app" or ".app/", any case).
  bool bundle = false;
  // The first argument as written, or the whole template for a bundle; empty when the
  // template holds no argument.
  wxString program;
  // Every argument, the program first, each "{}" replaced by the directory; empty for a bundle.
  std::vector<wxString> arguments;
};

// Splits a template the way a POSIX shell splits words (quotes and backslashes), without
// expanding anything, and puts the directory in place of each "{}".
TerminalCommand parseTerminalCommand(const wxString& commandTemplate, const wxString& directory);

// A program's path as the first word of a terminal setting, quoted where the splitting above
// would cut it or take a character away, so that it reads back as exactly that path.
wxString terminalProgramWord(const wxString& path);

// Starts the terminal of setting (the terminalCommand preference; the system's terminal when
// it is blank) with the directory as its working directory. Empty on success, otherwise the
// reason: "It is not a directory.", "Name one in {}.", "{} could not be started." or the
// macOS-bundle sentence.
wxString openTerminalIn(const wxString& directory, const wxString& setting);

}  // namespace tsl
