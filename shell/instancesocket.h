// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/filedescriptor.h"

namespace shell {

// The one window per user: the running program listens on a local socket in
// a folder private to the user; a start sends its address there and a NUL,
// and the running program answers this byte once it has taken the address.
inline constexpr char AddressTaken = '\x06';
inline constexpr const char* InstanceSocketName = "rezi-duveruv.socket";
// How long a start waits for the running program's answer before it takes
// that program for gone.
inline constexpr std::chrono::milliseconds AnswerBound{10000};

class InstanceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder of the socket: runtimeFolder (XDG_RUNTIME_DIR) where it is an
// absolute folder of the user's that no one else may enter, else
// fallbackBase/rezi-duveruv-UID, created so. Throws InstanceError when
// neither is the user's alone.
std::string InstanceFolder(const char* runtimeFolder, uid_t user,
                           std::string_view fallbackBase = "/tmp");

struct InstanceClaim {
  // The running program took the address.
  bool handedOver = false;
  // Otherwise: the socket this process now listens on, and what identifies
  // its file at the path (a later start may replace it).
  common::FileDescriptor listener;
  std::string socketPath;
  ino_t socketFile = 0;
  long long socketMade = 0;
};

// Hands the address (empty for none) to the program listening at socketPath;
// when none answers within bound (no socket, a socket its program left
// behind, a program that does not answer), listens there itself. Starts at
// the same moment take turns by a lock beside the socket. Throws
// InstanceError when it can do neither.
InstanceClaim ClaimInstance(const std::string& socketPath, std::string_view address,
                            std::chrono::milliseconds bound = AnswerBound);

// Removes the claim's socket file, unless a later start has replaced it
// with its own.
void ReleaseInstance(const InstanceClaim& claim);

}  // namespace shell
