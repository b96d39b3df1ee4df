// SPDX-License-Identifier: MIT
#include "shell/engineflags.h"

#include <algorithm>

namespace shell {

// Compares the flags one blank-separated token at a time and returns them untouched at the first
// match; otherwise appends the flag, adding a space only where needed.
std::string WithEngineFlag(std::string_view flags, std::string_view flag) {
  constexpr std::string_view Blanks = " \t\n";
  for (std::size_t start = flags.find_first_not_of(Blanks); start != std::string_view::npos;) {
    const std::size_t end = std::min(flags.find_first_of(Blanks, start), flags.size());
    const std::string_view given = flags.substr(start, end - start);
    // Past the equality test, a token starting with the flag is longer, so the index is in range;
    // "--ab=1" matches "--ab", "--abc" does not.
    if (given == flag || (given.starts_with(flag) && given[flag.size()] == '=')) {
      return std::string(flags);
    }
    start = flags.find_first_not_of(Blanks, end);
  }
  std::string result(flags);
  if (!result.empty() && Blanks.find(result.back()) == std::string_view::npos) result += ' ';
  return result += flag;
}

}  // namespace shell
