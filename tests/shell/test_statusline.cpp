// SPDX-License-Identifier: MIT
#include "shell/statusline.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(StatusLine, keepsWhatItShowsOnlyForDone) {
  const struct {
    const char* status;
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

}  // namespace
