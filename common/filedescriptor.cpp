// SPDX-License-Identifier: MIT
#include "common/filedescriptor.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace common {

// Gives up a descriptor at most once, and writes whole buffers to sockets and other descriptors
// alike.
bool FileDescriptor::Close() {
  if (m_fd < 0) return true;
  const int rc = ::close(m_fd);
  // Cleared even when close fails, so the destructor cannot close a reused number.
  m_fd = -1;
  return rc == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
  bool socket = true;
  while (!bytes.empty()) {
    ssize_t written = -1;
    if (socket) {
      written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      // A memfd or pipe lands here once; nothing was sent, so write starts at the same byte.
      if (written < 0 && errno == ENOTSOCK) {
        socket = false;
        continue;
      }
    } else {
      written = ::write(fd, bytes.data(), bytes.size());
    }
    if (written < 0 && errno == EINTR) continue;
    // A zero return sets no errno itself.
    if (written == 0) errno = ENOSPC;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace common
