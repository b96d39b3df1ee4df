// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace common {

#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

// The path of a file of the program: the folder, one separator and the name.
// A folder that already ends in the separator (a root) gets no second one;
// only the last character is looked at.
std::string ProgramFilePath(std::string_view folder, std::string_view name,
                            char separator = PathSeparator);

}  // namespace common
