// SPDX-License-Identifier: MIT
#include "shell/statusline.h"

#include "common/text.h"

namespace shell {

// Words the status line's texts from a pane status, counts or a title, with no state kept between
// calls.
std::optional<std::string> StatusLineText(std::string_view statusText) {
  // Only the comparison ignores blanks and it minds case: " Done " gives nothing, while " done "
  // is returned with its blanks.
  if (common::Trimmed(statusText) == "Done") return std::nullopt;
  return std::string(statusText);
}

std::string LoadOutcomeText(std::size_t count) {
  if (count == 0) return "No headlines listed";
  if (count == 1) return "1 headline listed";
  return std::to_string(count) + " headlines listed";
}

std::string NewHeadlinesText(std::size_t newCount, std::size_t count) {
  return std::to_string(newCount) + " new of " + std::to_string(count);
}

std::string HeadlineShownText(std::string_view title) {
  return "Headline page shown: " + std::string(title);
}

}  // namespace shell
