// SPDX-License-Identifier: MIT
#include "shell/statusline.h"

#include "common/text.h"

namespace shell {

std::optional<std::string> StatusLineText(std::string_view statusText) {
  if (common::Trimmed(statusText) == "Done") return std::nullopt;
  return std::string(statusText);
}

}  // namespace shell
