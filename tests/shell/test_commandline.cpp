// SPDX-License-Identifier: MIT
#include "shell/commandline.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using shell::CommandLine;

// Checks how the program reads its start arguments, without starting it: tables of inputs go
// through plain functions and the results are compared. ParseCommandLine gets the arguments
// without the program's name and the working folder, and yields an action with an address, an OPML
// file or a refusal. DisplayMissing judges three strings that may be null. A row's input is
// printed when its comparison fails.
TEST(CommandLine, readsTheAddressEachFormCarries) {
  const struct {
    const char* argument;
    const char* address;
  } cases[] = {
      {"http://127.0.0.1:8080/feed.xml", "http://127.0.0.1:8080/feed.xml"},
      {"https://news.example/rss?x=1#top", "https://news.example/rss?x=1#top"},
      {"feed:https://news.example/rss", "https://news.example/rss"},
      {"feed:http://127.0.0.1:8080/other.xml", "http://127.0.0.1:8080/other.xml"},
      {"feed://news.example/rss.xml", "http://news.example/rss.xml"},
      {"FEED:HTTPS://news.example/a", "HTTPS://news.example/a"},
      {"Feed://news.example/a", "http://news.example/a"},
      {"file:///srv/feeds/a.xml", "file:///srv/feeds/a.xml"},
      {"/srv/feeds/a b.xml", "/srv/feeds/a b.xml"},
      {"examples/sample-feed.xml", "/home/reader/examples/sample-feed.xml"},
      {"../a.xml", "/home/reader/../a.xml"},
      {"a:b.xml", "a:b.xml"},
      {"1a:b.xml", "/home/reader/1a:b.xml"},
  };
  for (const auto& each : cases) {
    const CommandLine line = shell::ParseCommandLine({each.argument}, "/home/reader");
    EXPECT_EQ(line.action, CommandLine::Action::Run) << each.argument;
    EXPECT_EQ(line.address, each.address) << each.argument;
  }
  // The root folder already ends in a slash, and no second one may appear.
  EXPECT_EQ(shell::AddressToRead("a.xml", "/"), "/a.xml");
}

TEST(CommandLine, answersSwitchesAndRefusesWhatItCannotRead) {
  const struct {
    std::vector<std::string> arguments;
    CommandLine::Action action;
    const char* address;
    const char* refusalNames;
  } cases[] = {
      {{}, CommandLine::Action::Run, "", ""},
      {{"--help"}, CommandLine::Action::Help, "", ""},
      {{"-h"}, CommandLine::Action::Help, "", ""},
      {{"http://x/a", "--version"}, CommandLine::Action::Version, "", ""},
      {{"--", "-feed.xml"}, CommandLine::Action::Run, "/w/-feed.xml", ""},
      {{"--", "--help"}, CommandLine::Action::Run, "/w/--help", ""},
      {{"--verbose"}, CommandLine::Action::Refuse, "", "unknown option --verbose"},
      {{"-x"}, CommandLine::Action::Refuse, "", "unknown option -x"},
      {{"http://x/a", "http://x/b"}, CommandLine::Action::Refuse, "", "not also http://x/b"},
      {{"feed:ftp://x/a"}, CommandLine::Action::Refuse, "", "feed:ftp://x/a carries no http"},
      {{"feed:"}, CommandLine::Action::Refuse, "", "feed: carries no http"},
      {{"feed:javascript:alert(1)"}, CommandLine::Action::Refuse, "", "carries no http"},
      {{"--import-opml"}, CommandLine::Action::Refuse, "", "--import-opml needs a file"},
      {{"--export-opml", ""}, CommandLine::Action::Refuse, "", "--export-opml needs a file"},
      {{"--import-opml", "a.opml", "--export-opml", "b.opml"},
       CommandLine::Action::Refuse,
       "",
       "two runs, not one"},
      {{"--import-opml", "a.opml", "http://x/a"}, CommandLine::Action::Refuse, "", "no window"},
  };
  // Help and version win over an address given before them, and leave it empty. After -- even
  // --help is a file name. An empty file name counts as missing.
  for (const auto& each : cases) {
    const CommandLine line = shell::ParseCommandLine(each.arguments, "/w");
    const std::string shown = each.arguments.empty() ? "(none)" : each.arguments.front();
    EXPECT_EQ(line.action, each.action) << shown;
    EXPECT_EQ(line.address, each.address) << shown;
    if (each.action == CommandLine::Action::Refuse) {
      // The table holds just a part of the refusal; the program's name in front and the single
      // line are checked for each refusal.
      EXPECT_NE(line.refusal.find(each.refusalNames), std::string::npos) << line.refusal;
      EXPECT_EQ(line.refusal.rfind("rezi-duveruv: ", 0), 0u) << line.refusal;
      EXPECT_EQ(line.refusal.find('\n'), std::string::npos) << line.refusal;
    }
  }
}

TEST(CommandLine, passesAnOpmlFileOnAndNamesEverySwitchInItsHelp) {
  const CommandLine imported = shell::ParseCommandLine({"--import-opml", "in.opml"}, "/w");
  EXPECT_EQ(imported.action, CommandLine::Action::Run);
  EXPECT_EQ(imported.importOpml, "in.opml");
  // The switch that was not given must stay unset.
  EXPECT_FALSE(imported.exportOpml);
  const CommandLine exported = shell::ParseCommandLine({"--export-opml", "/tmp/out.opml"}, "/w");
  EXPECT_EQ(exported.exportOpml, "/tmp/out.opml");
  EXPECT_EQ(exported.address, "");
  const std::string help = shell::HelpText();
  for (const char* named : {"--import-opml FILE", "--export-opml FILE", "--help", "--version",
                            "rezi-duveruv [URL|FILE]"})
    EXPECT_NE(help.find(named), std::string::npos) << named;
}

TEST(CommandLine, aDisplayIsMissingOnlyWhereThePlatformNeedsOne) {
  const struct {
    const char* platform;
    const char* display;
    const char* wayland;
    bool missing;
  } cases[] = {
      {nullptr, nullptr, nullptr, true},
      {"", "", "", true},
      {nullptr, ":0", nullptr, false},
      {nullptr, nullptr, "wayland-0", false},
      {"xcb", nullptr, "wayland-0", true},
      {"xcb", ":1", nullptr, false},
      {"wayland", ":1", nullptr, true},
      {"wayland-egl", nullptr, "wayland-1", false},
      {"wayland;xcb", ":1", nullptr, false},
      {"wayland;xcb", nullptr, nullptr, true},
      {"offscreen", nullptr, nullptr, false},
      {"minimal", nullptr, nullptr, false},
      {"vnc:size=800x600", nullptr, nullptr, false},
      {"xcb:nograb", nullptr, nullptr, true},
  };
  // Unset and empty mean the same. With no platform named, either display will do; xcb needs the
  // first, wayland the second, and in a list such as wayland;xcb one match is enough. Options
  // after a colon do not count, and offscreen, minimal and vnc need no display.
  for (const auto& each : cases)
    EXPECT_EQ(shell::DisplayMissing(each.platform, each.display, each.wayland), each.missing)
        << (each.platform ? each.platform : "(unset)") << " " << (each.display ? each.display : "-")
        << " " << (each.wayland ? each.wayland : "-");
}

}  // namespace
