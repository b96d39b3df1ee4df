// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace common {

// Where the environment names no session bus and none listens at its usual
// place ($XDG_RUNTIME_DIR/bus), the D-Bus library autolaunches one: it forks
// the calling process, threads and all, to run dbus-launch (a child that can
// wait for ever on a lock another thread held), and the bus it starts
// outlives the program and records its address under the home folder.
// Gives the address to name instead, one that connects nowhere, so the
// program goes without a session bus; nothing where a bus is found without
// autolaunching.
std::optional<std::string> SessionBusAddressAgainstAutolaunch(const char* named,
                                                              const char* runtimeFolder);

// Names that address in the environment, which the pane's helper processes
// inherit. Call before any thread starts.
void KeepSessionBusFromAutolaunching();

}  // namespace common
