// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string_view>

namespace shell {

inline constexpr std::string_view WithoutSandboxNotice =
    "rezi-duveruv: running as root: the browser pane runs without its sandbox\n";

// Qt WebEngine will not start as root with its sandbox on, so root alone runs
// the pane without it; true then, after the notice is written to `notices`.
bool PaneWithoutSandbox(uid_t effectiveUser, std::FILE* notices);

}  // namespace shell
