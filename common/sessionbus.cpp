// SPDX-License-Identifier: MIT
#include "common/sessionbus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace common {

// Sets a dead-end bus address when the environment offers no bus to use. The first function
// decides from its arguments and the socket's file status alone; the second feeds it the
// environment and stores any answer.
std::optional<std::string> SessionBusAddressAgainstAutolaunch(const char* named,
                                                              const char* runtimeFolder) {
  if (named != nullptr && *named != '\0') return std::nullopt;
  // The library takes the folder's socket when this user owns it.
  if (runtimeFolder != nullptr && *runtimeFolder != '\0') {
    const std::string socket = std::string(runtimeFolder) + "/bus";
    struct stat info = {};
    // Checks only type and owner; no connection is tried.
    if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid())
      return std::nullopt;
  }
  return "disabled:";
}

void KeepSessionBusFromAutolaunching() {
  // The variable may exist but be empty, so setenv must overwrite.
  if (const std::optional<std::string> address = SessionBusAddressAgainstAutolaunch(
          std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR")))
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
}

}  // namespace common
