// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace shell {

// The browser engine's command-line flags as given (blank-separated), with
// the flag added at their end unless it stands among them already (alone or
// with a value after "=").
std::string WithEngineFlag(std::string_view flags, std::string_view flag);

}  // namespace shell
