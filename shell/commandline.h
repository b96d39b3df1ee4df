// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// What the program was asked to do by its arguments.
struct CommandLine {
  enum class Action { Run, Help, Version, Refuse };
  Action action = Action::Run;
  // The feed to read at start, as the URL box takes it; empty when none was given.
  std::string address;
  // The subscription file to read an OPML file into, or to write one from.
  std::optional<std::string> importOpml;
  std::optional<std::string> exportOpml;
  // Why the arguments were refused, in one line.
  std::string refusal;
};

// Reads the arguments after the program's name: at most one address or file
// path, "--help", "--version", "--import-opml FILE", "--export-opml FILE",
// and "--" before an address that starts with '-'. A relative path is taken
// from workingFolder, so that another process can read it too.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             std::string_view workingFolder);

// The address a command-line argument asks for: a "feed:" address gives the
// http or https address it carries ("feed://" stands for "http://"), another
// address stays as written, a path is made absolute. Empty when a "feed:"
// address carries no http or https address.
std::string AddressToRead(std::string_view argument, std::string_view workingFolder);

// The answer to "--help" and "--version", each ending in a line end.
std::string HelpText();
std::string VersionText();

// Whether the windowing system Qt would pick has no display to connect to:
// platform is QT_QPA_PLATFORM, display DISPLAY and waylandDisplay
// WAYLAND_DISPLAY, each null when unset. A platform that needs no display
// server (offscreen, vnc, a framebuffer) is a display of its own.
bool DisplayMissing(const char* platform, const char* display, const char* waylandDisplay);

// The line the program gives on standard error when DisplayMissing holds.
inline constexpr const char* NoDisplayText =
    "rezi-duveruv: no display: start it from a desktop session (DISPLAY or WAYLAND_DISPLAY is "
    "not set)\n";

}  // namespace shell
