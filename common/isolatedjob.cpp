// SPDX-License-Identifier: MIT
#include "common/isolatedjob.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "common/addresssanitizer.h"
#include "common/filedescriptor.h"
#include "common/jobcontainment.h"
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

// The most one request's input may be, read by the helper.
constexpr std::uint64_t MaxInputBytes = std::uint64_t{1} << 30;

// The frame from the helper to its caller at a job's end.
constexpr char EndFrame = 'E';
// From the caller to the helper: a request, and a stop of the job running
// now (one that comes after its job has ended is passed over).
constexpr char RequestTag = 'R';
constexpr char StopTag = 'S';
constexpr std::size_t RequestHeaderBytes = 32;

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
  // What the job hands out is memory it takes too, held for it by its caller.
  const std::size_t outputCap = AddressSpaceCapApplies() && limits.addressSpaceBytes > 0
                                    ? std::min(limits.addressSpaceBytes, MaxJobOutputBytes)
                                    : MaxJobOutputBytes;
  std::size_t written = 0;
  try {
    job(input, [output, outputCap, &written](std::string_view piece) {
      written += piece.size();
      if (written > outputCap) throw std::bad_alloc();
      if (WriteAll(output, piece)) return;
      if (errno == ENOSPC || errno == ENOMEM || errno == EFBIG) throw std::bad_alloc();
      throw std::runtime_error("the job's output cannot be written");
    });
  } catch (const std::bad_alloc&) {
    status = ExitOutOfMemory;
  } catch (...) {
    status = ExitFailed;
  }
  ::_exit(status);
}

// Memory for a job's output, shared with the processes that run it.
FileDescriptor NewOutput() {
  return FileDescriptor(::memfd_create("rezi-job-output", MFD_CLOEXEC | MFD_ALLOW_SEALING));
}

// The output a job's process wrote, once no process writes it any more:
// sealed, so that nothing can change or shorten it while it is read, and
// mapped. Empty when there is none or it cannot be sealed.
JobOutput MapOutput(const FileDescriptor& output) {
  JobOutput mapped;
  if (!output.valid()) return mapped;
  if (::fcntl(output.get(), F_ADD_SEALS,
              F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    return mapped;
  struct stat status = {};
  if (::fstat(output.get(), &status) != 0 || status.st_size <= 0 ||
      static_cast<std::uint64_t>(status.st_size) > MaxJobOutputBytes)
    return mapped;
  const auto size = static_cast<std::size_t>(status.st_size);
  void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, output.get(), 0);
  if (bytes == MAP_FAILED) return mapped;
  mapped.owner = std::shared_ptr<const void>(
      bytes, [size](const void* at) { ::munmap(const_cast<void*>(at), size); });
  mapped.bytes = std::string_view(static_cast<const char*>(bytes), size);
  return mapped;
}

JobOutcome OutcomeOf(int status, const rusage& usage, bool killedAtDeadline, bool stopped) {
  JobOutcome outcome;
  outcome.peakResidentBytes = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
  if (stopped) {
    outcome.end = JobEnd::Stopped;
  } else if (killedAtDeadline) {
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

enum class WaitEnd { Ended, Killed, CallerGone, Stopped };

// Waits until the child's end of the pipe closes (its process has ended),
// the deadline passes, the caller goes (watch, when not -1, hangs up) or a
// stop arrives on watch.
WaitEnd WaitForEnd(int ended, Clock::time_point deadline, int watch) {
  for (;;) {
    const int wait = MillisecondsUntil(deadline);
    if (wait == 0) return WaitEnd::Killed;
    pollfd watches[2] = {{ended, POLLIN, 0}, {watch, POLLIN, 0}};
    const int ready = ::poll(watches, watch >= 0 ? 2 : 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return WaitEnd::Killed;
    if (watch >= 0 && (watches[1].revents & POLLIN) != 0) {
      char tag = 0;
      const ssize_t count = ::read(watch, &tag, 1);
      if (count < 0 && errno == EINTR) continue;
      return count == 1 && tag == StopTag ? WaitEnd::Stopped : WaitEnd::CallerGone;
    }
    if (watch >= 0 && (watches[1].revents & (POLLHUP | POLLERR)) != 0) return WaitEnd::CallerGone;
    if (watches[0].revents == 0) continue;
    char byte;
    const ssize_t count = ::read(ended, &byte, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return WaitEnd::Ended;
  }
}

// Forks the job's child, which writes its output to output, and waits for
// its end or its deadline. watch, when not -1, is a descriptor whose hang-up
// means the caller has gone, and on which StopTag stops the job.
JobOutcome Supervise(JobFunction job, std::string_view input, const JobLimits& limits, int output,
                     int watch) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {JobEnd::Failed, 0, 0, "no pipe for the job"};
  FileDescriptor waiting(ends[0]), running(ends[1]);
  const Clock::time_point deadline = Clock::now() + limits.deadline;
  const pid_t supervisor = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) return {JobEnd::Failed, 0, 0, "the job's process could not be started"};
  if (child == 0) {
    if (!ContainJobProcess(supervisor)) ::_exit(ExitFailed);
    waiting.Close();
    if (watch >= 0) ::close(watch);
    // The pipe's end stays open in the child until its process ends.
    RunInChild(job, input, limits, output);
  }
  ::setpgid(child, child);
  running.Close();
  const WaitEnd end = WaitForEnd(waiting.get(), deadline, watch);
  waiting.Close();
  // The whole group, before the child is reaped and its number freed.
  if (::kill(-child, SIGKILL) != 0) ::kill(child, SIGKILL);
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  return OutcomeOf(status, usage, end == WaitEnd::Killed, end == WaitEnd::Stopped);
}

// Reads what comes next from the caller: a request's tag with the descriptor
// sent with it, and for a request its header.
bool ReceiveRequest(int socket, char& tag, char* header, FileDescriptor& output) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  iovec part{&tag, 1};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t count;
  do {
    count = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (count < 0 && errno == EINTR);
  if (count <= 0) return false;
  for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr;
       item = CMSG_NXTHDR(&message, item)) {
    if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_RIGHTS &&
        item->cmsg_len == CMSG_LEN(sizeof(int))) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(item), sizeof fd);
      output = FileDescriptor(fd);
    }
  }
  if (tag != RequestTag) return true;
  return ReadExact(socket, header, RequestHeaderBytes, Clock::time_point::max());
}

// Sends a request (its tag and header) with the descriptor the job's output
// goes to.
bool SendRequest(int socket, std::string_view header, int output) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  iovec part{const_cast<char*>(header.data()), header.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* item = CMSG_FIRSTHDR(&message);
  item->cmsg_level = SOL_SOCKET;
  item->cmsg_type = SCM_RIGHTS;
  item->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(item), &output, sizeof output);
  ssize_t count;
  do {
    count = ::sendmsg(socket, &message, MSG_NOSIGNAL);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return false;
  return WriteAll(socket, header.substr(static_cast<std::size_t>(count)));
}

// The helper's loop: one request at a time, until its caller goes.
// A request: RequestTag with the output's descriptor, job index, deadline in
// ms, address-space cap, input size, input.
[[noreturn]] void Serve(int socket, const std::vector<JobFunction>& jobs) {
  ::signal(SIGPIPE, SIG_IGN);
  const auto forever = Clock::time_point::max();
  for (;;) {
    char tag = 0;
    char header[RequestHeaderBytes];
    FileDescriptor output;
    if (!ReceiveRequest(socket, tag, header, output)) ::_exit(0);
    if (tag == StopTag) continue;
    if (tag != RequestTag) ::_exit(1);
    const std::uint64_t index = ReadLittleEndian(header);
    JobLimits limits;
    limits.deadline = std::chrono::milliseconds(ReadLittleEndian(header + 8));
    limits.addressSpaceBytes = ReadLittleEndian(header + 16);
    const std::uint64_t size = ReadLittleEndian(header + 24);
    if (size > MaxInputBytes) ::_exit(1);
    std::string input(size, '\0');
    if (!ReadExact(socket, input.data(), input.size(), forever)) ::_exit(0);
    JobOutcome outcome{JobEnd::Failed, 0, 0, "no such job"};
    if (!output.valid()) {
      outcome.description = "no memory for the job's output";
    } else if (index < jobs.size()) {
      outcome = Supervise(jobs[index], input, limits, output.get(), socket);
    }
    output.Close();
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
[[maybe_unused]] JobOutcome RunInline(JobFunction job, std::string_view input, JobOutput& output) {
  JobOutcome outcome;
  auto written = std::make_shared<std::string>();
  try {
    job(input, [&written](std::string_view piece) { written->append(piece); });
    outcome.end = JobEnd::Done;
  } catch (const std::bad_alloc&) {
    outcome.end = JobEnd::MemoryExceeded;
  } catch (const std::exception& e) {
    outcome.description = e.what();
  }
  output.bytes = *written;
  output.owner = std::move(written);
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) == 0)
    outcome.peakResidentBytes = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
  return outcome;
}

// Hands a job's whole output to a sink.
template <typename Run>
JobOutcome Sunk(const JobSink& sink, const Run& run) {
  JobOutput output;
  const JobOutcome outcome = run(output);
  if (!output.bytes.empty()) sink(output.bytes);
  return outcome;
}

std::unique_ptr<JobHelper>& ProgramHelper() {
  static std::unique_ptr<JobHelper> helper;
  return helper;
}

}  // namespace

bool AddressSpaceCapApplies() { return !UnderAddressSanitizer; }

void JobStop::Stop() {
  const std::lock_guard lock(m_mutex);
  m_stopped = true;
  if (m_interrupt) m_interrupt();
}

bool JobStop::Stopped() const {
  const std::lock_guard lock(m_mutex);
  return m_stopped;
}

void JobStop::Arm(std::function<void()> interrupt) {
  const std::lock_guard lock(m_mutex);
  m_interrupt = std::move(interrupt);
  if (m_stopped) m_interrupt();
}

void JobStop::Disarm() {
  const std::lock_guard lock(m_mutex);
  m_interrupt = nullptr;
}

namespace {

thread_local JobStop* ThreadStop = nullptr;

}  // namespace

JobStopForThisThread::JobStopForThisThread(JobStop& stop) : m_previous(ThreadStop) {
  ThreadStop = &stop;
}

JobStopForThisThread::~JobStopForThisThread() { ThreadStop = m_previous; }

namespace {

// Arms the stop, if there is one, for as long as it lives.
class ArmedStop {
 public:
  ArmedStop(JobStop* stop, std::function<void()> interrupt) : m_stop(stop) {
    if (m_stop != nullptr) m_stop->Arm(std::move(interrupt));
  }
  ~ArmedStop() {
    if (m_stop != nullptr) m_stop->Disarm();
  }
  ArmedStop(const ArmedStop&) = delete;
  ArmedStop& operator=(const ArmedStop&) = delete;

 private:
  JobStop* m_stop;
};

bool StoppedBefore(const JobLimits& limits) {
  return limits.stop != nullptr && limits.stop->Stopped();
}

const JobOutcome NotStarted{JobEnd::Stopped, 0, 0, {}};

// One byte, written whole or not at all, never blocking, never raising SIGPIPE.
void SendStop(int fd) {
  const char tag = StopTag;
  while (::send(fd, &tag, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EINTR) {
  }
}

}  // namespace

namespace {

std::vector<void (*)()>& Preparations() {
  static std::vector<void (*)()> preparations;
  return preparations;
}

}  // namespace

void PrepareJobHelper(void (*preparation)()) {
#ifdef REZI_JOBS_IN_PROCESS
  preparation();
#else
  Preparations().push_back(preparation);
#endif
}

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
    for (void (*preparation)() : Preparations()) preparation();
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
                          JobOutput& output) {
  output = {};
  const auto found = std::find(m_jobs.begin(), m_jobs.end(), job);
  if (found == m_jobs.end()) return {JobEnd::Failed, 0, 0, "the job is not in the helper's table"};
  const FileDescriptor written = NewOutput();
  if (!written.valid()) return {JobEnd::Failed, 0, 0, "no memory for the job's output"};
  const std::lock_guard lock(m_mutex);
  if (StoppedBefore(limits)) return NotStarted;
  if (!m_socket.valid()) return {JobEnd::HelperGone, 0, 0, m_gone};
  JobOutcome outcome =
      RunLocked(static_cast<std::size_t>(found - m_jobs.begin()), input, limits, written.get());
  if (outcome.end == JobEnd::HelperGone) {
    m_gone = outcome.description;
    Abandon();
    return outcome;
  }
  output = MapOutput(written);
  return outcome;
}

JobOutcome JobHelper::Run(JobFunction job, std::string_view input, const JobLimits& limits,
                          const JobSink& sink) {
  return Sunk(sink, [&](JobOutput& output) { return Run(job, input, limits, output); });
}

JobOutcome JobHelper::RunLocked(std::size_t index, std::string_view input, const JobLimits& limits,
                                int output) {
  std::string request(1, RequestTag);
  AppendLittleEndian(request, index);
  AppendLittleEndian(request, static_cast<std::uint64_t>(std::max<std::chrono::milliseconds::rep>(
                                  limits.deadline.count(), 0)));
  AppendLittleEndian(request, limits.addressSpaceBytes);
  AppendLittleEndian(request, input.size());
  if (!SendRequest(m_socket.get(), request, output) || !WriteAll(m_socket.get(), input))
    return {JobEnd::HelperGone, 0, 0, "the helper process has ended"};
  // A stop goes after the whole request, and before the next one.
  const ArmedStop armed(limits.stop, [socket = m_socket.get()] { SendStop(socket); });
  const Clock::time_point until = Clock::now() + limits.deadline + HelperGrace;
  const JobOutcome lost{JobEnd::HelperGone, 0, 0,
                        "the helper process has ended or does not answer"};
  char header[9];
  if (!ReadExact(m_socket.get(), header, sizeof header, until) || header[0] != EndFrame)
    return lost;
  char rest[24];
  if (!ReadExact(m_socket.get(), rest, sizeof rest, until)) return lost;
  JobOutcome outcome;
  outcome.end = static_cast<JobEnd>(ReadLittleEndian(header + 1));
  outcome.signal = static_cast<int>(ReadLittleEndian(rest));
  outcome.peakResidentBytes = ReadLittleEndian(rest + 8);
  outcome.description.resize(std::min<std::uint64_t>(ReadLittleEndian(rest + 16), 1 << 16));
  if (!ReadExact(m_socket.get(), outcome.description.data(), outcome.description.size(), until))
    return lost;
  return outcome;
}

void StartJobHelper(std::vector<JobFunction> jobs) {
#ifndef REZI_JOBS_IN_PROCESS
  if (!ProgramHelper()) ProgramHelper() = std::make_unique<JobHelper>(std::move(jobs));
#else
  (void)jobs;
#endif
}

namespace {
std::atomic<std::size_t> StartedJobs{0};
}  // namespace

std::size_t JobsStarted() { return StartedJobs.load(); }

JobOutcome RunJob(JobFunction job, std::string_view input, const JobLimits& jobLimits,
                  JobOutput& output) {
  ++StartedJobs;
  JobLimits limits = jobLimits;
  if (limits.stop == nullptr) limits.stop = ThreadStop;
#ifdef REZI_JOBS_IN_PROCESS
  if (StoppedBefore(limits)) return NotStarted;
  return RunInline(job, input, output);
#else
  // Forking here, where threads may run, would leave the job's process only
  // what is safe after fork: a program that never started its helper is told.
  if (!ProgramHelper())
    return {JobEnd::Failed, 0, 0,
            "no job helper was started (StartJobHelper must run first thing in main)"};
  return ProgramHelper()->Run(job, input, limits, output);
#endif
}

JobOutcome RunJob(JobFunction job, std::string_view input, const JobLimits& limits,
                  const JobSink& sink) {
  return Sunk(sink, [&](JobOutput& output) { return RunJob(job, input, limits, output); });
}

}  // namespace common
