// SPDX-License-Identifier: MIT
#include "shell/instancesocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace shell {
namespace {

using Clock = std::chrono::steady_clock;

std::string Described(const std::string& what) { return what + ": " + std::strerror(errno); }

// Whether path is a folder owned by user that no one else may enter.
bool PrivateFolder(const std::string& path, uid_t user) {
  struct stat info = {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == user &&
         (info.st_mode & 077) == 0;
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for the events on fd until the deadline; false when they did not come.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    struct pollfd watched = {fd, events, 0};
    const int ready = ::poll(&watched, 1, MillisecondsLeft(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

sockaddr_un SocketAddress(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path))
    throw InstanceError("the socket's path is too long for a local socket: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

enum class Answer { Taken, NoneListens, NoAnswer };

// Sends the address and a NUL to the program at the socket and waits for its answer.
Answer HandOver(const sockaddr_un& to, std::string_view address, Clock::time_point deadline) {
  common::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) throw InstanceError(Described("no local socket"));
  // A full backlog refuses for now: its program may yet take the start.
  while (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    if (errno == ENOENT || errno == ECONNREFUSED) return Answer::NoneListens;
    if (errno != EAGAIN && errno != EINTR) return Answer::NoneListens;
    if (MillisecondsLeft(deadline) == 0) return Answer::NoAnswer;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string message(address);
  message.push_back('\0');
  std::string_view unsent = message;
  while (!unsent.empty()) {
    const ssize_t sent = ::send(socket.get(), unsent.data(), unsent.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      unsent.remove_prefix(static_cast<std::size_t>(sent));
    } else if (errno == EAGAIN) {
      if (!WaitFor(socket.get(), POLLOUT, deadline)) return Answer::NoAnswer;
    } else if (errno != EINTR) {
      return Answer::NoAnswer;
    }
  }
  for (;;) {
    if (!WaitFor(socket.get(), POLLIN, deadline)) return Answer::NoAnswer;
    char answer = 0;
    const ssize_t got = ::recv(socket.get(), &answer, 1, 0);
    if (got == 1) return answer == AddressTaken ? Answer::Taken : Answer::NoAnswer;
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) return Answer::NoAnswer;
  }
}

// Holds the lock beside the socket until it goes; takes it within the bound,
// else goes on without it (a start stopped while it held the lock).
class StartLock {
 public:
  StartLock(const std::string& path, Clock::time_point deadline)
      : m_file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (!m_file.valid()) return;
    while (::flock(m_file.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      if (MillisecondsLeft(deadline) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  common::FileDescriptor m_file;
};

}  // namespace

std::string InstanceFolder(const char* runtimeFolder, uid_t user, std::string_view fallbackBase) {
  if (runtimeFolder != nullptr && runtimeFolder[0] == '/' && PrivateFolder(runtimeFolder, user))
    return runtimeFolder;
  const std::string folder =
      std::string(fallbackBase) + "/rezi-duveruv-" + std::to_string(static_cast<unsigned>(user));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw InstanceError(Described("cannot make the folder " + folder));
  if (!PrivateFolder(folder, user))
    throw InstanceError(folder + " is not a folder of this user's alone");
  return folder;
}

InstanceClaim ClaimInstance(const std::string& socketPath, std::string_view address,
                            std::chrono::milliseconds bound) {
  const sockaddr_un where = SocketAddress(socketPath);
  const Clock::time_point deadline = Clock::now() + bound;
  const StartLock turn(socketPath + ".lock", Clock::now() + 2 * bound);
  InstanceClaim claim;
  if (HandOver(where, address, deadline) == Answer::Taken) {
    claim.handedOver = true;
    return claim;
  }
  // What is left at the path is a socket no program answers on.
  struct stat info = {};
  if (::lstat(socketPath.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) throw InstanceError(socketPath + " is there and is no socket");
    if (::unlink(socketPath.c_str()) != 0 && errno != ENOENT)
      throw InstanceError(Described("cannot remove the old socket " + socketPath));
  }
  // Bound under a name of its own and then moved to the path: the toolkit
  // removes a listening socket's file by the name it was bound to when it
  // closes, and a program taken for gone must not remove its successor's.
  const std::string ownName = socketPath + "." + std::to_string(::getpid());
  ::unlink(ownName.c_str());
  common::FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) throw InstanceError(Described("no local socket"));
  const sockaddr_un boundWhere = SocketAddress(ownName);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&boundWhere), sizeof boundWhere) !=
          0 ||
      ::listen(listener.get(), 16) != 0)
    throw InstanceError(Described("cannot listen on " + socketPath));
  if (::rename(ownName.c_str(), socketPath.c_str()) != 0 ||
      ::lstat(socketPath.c_str(), &info) != 0) {
    const std::string failure = Described("cannot listen on " + socketPath);
    ::unlink(ownName.c_str());
    throw InstanceError(failure);
  }
  claim.listener = std::move(listener);
  claim.socketPath = socketPath;
  claim.socketFile = info.st_ino;
  claim.socketMade =
      static_cast<long long>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return claim;
}

void ReleaseInstance(const InstanceClaim& claim) {
  struct stat info = {};
  if (claim.socketPath.empty() || ::lstat(claim.socketPath.c_str(), &info) != 0) return;
  const long long made =
      static_cast<long long>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  if (info.st_ino == claim.socketFile && made == claim.socketMade)
    ::unlink(claim.socketPath.c_str());
}

}  // namespace shell
