// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>
#include <utility>

namespace common {

// Owns a POSIX file descriptor and closes it when it goes; -1 owns nothing.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Close(); }

  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  // Closes now; false when the close itself failed (errno tells why).
  bool Close();

 private:
  int m_fd = -1;
};

// Writes all of bytes, resuming after signals and short writes; a socket is
// written without raising SIGPIPE. False when the descriptor takes no more,
// with errno telling why (ENOSPC for a write that took nothing).
bool WriteAll(int fd, std::string_view bytes);

}  // namespace common
