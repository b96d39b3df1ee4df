// SPDX-License-Identifier: MIT
#include "common/textfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/filedescriptor.h"

namespace common {
namespace {

// Reads, writes and appends whole text files, converting between the program's UTF-8 and the
// system code page on the way. On Windows the conversion goes through UTF-16; elsewhere the bytes
// are copied as they are. Each file operation opens its own descriptor and keeps nothing between
// calls. Failures are thrown as FileError, usually through Fail with the errno of the call that
// failed.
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

// Reads the rest of an open file, up to one byte past the limit.
bool ReadAll(int fd, std::string& bytes, std::size_t limit) {
  char buffer[65536];
  while (bytes.size() <= limit) {
    const std::size_t room = std::min(sizeof buffer, limit + 1 - bytes.size());
    const ssize_t n = ::read(fd, buffer, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

std::string SizeText(std::size_t bytes) {
  return bytes % (std::size_t{1} << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                             : std::to_string(bytes) + " bytes";
}

// Opens a file of the program's for reading: only a regular file, and
// without waiting should it be a pipe. Gives an invalid descriptor with
// errno set when there is none at all.
FileDescriptor OpenRegular(int folder, const std::string& name, const std::string& path,
                           std::size_t limit) {
  FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return file;
  struct stat info = {};
  if (::fstat(file.get(), &info) != 0) Fail("read", path, errno);
  if (S_ISDIR(info.st_mode)) Fail("open", path, EISDIR);
  if (!S_ISREG(info.st_mode)) throw FileError("cannot read " + path + ": it is not a regular file");
  if (static_cast<std::size_t>(info.st_size) > limit)
    throw FileError("cannot read " + path + ": it is larger than " + SizeText(limit));
  return file;
}

void ReadRegular(int fd, const std::string& path, std::string& bytes, std::size_t limit) {
  if (!ReadAll(fd, bytes, limit)) Fail("read", path, errno);
  if (bytes.size() > limit)
    throw FileError("cannot read " + path + ": it is larger than " + SizeText(limit));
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
  FileDescriptor existing = OpenRegular(folder.get(), parts.name, path, MaxTextFileBytes);
  if (existing.valid()) {
    struct stat info = {};
    if (::fstat(existing.get(), &info) != 0) Fail("read", path, errno);
    mode = ReplacedMode(path, info);
    ReadRegular(existing.get(), path, before, MaxTextFileBytes);
  } else if (errno != ENOENT) {
    Fail("open", path, errno);
  }
  Replace(path, folder.get(), parts.name, {before, text}, mode);
}

std::string ReadTextFile(const std::string& path, std::size_t limit) {
  const FileDescriptor file = OpenRegular(AT_FDCWD, path, path, limit);
  if (!file.valid()) {
    const int error = errno;
    if (error == ENOENT) throw FileMissing("no file " + path);
    Fail("open", path, error);
  }
  std::string bytes;
  ReadRegular(file.get(), path, bytes, limit);
  return bytes;
}

}  // namespace common
