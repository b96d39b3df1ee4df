// SPDX-License-Identifier: MIT
#include "common/programfolder.h"

namespace common {

std::string ProgramFilePath(std::string_view folder, std::string_view name, char separator) {
  std::string path(folder);
  if (path.empty() || path.back() != separator) path += separator;
  path += name;
  return path;
}

}  // namespace common
