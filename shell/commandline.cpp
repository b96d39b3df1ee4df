// SPDX-License-Identifier: MIT
#include "shell/commandline.h"

#include <cstring>

#include "buildsettings.h"
#include "common/text.h"
#include "feeds/urlscheme.h"

namespace shell {
namespace {

// The scheme of an address in lower case, or "" for text without one (a path).
std::string SchemeOf(std::string_view text) {
  // A colon alone does not make an address: what stands before the first one must also pass
  // IsUrlScheme, or the text counts as a path.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || !feeds::IsUrlScheme(text.substr(0, colon))) return {};
  return common::AsciiLowercase(text.substr(0, colon));
}

CommandLine Refused(std::string why) {
  CommandLine refused;
  refused.action = CommandLine::Action::Refuse;
  // Built on a fresh CommandLine, so that nothing read from earlier arguments reaches the caller
  // with a refusal.
  refused.refusal = "rezi-duveruv: " + std::move(why) + " (rezi-duveruv --help says what it takes)";
  return refused;
}

// The switches that name a file in the next argument.
std::optional<std::string>* FileSwitch(CommandLine& line, std::string_view argument) {
  // The pointer leads into the caller's line: writing through it stores the file name. Null tells
  // the caller that the switch is unknown.
  if (argument == "--import-opml") return &line.importOpml;
  if (argument == "--export-opml") return &line.exportOpml;
  return nullptr;
}

}  // namespace

std::string AddressToRead(std::string_view argument, std::string_view workingFolder) {
  const std::string scheme = SchemeOf(argument);
  if (scheme == "feed") {
    // Five characters are "feed:"; the scheme was compared in lower case, so "FEED:" is cut off
    // just the same.
    std::string_view carried = argument.substr(5);
    if (carried.substr(0, 2) == "//") return "http:" + std::string(carried);
    const std::string inner = SchemeOf(carried);
    return inner == "http" || inner == "https" ? std::string(carried) : std::string();
  }
  // Testing for the empty argument before front() matters, since front() needs a character.
  if (!scheme.empty() || argument.empty() || argument.front() == '/' || workingFolder.empty())
    return std::string(argument);
  std::string path(workingFolder);
  // Joined as text: "/home/a" and "b.xml" give "/home/a/b.xml", and a "../" in the argument stays
  // in the path.
  if (path.back() != '/') path += '/';
  return path.append(argument);
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             std::string_view workingFolder) {
  CommandLine line;
  bool addressGiven = false;
  bool switchesEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Only the first "--" ends the switches; a second one is read as an address.
    if (!switchesEnded && argument == "--") {
      switchesEnded = true;
      continue;
    }
    // A lone "-" is no switch and goes on to be read as a path.
    if (!switchesEnded && argument.size() > 1 && argument.front() == '-') {
      if (argument == "--help" || argument == "-h") return CommandLine{CommandLine::Action::Help};
      if (argument == "--version") return CommandLine{CommandLine::Action::Version};
      std::optional<std::string>* file = FileSwitch(line, argument);
      if (!file) return Refused("unknown option " + argument);
      // The next argument is taken as the file whatever it looks like, so "--import-opml --help"
      // names a file "--help".
      if (i + 1 == arguments.size() || arguments[i + 1].empty())
        return Refused(argument + " needs a file");
      *file = arguments[++i];
      continue;
    }
    // A flag of its own, because an empty argument counts as the one address although it leaves
    // line.address empty.
    if (addressGiven) return Refused("one address at a time, not also " + argument);
    addressGiven = true;
    line.address = AddressToRead(argument, workingFolder);
    // For an argument that is not empty, only a "feed:" address can come back empty.
    if (line.address.empty() && !argument.empty())
      return Refused(argument + " carries no http or https address");
  }
  // An OPML switch is the whole work of its run: no window opens.
  if (line.importOpml && line.exportOpml)
    return Refused("--import-opml and --export-opml are two runs, not one");
  if ((line.importOpml || line.exportOpml) && addressGiven)
    return Refused("an OPML switch opens no window to read " + arguments.back() + " in");
  return line;
}

std::string HelpText() {
  return "Usage: rezi-duveruv [URL|FILE]\n"
         "Lists the headlines of an RSS or Atom news feed.\n"
         "\n"
         "  URL                 a feed's http or https address, or a feed: address as a\n"
         "                      web browser hands it over (feed:https://..., feed://...)\n"
         "  FILE                the path of a feed file\n"
         "  --import-opml FILE  adds the feeds of an OPML file to the subscribed feeds\n"
         "  --export-opml FILE  writes the subscribed feeds to an OPML file\n"
         "  --help              shows this text\n"
         "  --version           shows the program's version\n"
         "\n"
         "The feed is fetched once the window is shown. While the program runs, starting\n"
         "it again opens no second window: the running one comes to the front and fetches\n"
         "the address given.\n";
}

std::string VersionText() { return std::string("rezi-duveruv ") + common::ProgramVersion + "\n"; }

bool DisplayMissing(const char* platform, const char* display, const char* waylandDisplay) {
  // A variable set to the empty text counts as unset.
  const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  const bool x = set(display);
  const bool wayland = set(waylandDisplay);
  if (!set(platform)) return !x && !wayland;
  // A list of platforms, each tried in turn, each with its own options after ':'.
  for (std::string_view each : common::SplitText(platform, ";")) {
    // With "wayland;xcb" and only DISPLAY set, the first entry finds no display and the loop goes
    // on; xcb finds its own, so the answer is false.
    const std::string_view name = each.substr(0, each.find(':'));
    if (name.empty()) continue;
    if (name == "xcb") {
      if (x) return false;
    } else if (name.substr(0, 7) == "wayland") {
      // The prefix also takes in names such as "wayland-egl".
      if (wayland) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace shell
