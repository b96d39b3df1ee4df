// SPDX-License-Identifier: MIT
#include "common/isolatedjob.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "common/addresssanitizer.h"
#include "common/filedescriptor.h"
#include "common/littleendian.h"

namespace common {
namespace {

using Clock = std::chrono::steady_clock;

// Exit statuses of a job's child.
constexpr int ExitDone = 0;
constexpr int ExitFailed = 70;
constexpr int ExitOutOfMemory = 71;

// How long past a job's deadline a caller waits for the helper's answer.
constexpr auto HelperGrace = std::chrono::seconds(5);

constexpr std::size_t RelayChunk = std::size_t{1} << 16;
// The most one request's input may be, read by the helper.
constexpr std::uint64_t MaxInputBytes = std::uint64_t{1} << 30;

// Frames from the helper to its caller.
constexpr char DataFrame = 'D';
constexpr char EndFrame = 'E';

int MillisecondsUntil(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count() + 1, 0, 1 << 30));
}

// Reads exactly size bytes, unless the end of the stream, an error or the
// time limit comes first.
bool ReadExact(int fd, char* into, std::size_t size, Clock::time_point until) {
  while (size > 0) {
    pollfd watch{fd, POLLIN, 0};
    const int ready = ::poll(&watch, 1, MillisecondsUntil(until));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t count = ::read(fd, into, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    into += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

std::size_t MappedBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long pages = 0;
  const int read = std::fscanf(statm, "%lu", &pages);
  std::fclose(statm);
  return read == 1 ? pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

void ApplyLimits(const JobLimits& limits) {
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  // A backstop for a child the supervisor fails to stop at its deadline.
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(limits.deadline).count() + 2;
  const rlimit cpu{static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds + 2)};
  ::setrlimit(RLIMIT_CPU, &cpu);
  if (AddressSpaceCapApplies() && limits.addressSpaceBytes > 0) {
    // The cap counts from what is mapped now, shared libraries included.
    const rlim_t cap = MappedBytes() + limits.addressSpaceBytes;
    const rlimit space{cap, cap};
    ::setrlimit(RLIMIT_AS, &space);
  }
}

[[noreturn]] void RunInChild(JobFunction job, std::string_view input, const JobLimits& limits,
                             int output) {
  ApplyLimits(limits);
  int status = ExitDone;
  // What the job hands out is memory it takes too, held for it by its reader.
  const std::size_t outputCap =
      AddressSpaceCapApplies() && limits.addressSpaceBytes > 0 ? limits.addressSpaceBytes : 0;
  std::size_t written = 0;
  try {
    job(input, [output, outputCap, &written](std::string_view piece) {
      written += piece.size();
      if (outputCap > 0 && written > outputCap) throw std::bad_alloc();
      if (!WriteAll(output, piece)) throw std::runtime_error("the job's reader has gone");
    });
  } catch (const std::bad_alloc&) {
    status = ExitOutOfMemory;
  } catch (...) {
    status = ExitFailed;
  }
  ::_exit(status);
}

JobOutcome OutcomeOf(int status, const rusage& usage, bool killedAtDeadline) {
  JobOutcome outcome;
  outcome.peakResidentBytes = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
  if (killedAtDeadline) {
    outcome.end = JobEnd::DeadlineExceeded;
  } else if (WIFEXITED(status)) {
    switch (WEXITSTATUS(status)) {
      case ExitDone:
        outcome.end = JobEnd::Done;
        break;
      case ExitOutOfMemory:
        outcome.end = JobEnd::MemoryExceeded;
        break;
      default:
        outcome.end = JobEnd::Failed;
        outcome.description = "the job failed";
        break;
    }
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
    outcome.end = outcome.signal == SIGXCPU ? JobEnd::DeadlineExceeded : JobEnd::Signalled;
  }
  return outcome;
}

enum class RelayEnd { OutputEnded, Killed, ReceiverGone };

// Relays the child's output until it ends, the deadline passes, or the
// receiver goes.
RelayEnd RelayOutput(int output, Clock::time_point deadline,
                     const std::function<bool(std::string_view)>& relay, int watch) {
  char chunk[RelayChunk];
  for (;;) {
    const int wait = MillisecondsUntil(deadline);
    if (wait == 0) return RelayEnd::Killed;
    pollfd watches[2] = {{output, POLLIN, 0}, {watch, 0, 0}};
    const int ready = ::poll(watches, watch >= 0 ? 2 : 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return RelayEnd::Killed;
    if (watch >= 0 && (watches[1].revents & (POLLHUP | POLLERR | POLLIN)) != 0)
      return RelayEnd::ReceiverGone;
    if (watches[0].revents == 0) continue;
    const ssize_t count = ::read(output, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return RelayEnd::OutputEnded;
    if (!relay(std::string_view(chunk, static_cast<std::size_t>(count))))
      return RelayEnd::ReceiverGone;
  }
}

// Forks the job's child and relays its output until it ends or its deadline
// passes. relay returns false when the output's receiver has gone; watch,
// when not -1, is a descriptor whose hang-up means the same.
JobOutcome Supervise(JobFunction job, std::string_view input, const JobLimits& limits,
                     const std::function<bool(std::string_view)>& relay, int watch) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {JobEnd::Failed, 0, 0, "no pipe for the job"};
  FileDescriptor reading(ends[0]), writing(ends[1]);
  const Clock::time_point deadline = Clock::now() + limits.deadline;
  const pid_t child = ::fork();
  if (child < 0) return {JobEnd::Failed, 0, 0, "the job's process could not be started"};
  if (child == 0) {
    reading.Close();
    if (watch >= 0) ::close(watch);
    RunInChild(job, input, limits, writing.get());
  }
  writing.Close();
  const RelayEnd end = RelayOutput(reading.get(), deadline, relay, watch);
  reading.Close();
  if (end != RelayEnd::OutputEnded) ::kill(child, SIGKILL);
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  return OutcomeOf(status, usage, end == RelayEnd::Killed);
}

// The helper's loop: one request at a time, until its caller goes.
// A request: job index, deadline in ms, address-space cap, input size, input.
[[noreturn]] void Serve(int socket, const std::vector<JobFunction>& jobs) {
  ::signal(SIGPIPE, SIG_IGN);
  const auto forever = Clock::time_point::max();
  for (;;) {
    char header[32];
    if (!ReadExact(socket, header, sizeof header, forever)) ::_exit(0);
    const std::uint64_t index = ReadLittleEndian(header);
    JobLimits limits;
    limits.deadline = std::chrono::milliseconds(ReadLittleEndian(header + 8));
    limits.addressSpaceBytes = ReadLittleEndian(header + 16);
    const std::uint64_t size = ReadLittleEndian(header + 24);
    if (size > MaxInputBytes) ::_exit(1);
    std::string input(size, '\0');
    if (!ReadExact(socket, input.data(), input.size(), forever)) ::_exit(0);
    JobOutcome outcome{JobEnd::Failed, 0, 0, "no such job"};
    if (index < jobs.size()) {
      outcome = Supervise(
          jobs[index], input, limits,
          [socket](std::string_view piece) {
            std::string frame(1, DataFrame);
            AppendLittleEndian(frame, piece.size());
            return WriteAll(socket, frame) && WriteAll(socket, piece);
          },
          socket);
    }
    std::string end(1, EndFrame);
    AppendLittleEndian(end, static_cast<std::uint64_t>(outcome.end));
    AppendLittleEndian(end, static_cast<std::uint64_t>(outcome.signal));
    AppendLittleEndian(end, outcome.peakResidentBytes);
    AppendLittleEndian(end, outcome.description.size());
    end += outcome.description;
    if (!WriteAll(socket, end)) ::_exit(0);
  }
}

// Runs the job in this process; the deadline and cap do not apply.
[[maybe_unused]] JobOutcome RunInline(JobFunction job, std::string_view input,
                                      const JobSink& sink) {
  JobOutcome outcome;
  try {
    job(input, sink);
    outcome.end = JobEnd::Done;
  } catch (const std::bad_alloc&) {
    outcome.end = JobEnd::MemoryExceeded;
  } catch (const std::exception& e) {
    outcome.description = e.what();
  }
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) == 0)
    outcome.peakResidentBytes = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
  return outcome;
}

std::unique_ptr<JobHelper>& ProgramHelper() {
  static std::unique_ptr<JobHelper> helper;
  return helper;
}

}  // namespace

bool AddressSpaceCapApplies() { return !UnderAddressSanitizer; }

JobHelper::JobHelper(std::vector<JobFunction> jobs) : m_jobs(std::move(jobs)) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    m_gone = "the helper process could not be started";
    return;
  }
  FileDescriptor ours(ends[0]), helpers(ends[1]);
  m_pid = ::fork();
  if (m_pid == 0) {
    ours.Close();
    Serve(helpers.get(), m_jobs);
  }
  helpers.Close();
  if (m_pid < 0) {
    m_gone = "the helper process could not be started";
    return;
  }
  m_socket = std::move(ours);
}

JobHelper::~JobHelper() {
  m_socket.Close();
  if (m_pid > 0) {
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void JobHelper::Abandon() {
  m_socket.Close();
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  m_pid = -1;
}

JobOutcome JobHelper::Run(JobFunction job, std::string_view input, const JobLimits& limits,
                          const JobSink& sink) {
  const auto found = std::find(m_jobs.begin(), m_jobs.end(), job);
  if (found == m_jobs.end()) return {JobEnd::Failed, 0, 0, "the job is not in the helper's table"};
  const std::lock_guard lock(m_mutex);
  if (!m_socket.valid()) return {JobEnd::HelperGone, 0, 0, m_gone};
  JobOutcome outcome =
      RunLocked(static_cast<std::size_t>(found - m_jobs.begin()), input, limits, sink);
  if (outcome.end == JobEnd::HelperGone) {
    m_gone = outcome.description;
    Abandon();
  }
  return outcome;
}

JobOutcome JobHelper::RunLocked(std::size_t index, std::string_view input, const JobLimits& limits,
                                const JobSink& sink) {
  std::string request;
  AppendLittleEndian(request, index);
  AppendLittleEndian(request, static_cast<std::uint64_t>(std::max<std::chrono::milliseconds::rep>(
                                  limits.deadline.count(), 0)));
  AppendLittleEndian(request, limits.addressSpaceBytes);
  AppendLittleEndian(request, input.size());
  if (!WriteAll(m_socket.get(), request) || !WriteAll(m_socket.get(), input))
    return {JobEnd::HelperGone, 0, 0, "the helper process has ended"};
  const Clock::time_point until = Clock::now() + limits.deadline + HelperGrace;
  const JobOutcome lost{JobEnd::HelperGone, 0, 0,
                        "the helper process has ended or does not answer"};
  std::exception_ptr sinkFailure;
  std::string piece;
  for (;;) {
    char header[9];
    if (!ReadExact(m_socket.get(), header, sizeof header, until)) return lost;
    if (header[0] == DataFrame) {
      piece.resize(ReadLittleEndian(header + 1));
      if (!ReadExact(m_socket.get(), piece.data(), piece.size(), until)) return lost;
      // A sink that fails takes no more; the rest is read and dropped.
      if (!sinkFailure) {
        try {
          sink(piece);
        } catch (...) {
          sinkFailure = std::current_exception();
        }
      }
      continue;
    }
    if (header[0] != EndFrame) return lost;
    char rest[24];
    if (!ReadExact(m_socket.get(), rest, sizeof rest, until)) return lost;
    JobOutcome outcome;
    outcome.end = static_cast<JobEnd>(ReadLittleEndian(header + 1));
    outcome.signal = static_cast<int>(ReadLittleEndian(rest));
    outcome.peakResidentBytes = ReadLittleEndian(rest + 8);
    outcome.description.resize(std::min<std::uint64_t>(ReadLittleEndian(rest + 16), 1 << 16));
    if (!ReadExact(m_socket.get(), outcome.description.data(), outcome.description.size(), until))
      return lost;
    if (sinkFailure) std::rethrow_exception(sinkFailure);
    return outcome;
  }
}

JobOutcome RunJobInChild(JobFunction job, std::string_view input, const JobLimits& limits,
                         const JobSink& sink) {
  std::exception_ptr sinkFailure;
  const JobOutcome outcome = Supervise(
      job, input, limits,
      [&](std::string_view piece) {
        try {
          sink(piece);
          return true;
        } catch (...) {
          sinkFailure = std::current_exception();
          return false;
        }
      },
      -1);
  if (sinkFailure) std::rethrow_exception(sinkFailure);
  return outcome;
}

void StartJobHelper(std::vector<JobFunction> jobs) {
#ifndef REZI_JOBS_IN_PROCESS
  if (!ProgramHelper()) ProgramHelper() = std::make_unique<JobHelper>(std::move(jobs));
#else
  (void)jobs;
#endif
}

JobOutcome RunJob(JobFunction job, std::string_view input, const JobLimits& limits,
                  const JobSink& sink) {
#ifdef REZI_JOBS_IN_PROCESS
  (void)limits;
  return RunInline(job, input, sink);
#else
  if (ProgramHelper()) return ProgramHelper()->Run(job, input, limits, sink);
  static std::mutex oneAtATime;
  const std::lock_guard lock(oneAtATime);
  return RunJobInChild(job, input, limits, sink);
#endif
}

}  // namespace common
