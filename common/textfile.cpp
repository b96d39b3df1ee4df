// SPDX-License-Identifier: MIT
#include "common/textfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/filedescriptor.h"

namespace common {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
  throw FileError("cannot " + what + " " + path + ": " + std::strerror(error));
}

struct PathParts {
  std::string folder;
  std::string name;
};

PathParts Split(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Reads the rest of an open file.
bool ReadAll(int fd, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// The folder of the file, open and locked against the other writers of that
// folder. A filesystem without such locks lets the write go on unlocked.
FileDescriptor LockedFolder(const std::string& path, const std::string& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) Fail("write", path, errno);
  while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
  }
  return fd;
}

// A name in the folder that no file has: a dot, the file's name, a suffix.
std::string TemporaryName(const std::string& name, int attempt) {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%ld-%u-%llx-%d", static_cast<long>(::getpid()),
                counter.fetch_add(1), static_cast<unsigned long long>(now), attempt);
  return "." + name + suffix;
}

// Writes the parts into a temporary in the folder and renames it over the
// file, which keeps its mode where it has one.
void Replace(const std::string& path, int folder, const std::string& name,
             std::initializer_list<std::string_view> parts, std::optional<mode_t> mode) {
  std::string temporary;
  FileDescriptor file;
  for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
    temporary = TemporaryName(name, attempt);
    file = FileDescriptor(::openat(folder, temporary.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.valid() && errno != EEXIST) break;
  }
  if (!file.valid()) Fail("write", path, errno);
  const auto failAndRemove = [&](int error) {
    file.Close();
    ::unlinkat(folder, temporary.c_str(), 0);
    Fail("write", path, error);
  };
  if (mode && ::fchmod(file.get(), *mode) != 0) failAndRemove(errno);
  for (const std::string_view part : parts) {
    if (!WriteAll(file.get(), part)) failAndRemove(errno);
  }
  if (::fsync(file.get()) != 0) failAndRemove(errno);
  if (!file.Close()) failAndRemove(errno);
  if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) failAndRemove(errno);
  // The new file is in place; flushing its name too is all that is left, and
  // its failure cannot bring the old file back.
  ::fsync(folder);
}

// The mode of the file the write replaces, or nothing when there is none; a
// folder in its place is refused before anything is written.
std::optional<mode_t> ReplacedMode(const std::string& path, const struct stat& info) {
  if (S_ISDIR(info.st_mode)) Fail("open", path, EISDIR);
  return info.st_mode & 07777;
}

}  // namespace

void WriteTextFile(const std::string& path, std::string_view text) {
  const PathParts parts = Split(path);
  const FileDescriptor folder = LockedFolder(path, parts.folder);
  struct stat info = {};
  const bool exists = ::fstatat(folder.get(), parts.name.c_str(), &info, 0) == 0;
  Replace(path, folder.get(), parts.name, {text}, exists ? ReplacedMode(path, info) : std::nullopt);
}

void AppendTextFile(const std::string& path, std::string_view text) {
  const PathParts parts = Split(path);
  const FileDescriptor folder = LockedFolder(path, parts.folder);
  std::string before;
  std::optional<mode_t> mode;
  FileDescriptor existing(::openat(folder.get(), parts.name.c_str(), O_RDONLY | O_CLOEXEC));
  if (existing.valid()) {
    struct stat info = {};
    if (::fstat(existing.get(), &info) != 0) Fail("read", path, errno);
    mode = ReplacedMode(path, info);
    if (!ReadAll(existing.get(), before)) Fail("read", path, errno);
  } else if (errno != ENOENT) {
    Fail("open", path, errno);
  }
  Replace(path, folder.get(), parts.name, {before, text}, mode);
}

std::string ReadTextFile(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    const int error = errno;
    if (error == ENOENT) throw FileMissing("no file " + path);
    Fail("open", path, error);
  }
  std::string bytes;
  if (!ReadAll(file.get(), bytes)) Fail("read", path, errno);
  return bytes;
}

}  // namespace common
