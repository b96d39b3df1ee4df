// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace common {

// An address that connects nowhere, where D-Bus would otherwise autolaunch a
// bus (none named, none at $XDG_RUNTIME_DIR/bus): autolaunch forks this
// threaded process and leaves a bus behind that outlives the program.
std::optional<std::string> SessionBusAddressAgainstAutolaunch(const char* named,
                                                              const char* runtimeFolder);

// Names that address in the environment, which the pane's helper processes
// inherit. Call before any thread starts.
void KeepSessionBusFromAutolaunching();

}  // namespace common
