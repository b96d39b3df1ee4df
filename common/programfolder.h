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

// The program's folder in the user's data folder, by the XDG base directory
// rule: "$XDG_DATA_HOME/rezi-duveruv" when XDG_DATA_HOME is an absolute path,
// else "$HOME/.local/share/rezi-duveruv". An unset, empty or relative value
// counts as absent; without an absolute HOME the home folder of the user's
// account entry stands in. Each argument is null when absent. Gives nothing
// when no absolute folder is known.
std::optional<std::string> UserDataProgramFolder(const char* xdgDataHome, const char* home,
                                                 const char* accountHome);

// Creates the folder and its missing parents, as `mkdir -p` does: the
// parents with the usual mode (0777 less the umask), the folder itself
// readable by its user alone (0700). A folder that exists is left as it is.
// Throws FileError when a part cannot be created or is not a folder.
void MakeProgramFolder(const std::string& folder);

}  // namespace common
