// SPDX-License-Identifier: MIT
#include "shell/sandboxrule.h"

namespace shell {

// Answers true only for effective user 0, and flushes the notice before returning.
bool PaneWithoutSandbox(uid_t effectiveUser, std::FILE* notices) {
  if (effectiveUser != 0) return false;
  std::fwrite(WithoutSandboxNotice.data(), 1, WithoutSandboxNotice.size(), notices);
  std::fflush(notices);
  return true;
}

}  // namespace shell
