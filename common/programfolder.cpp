// SPDX-License-Identifier: MIT
#include "common/programfolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/textfile.h"

namespace common {

std::string ProgramFilePath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

namespace {

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Makes one folder; one that exists already counts as made.
void MakeOneFolder(const std::string& folder, mode_t mode) {
  if (::mkdir(folder.c_str(), mode) == 0) return;
  const int error = errno;
  struct stat info = {};
  if (error == EEXIST && ::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return;
    throw FileError("cannot create the folder " + folder + ": a file of that name is in the way");
  }
  throw FileError("cannot create the folder " + folder + ": " + std::strerror(error));
}

}  // namespace

std::optional<std::string> UserDataProgramFolder(const char* xdgDataHome, const char* home,
                                                 const char* accountHome) {
  std::string data;
  if (IsAbsolute(xdgDataHome)) {
    data = xdgDataHome;
  } else {
    const char* base = IsAbsolute(home) ? home : accountHome;
    if (!IsAbsolute(base)) return std::nullopt;
    data = ProgramFilePath(base, ".local/share");
  }
  return ProgramFilePath(data, UserDataFolderName);
}

void MakeProgramFolder(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Each parent in turn, from the first below the root.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (path[slash - 1] == '/') continue;  // a doubled separator
    MakeOneFolder(path.substr(0, slash), 0777);
  }
  if (path.empty() || path == "/") return;
  MakeOneFolder(path, 0700);
}

}  // namespace common
