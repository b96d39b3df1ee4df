// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/filedescriptor.h"

namespace common {

// Receives a job's output: inside the job, piece by piece, as the job writes
// it; for a caller, the whole output at once when the job has ended.
using JobSink = std::function<void(std::string_view piece)>;

// A job: reads its input, writes its output through the sink. Running out of
// memory shows as std::bad_alloc; any other exception ends the job as failed.
using JobFunction = void (*)(std::string_view input, const JobSink& output);

class JobStop;

// Bounds of one job, held from outside the job's process.
struct JobLimits {
  std::chrono::milliseconds deadline{60'000};
  // Address space the job may add to what its process has mapped at the
  // start; 0 for no cap. Not applied in AddressSanitizer builds, which
  // reserve terabytes of address space.
  std::size_t addressSpaceBytes = 0;
  // When set, stops the job from another thread.
  JobStop* stop = nullptr;
};

enum class JobEnd {
  Done,              // the job returned
  DeadlineExceeded,  // stopped at its deadline
  MemoryExceeded,    // ran out of memory under its cap
  Signalled,         // ended by a signal it raised or received
  Failed,            // threw, or its process could not be started
  HelperGone,        // the helper process has ended or does not answer
  Stopped,           // stopped through its JobStop, or not started for it
};

struct JobOutcome {
  JobEnd end = JobEnd::Failed;
  int signal = 0;  // for Signalled
  // Peak resident memory of the job's process; 0 when unknown.
  std::size_t peakResidentBytes = 0;
  // For Failed and HelperGone: what went wrong.
  std::string description;
};

// Lets another thread stop a job at once: after Stop(), a job run under it
// ends (its process killed) and gives JobEnd::Stopped, and a job started
// under it later does not run. Outlives every job run under it.
class JobStop {
 public:
  void Stop();
  bool Stopped() const;

  // For the runners of jobs: makes interrupt the way Stop() reaches the job
  // running now, and runs it at once when Stop() came first; Disarm() ends
  // that before the runner goes on.
  void Arm(std::function<void()> interrupt);
  void Disarm();

 private:
  mutable std::mutex m_mutex;
  bool m_stopped = false;
  std::function<void()> m_interrupt;
};

// While it lives, puts every job that RunJob runs on this thread under the
// stop, where the job's limits name none of their own: for work that runs
// jobs deep in calls that take no stop.
class JobStopForThisThread {
 public:
  explicit JobStopForThisThread(JobStop& stop);
  ~JobStopForThisThread();
  JobStopForThisThread(const JobStopForThisThread&) = delete;
  JobStopForThisThread& operator=(const JobStopForThisThread&) = delete;

 private:
  JobStop* m_previous;
};

// A job's whole output, read in place: the job's process writes it into
// memory shared with the caller (sealed once the job has ended, so that it
// never changes), and the caller maps it; nothing is copied on the way.
struct JobOutput {
  std::shared_ptr<const void> owner;  // keeps bytes valid
  std::string_view bytes;
};

// The most output one job may write, past any cap.
inline constexpr std::size_t MaxJobOutputBytes = std::size_t{1} << 30;

// True where JobLimits::addressSpaceBytes is applied.
bool AddressSpaceCapApplies();

// A helper process that runs jobs from a fixed table, each in a child of its
// own under the limits. The child writes its output into memory its caller
// gave with the request, which the helper passes on and never reads. Start it
// while the process has one thread only: the helper is a fork of it.
class JobHelper {
 public:
  explicit JobHelper(std::vector<JobFunction> jobs);
  ~JobHelper();
  JobHelper(const JobHelper&) = delete;
  JobHelper& operator=(const JobHelper&) = delete;

  // Runs the job (one of the table) in the helper, blocking; one job at a
  // time, callers on other threads wait. A helper that has ended or does not
  // answer a little past the deadline gives HelperGone, now and after.
  // The output is what the job wrote, however it ended.
  JobOutcome Run(JobFunction job, std::string_view input, const JobLimits& limits,
                 JobOutput& output);
  // The same, handing the whole output to sink (not called when it is empty).
  JobOutcome Run(JobFunction job, std::string_view input, const JobLimits& limits,
                 const JobSink& sink);
  pid_t Pid() const { return m_pid; }

 private:
  JobOutcome RunLocked(std::size_t index, std::string_view input, const JobLimits& limits,
                       int output);
  void Abandon();

  std::vector<JobFunction> m_jobs;
  std::mutex m_mutex;
  FileDescriptor m_socket;
  pid_t m_pid = -1;
  std::string m_gone;
};

// Starts the program's helper; call first thing in main(), before any thread
// exists. Jobs are named by their place in this table, never by address.
void StartJobHelper(std::vector<JobFunction> jobs);

// Work the helper does once when it starts, before its first job, for what
// every job's child would otherwise do again (a library's set-up); asked
// for before StartJobHelper. Where jobs run in process, it runs at once.
void PrepareJobHelper(void (*preparation)());

// Blocking, from any thread; limits without a stop take this thread's. Inline
// (no deadline or cap) where the build runs jobs in process.
JobOutcome RunJob(JobFunction job, std::string_view input, const JobLimits& limits,
                  JobOutput& output);
JobOutcome RunJob(JobFunction job, std::string_view input, const JobLimits& limits,
                  const JobSink& sink);

// How many jobs RunJob has started in this process, each in a child of its own.
std::size_t JobsStarted();

}  // namespace common
