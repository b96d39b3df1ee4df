// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace common {

// The folder, one slash and the name. A folder that already ends in a slash
// (the root) gets no second one; only the last character is looked at.
std::string ProgramFilePath(std::string_view folder, std::string_view name);

// Where the program keeps its three files (the program folder), chosen when
// it is built.
enum class ProgramFolderPlace {
  // The folder that holds the executable: a build run from its checkout.
  BesideExecutable,
  // The user's own data folder: an installed program, whose executable lies
  // in a folder of the system that it never writes to.
  UserDataFolder,
};

// The name of the program's folder in the user's data folder.
inline constexpr std::string_view UserDataFolderName = "rezi-duveruv";

// By the XDG base directory rule, where only absolute values count and the
// account's home stands in for HOME; nothing when no folder is absolute.
std::optional<std::string> UserDataProgramFolder(const char* xdgDataHome, const char* home,
                                                 const char* accountHome);

// `mkdir -p`, with the folder itself (when new) readable by its user alone.
void MakeProgramFolder(const std::string& folder);

}  // namespace common
