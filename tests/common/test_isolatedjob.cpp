// SPDX-License-Identifier: MIT
#include "common/isolatedjob.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/filedescriptor.h"

namespace {

using common::JobEnd;
using common::JobLimits;
using common::JobOutcome;
using std::chrono::milliseconds;

// Runs small jobs in other processes and checks how their ends are reported: done, failed,
// signalled, stopped, past the deadline or past the memory cap. The job functions come first, and
// the JobRunners fixture sends them through RunJobInChild or a JobHelper, expecting the same from
// both. Output comes back piece by piece through a sink that the tests join into one string. The
// RunJob test without a helper expects that none was started, so within one process it has to run
// before the test that calls StartJobHelper.
constexpr std::size_t MiB = std::size_t{1} << 20;

// Echoes its input back, ten times in a row.
void Echo(std::string_view input, const common::JobSink& output) {
  for (int i = 0; i < 10; ++i) output(input);
}

void Loop(std::string_view, const common::JobSink& output) {
  // Sent before the loop, so the tests can check that output handed over before a forced end still
  // arrives.
  output("started");
  // The empty volatile asm counts as a side effect; a loop without one may be assumed to end, and
  // the compiler could drop it.
  for (;;) asm volatile("");
}

// Loops as Loop does, once it has written a byte to the descriptor its input
// names (a job's process writes no file).
void MarkAndLoop(std::string_view fd, const common::JobSink& output) {
  output("started");
  common::WriteAll(std::stoi(std::string(fd)), "r");
  for (;;) asm volatile("");
}

// Touches 32 MiB at a time until the allocation fails.
void Allocate(std::string_view, const common::JobSink&) {
  std::vector<std::string> blocks;
  // Filling with 'x' writes to the pages, so the memory becomes resident and not just reserved.
  // Only the exception of a failed allocation ends this loop.
  for (;;) blocks.emplace_back(32 * MiB, 'x');
}

void Crash(std::string_view, const common::JobSink& output) {
  output("before");
  // The default action, also where a sanitizer runtime would catch the fault.
  ::signal(SIGSEGV, SIG_DFL);
  ::raise(SIGSEGV);
}

void Throw(std::string_view, const common::JobSink&) { throw std::runtime_error("thrown"); }

// Writes 64 MiB of output, a mebibyte at a time.
void Flood(std::string_view, const common::JobSink& output) {
  const std::string mebibyte(MiB, 'f');
  for (int i = 0; i < 64; ++i) output(mebibyte);
}

// A few megabytes of output that differ at every byte position.
std::string Pattern() {
  std::string text(5 * MiB + 123, '\0');
  // Adding i / 251 keeps the bytes from repeating every 256: at i = 0 the byte is 0, at i = 256
  // the sum is 1792 + 1 = 1793, whose low byte is 1. A lost, doubled or swapped block therefore
  // shows in the comparison.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 + i / 251);
  return text;
}

// What one run gave. The time covers the whole runner call, so starting a child counts towards it.
struct JobRun {
  JobOutcome outcome;
  std::string output;
  std::chrono::steady_clock::duration took;
};

template <typename Runner>
JobRun Time(Runner&& runner, common::JobFunction job, std::string_view input,
            const JobLimits& limits) {
  JobRun run;
  const auto start = std::chrono::steady_clock::now();
  // The sink may be called many times with pieces of any size; appending copies each one, so no
  // view is kept after its call.
  run.outcome = runner(job, input, limits, [&](std::string_view piece) { run.output += piece; });
  run.took = std::chrono::steady_clock::now() - start;
  return run;
}

// Jobs run as the program runs them: in children of its helper.
class JobRunners : public ::testing::Test {
 protected:
  JobRun RunOne(common::JobFunction job, std::string_view input, const JobLimits& limits) {
    return Time([this](auto&&... args) { return m_helper.Run(args...); }, job, input, limits);
  }
  // Made before the helper, whose children inherit its writing end.
  std::pair<common::FileDescriptor, common::FileDescriptor> m_running = [] {
    int ends[2] = {-1, -1};
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    return std::pair(common::FileDescriptor(ends[0]), common::FileDescriptor(ends[1]));
  }();
  common::JobHelper m_helper{{Echo, Loop, MarkAndLoop, Allocate, Crash, Throw, Flood}};
};

TEST_F(JobRunners, reportHowEachJobEnded) {
  const std::string pattern = Pattern();
  struct Case {
    const char* name;
    common::JobFunction job;
    std::string input;
    JobEnd end;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"finishes, output intact", Echo, pattern, JobEnd::Done,
       [&] {
         std::string ten;
         for (int i = 0; i < 10; ++i) ten += pattern;
         return ten;
       }()},
      {"loops", Loop, "", JobEnd::DeadlineExceeded, "started"},
      {"crashes", Crash, "", JobEnd::Signalled, "before"},
      {"throws", Throw, "", JobEnd::Failed, ""},
  };
  JobLimits limits;
  limits.deadline = milliseconds(1500);
  limits.addressSpaceBytes = 512 * MiB;
  for (const Case& c : cases) {
    const JobRun run = RunOne(c.job, c.input, limits);
    EXPECT_EQ(run.outcome.end, c.end) << c.name;
    EXPECT_TRUE(run.output == c.output) << c.name << ": " << run.output.size() << " bytes";
    EXPECT_LT(run.took, std::chrono::seconds(10)) << c.name;
    EXPECT_GT(run.outcome.peakResidentBytes, 0u) << c.name;
  }
  EXPECT_EQ(RunOne(Crash, "", limits).outcome.signal, SIGSEGV);
  const JobRun loop = RunOne(Loop, "", limits);
  EXPECT_GE(loop.took, milliseconds(1500));
}

TEST_F(JobRunners, stopAJobAtItsMemoryCap) {
  if (!common::AddressSpaceCapApplies()) GTEST_SKIP() << "no address-space cap in this build";
  JobLimits limits;
  limits.deadline = milliseconds(20000);
  limits.addressSpaceBytes = 256 * MiB;
  const JobRun run = RunOne(Allocate, "", limits);
  EXPECT_EQ(run.outcome.end, JobEnd::MemoryExceeded);
  // The child touched what it got: its peak lies near the cap, never past it.
  EXPECT_GT(run.outcome.peakResidentBytes, 128 * MiB);
  EXPECT_LT(run.outcome.peakResidentBytes, 256 * MiB + 64 * MiB);
}

TEST_F(JobRunners, stopEndsTheRunningJobAndKeepsOthersGoing) {
  JobLimits limits;
  limits.deadline = milliseconds(60000);
  common::JobStop stop;
  limits.stop = &stop;
  // The job writes to a pipe once it runs; the stop comes then.
  bool ran = false;
  std::thread stopper([&stop, &ran, fd = m_running.first.get()] {
    pollfd watch{fd, POLLIN, 0};
    ran = ::poll(&watch, 1, 30'000) == 1;
    stop.Stop();
  });
  const auto start = std::chrono::steady_clock::now();
  const JobRun run = RunOne(MarkAndLoop, std::to_string(m_running.second.get()), limits);
  stopper.join();
  EXPECT_TRUE(ran) << "the job never ran";
  EXPECT_EQ(run.outcome.end, JobEnd::Stopped);
  EXPECT_EQ(run.output, "started");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
  // A job under a stop given before it starts does not run.
  EXPECT_EQ(RunOne(Echo, "x", limits).outcome.end, JobEnd::Stopped);
  EXPECT_EQ(RunOne(Echo, "x", limits).output, "");

  // A stop that comes as its job ends leaves the next job in step.
  common::JobStop late;
  limits.stop = &late;
  std::thread racer([&late] { late.Stop(); });
  const JobRun ended = RunOne(Echo, "y", limits);
  racer.join();
  EXPECT_TRUE(ended.outcome.end == JobEnd::Done || ended.outcome.end == JobEnd::Stopped);
  limits.stop = nullptr;
  const JobRun next = RunOne(Echo, "z", limits);
  EXPECT_EQ(next.outcome.end, JobEnd::Done);
  EXPECT_EQ(next.output, "zzzzzzzzzz");
}

// Forking where threads may run is unsafe: without its helper a program
// gets a failure that says what is missing, and no job runs.
TEST(RunJob, failsAndSaysSoWithoutAHelper) {
  JobLimits limits;
  limits.deadline = milliseconds(20000);
  std::string output;
  const JobOutcome outcome =
      common::RunJob(Echo, "a", limits, [&output](std::string_view piece) { output += piece; });
  EXPECT_EQ(outcome.end, JobEnd::Failed);
  EXPECT_EQ(outcome.description,
            "no job helper was started (StartJobHelper must run first thing in main)");
  EXPECT_EQ(output, "");
}

TEST(RunJob, takesTheStopOfItsThreadWhereItsLimitsNameNone) {
  common::StartJobHelper({Echo});
  common::JobStop stopped;
  stopped.Stop();
  JobLimits limits;
  limits.deadline = milliseconds(20000);
  std::string output;
  const auto sink = [&output](std::string_view piece) { output += piece; };
  {
    // Holds for this thread and this block only: job "b" on another thread and job "d" after the
    // block both finish.
    const common::JobStopForThisThread forThisThread(stopped);
    EXPECT_EQ(common::RunJob(Echo, "a", limits, sink).end, JobEnd::Stopped);
    std::thread other(
        [&] { EXPECT_EQ(common::RunJob(Echo, "b", limits, sink).end, JobEnd::Done); });
    other.join();
    common::JobStop own;
    // A stop named in the limits takes the place of the thread's: "c" finishes although the
    // thread's stop is already given.
    limits.stop = &own;
    EXPECT_EQ(common::RunJob(Echo, "c", limits, sink).end, JobEnd::Done);
    limits.stop = nullptr;
  }
  EXPECT_EQ(common::RunJob(Echo, "d", limits, sink).end, JobEnd::Done);
  // No 'a' appears, as the stopped job gave no output.
  EXPECT_EQ(output, std::string(10, 'b') + std::string(10, 'c') + std::string(10, 'd'));
}

// The output a job hands out is memory it takes: past the cap it is stopped.
TEST_F(JobRunners, countTheOutputAgainstTheMemoryCap) {
  if (!common::AddressSpaceCapApplies()) GTEST_SKIP() << "no address-space cap in this build";
  JobLimits limits;
  limits.deadline = milliseconds(20000);
  limits.addressSpaceBytes = 32 * MiB;
  const JobRun run = RunOne(Flood, "", limits);
  EXPECT_EQ(run.outcome.end, JobEnd::MemoryExceeded);
  EXPECT_LE(run.output.size(), 32 * MiB);
  limits.addressSpaceBytes = 512 * MiB;
  const JobRun within = RunOne(Flood, "", limits);
  EXPECT_EQ(within.outcome.end, JobEnd::Done);
  EXPECT_EQ(within.output, std::string(64 * MiB, 'f'));
}

TEST(JobHelper, reportsItsEndInsteadOfHanging) {
  common::JobHelper helper({Echo, Loop});
  JobLimits limits;
  limits.deadline = milliseconds(2000);
  ASSERT_EQ(helper.Run(Echo, "x", limits, [](std::string_view) {}).end, JobEnd::Done);
  ASSERT_GT(helper.Pid(), 0);
  ::kill(helper.Pid(), SIGKILL);
  // The first attempt meets a helper that has just been killed, the second one already found gone;
  // both must return the same end and soon.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto start = std::chrono::steady_clock::now();
    const JobOutcome outcome = helper.Run(Echo, "x", limits, [](std::string_view) {});
    EXPECT_EQ(outcome.end, JobEnd::HelperGone);
    EXPECT_NE(outcome.description.find("helper process has ended"), std::string::npos)
        << outcome.description;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  }
}

TEST(JobHelper, runsOnlyJobsOfItsTable) {
  common::JobHelper helper({Echo});
  // Loop never returns by itself and the limits are the defaults, so the refusal has to come
  // before the job starts.
  const JobOutcome outcome = helper.Run(Loop, "", {}, [](std::string_view) {});
  EXPECT_EQ(outcome.end, JobEnd::Failed);
}

TEST(JobHelper, passesOnWhatTheSinkThrows) {
  common::JobHelper helper({Echo});
  // The sink runs in this process, and its exception must reach the caller with its type kept,
  // although the job may still have output to send.
  EXPECT_THROW(helper.Run(Echo, "abc", {},
                          [](std::string_view) { throw std::invalid_argument("bad frame"); }),
               std::invalid_argument);
  // The helper is still in step: the next job runs.
  std::string output;
  EXPECT_EQ(helper.Run(Echo, "z", {}, [&](std::string_view piece) { output += piece; }).end,
            JobEnd::Done);
  EXPECT_EQ(output, "zzzzzzzzzz");
}

}  // namespace
