// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace Module1 {

// Show commands of the system's shell, as far as the program uses them.
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMAXIMIZED = 3;

// Every link the program opens goes out here, to the desktop's handler, as
// shell::HandlerAddress gives it; above 32 when the handler took it.
int OpenUrl(const std::string& file, const std::optional<std::string>& parameters, int showCommand);

}  // namespace Module1
