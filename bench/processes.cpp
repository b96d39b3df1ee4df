// SPDX-License-Identifier: MIT
#include "bench/processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// Measures a process from both sides. A case program reports its own peak memory and result line
// on standard output, while the runner spawns it, timestamps what arrives through a pipe and
// collects its exit status. The two sides agree on plain text: the line that starts with "items="
// both carries the values that are later looked up by name and tells the reader to stop. The
// median then condenses repeated runs.
extern char** environ;

namespace bench {

// Gives -1 when the status file cannot be opened or has no VmHWM line.
long PeakResidentKib() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

void PrintOutcome(int items, double operationMilliseconds) {
  std::printf("items=%d op_ms=%.3f maxrss_kib=%ld\n", items, operationMilliseconds,
              PeakResidentKib());
  // Standard output is fully buffered on a pipe, so without the flush the closing line would reach
  // the runner only at exit.
  std::fflush(stdout);
}

ChildRun RunChild(const std::vector<std::string>& argv, const std::string& marker,
                  const std::string& errorLog) {
  int out[2];
  // Close-on-exec keeps both original pipe ends out of the child; the dup2 copy on its standard
  // output survives.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  ChildRun run;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  // Reads until the program's closing line; helpers it leaves behind may
  // hold the pipe open after it has gone.
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Taken once per read, before parsing, so lines arriving in one chunk share a time.
    const auto now = Clock::now();
    run.output.append(buffer, static_cast<std::size_t>(got));
    pending.append(buffer, static_cast<std::size_t>(got));
    bool done = false;
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      // An unfinished line stays in pending until a later read brings its newline.
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (run.markerMilliseconds < 0 && !marker.empty() && line.rfind(marker, 0) == 0) {
        run.markerMilliseconds = std::chrono::duration<double, std::milli>(now - start).count();
      }
      if (line.rfind("items=", 0) == 0 || line.rfind("painted", 0) == 0) done = true;
    }
    if (done) break;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.wallMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  ::close(out[0]);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

double OutputValue(const std::string& output, const std::string& name, double fallback) {
  const std::string key = name + "=";
  std::size_t at = output.find(key);
  // Skips matches inside a longer name: "ms" is not found in "op_ms=12.5", where an underscore
  // precedes it.
  while (at != std::string::npos && at > 0 && output[at - 1] != ' ' && output[at - 1] != '\n') {
    at = output.find(key, at + 1);
  }
  if (at == std::string::npos) return fallback;
  return std::strtod(output.c_str() + at + key.size(), nullptr);
}

// Sorts its own copy. {4, 1, 3, 2} gives 2.5; an empty list gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace bench
