// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace Module1 {

// Show commands of the system's shell, as far as the program uses them.
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMAXIMIZED = 3;

// Hands the file (here a URL) to the desktop's default handler: every link
// the program opens goes out here, as shell::HandlerAddress gives it.
// Gives a result above 32 when the handler took it, as the Windows shell
// does, and raises no failure. Parameters and the show command are passed on
// where the platform knows them; the desktop handler here takes neither.
int OpenUrl(const std::string& file, const std::optional<std::string>& parameters, int showCommand);

}  // namespace Module1
