// SPDX-License-Identifier: MIT
#include "common/programfolder.h"

#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace common {

std::string ProgramFilePath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

namespace {

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Makes one folder; one that exists already counts as made. Gives whether
// it was made now.
bool MakeOneFolder(const std::string& folder, mode_t mode) {
  if (::mkdir(folder.c_str(), mode) == 0) return true;
  const int error = errno;
  struct stat info = {};
  if (error == EEXIST && ::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return false;
    throw FileError("cannot create the folder " + folder + ": a file of that name is in the way");
  }
  throw FileError("cannot create the folder " + folder + ": " + std::strerror(error));
}

// The program's own folder as it found it: the user's, not a link, and
// readable by the user alone once this has run.
std::string MakeOwnFolder(const std::string& folder) {
  if (MakeOneFolder(folder, 0700)) return {};
  struct stat info = {};
  if (::lstat(folder.c_str(), &info) != 0)
    throw FileError("cannot use the folder " + folder + ": " + std::strerror(errno));
  if (S_ISLNK(info.st_mode))
    throw FolderRefused("the folder " + folder + " is a symbolic link, not a folder of your own");
  if (info.st_uid != ::geteuid())
    throw FolderRefused("the folder " + folder + " belongs to another user");
  const mode_t mode = info.st_mode & 07777;
  if ((mode & 07077) == 0) return {};
  if (::chmod(folder.c_str(), 0700) != 0)
    throw FileError("cannot make the folder " + folder + " yours alone: " + std::strerror(errno));
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
  return "made the folder " + folder + " readable by you alone (its mode was " + octal + ")";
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

std::string MakeProgramFolder(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Each parent in turn, from the first below the root.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (path[slash - 1] == '/') continue;  // a doubled separator
    MakeOneFolder(path.substr(0, slash), 0777);
  }
  if (path.empty() || path == "/") return {};
  return MakeOwnFolder(path);
}

}  // namespace common
