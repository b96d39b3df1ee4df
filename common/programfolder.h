// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/textfile.h"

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

// A program folder the program will not use: a link, or another user's.
class FolderRefused : public FileError {
 public:
  using FileError::FileError;
};

// `mkdir -p`, the folder itself readable by its user alone: one that exists
// must be a real folder of the user's, and is made 0700 when it is wider.
// Gives a line that says what was changed, empty when nothing was.
std::string MakeProgramFolder(const std::string& folder);

}  // namespace common
