// SPDX-License-Identifier: MIT
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>

#include "common/textfile.h"

namespace testsupport {

// Runs the write in a child whose files may grow to `limit` bytes (SIGXFSZ
// ignored, so the write comes back short), as on a folder that fills up.
// Gives the text of the common::FileError it threw, or what went wrong instead.
inline std::string FailureUnderSizeLimit(const std::function<void()>& write, rlim_t limit) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(report[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit size{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(3);
    int code = 1;
    std::string text = "the write did not fail";
    try {
      write();
    } catch (const common::FileError& e) {
      code = 0;
      text = e.what();
    } catch (...) {
      code = 2;
      text = "the write failed with another exception";
    }
    (void)!::write(report[1], text.data(), text.size());
    ::_exit(code);
  }
  ::close(report[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  ::close(report[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return "the child did not exit: " + text;
  if (WEXITSTATUS(status) != 0)
    return "child status " + std::to_string(WEXITSTATUS(status)) + ": " + text;
  return text;
}

}  // namespace testsupport
