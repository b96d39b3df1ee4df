// SPDX-License-Identifier: MIT
#include "shell/statusline.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "shell/engineflags.h"

namespace {

// Table-driven checks of the shell's short texts and of its engine flag string, made by calling
// the functions directly with no window. StatusLineText gives either a text to show or nullopt,
// which the word Done alone yields, with or without spaces around it. The load and headline texts
// are compared as whole strings, and WithEngineFlag must add a flag just when the given flags lack
// it.
TEST(StatusLine, keepsWhatItShowsOnlyForDone) {
  const struct {
    const char* status;
    // nullopt and an empty string are different results: an empty status comes back as an empty
    // text, not as nullopt.
    std::optional<std::string> shown;
  } cases[] = {
      {"Done", std::nullopt},
      {"  Done ", std::nullopt},
      {"Done  Done", "Done  Done"},
      {"done", "done"},
      {"Done.", "Done."},
      // Only spaces are blanks here: a tab or a line end keeps the text.
      {"\tDone", "\tDone"},
      {"Done\r\n", "Done\r\n"},
      {"", ""},
      {"   ", "   "},
      {" http://x/ ", " http://x/ "},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::StatusLineText(c.status), c.shown) << c.status;
}

TEST(StatusLine, announcesHowManyHeadlinesCameAndTheShownPage) {
  EXPECT_EQ(shell::LoadOutcomeText(0), "No headlines listed");
  EXPECT_EQ(shell::LoadOutcomeText(1), "1 headline listed");
  EXPECT_EQ(shell::LoadOutcomeText(2), "2 headlines listed");
  EXPECT_EQ(shell::LoadOutcomeText(32767), "32767 headlines listed");
  EXPECT_EQ(shell::HeadlineShownText("A & B"), "Headline page shown: A & B");
  EXPECT_EQ(shell::HeadlineShownText(""), "Headline page shown: ");
  EXPECT_EQ(shell::NewHeadlinesText(3, 20), "3 new of 20");
  EXPECT_EQ(shell::NewHeadlinesText(0, 0), "0 new of 0");
}

TEST(EngineFlags, addsTheFlagOnceAndKeepsTheFlagsGiven) {
  const char* flag = "--force-renderer-accessibility";
  const struct {
    const char* given;
    // The flag counts as given when it stands as a whole word or is followed by "=" and a value. A
    // trailing space in the given flags serves as the separator, so no second one is added.
    const char* result;
  } cases[] = {
      {"", "--force-renderer-accessibility"},
      {"--disable-gpu", "--disable-gpu --force-renderer-accessibility"},
      {"--disable-gpu --no-first-run ",
       "--disable-gpu --no-first-run --force-renderer-accessibility"},
      {"--force-renderer-accessibility", "--force-renderer-accessibility"},
      {" --a --force-renderer-accessibility\t--b", " --a --force-renderer-accessibility\t--b"},
      {"--force-renderer-accessibility=basic", "--force-renderer-accessibility=basic"},
      // Another flag that only begins with it is another flag.
      {"--force-renderer-accessibility-x",
       "--force-renderer-accessibility-x --force-renderer-accessibility"},
      {"x--force-renderer-accessibility",
       "x--force-renderer-accessibility --force-renderer-accessibility"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::WithEngineFlag(c.given, flag), c.result) << c.given;
}

}  // namespace
