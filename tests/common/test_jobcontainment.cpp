// SPDX-License-Identifier: MIT
#include "common/jobcontainment.h"

#include <fcntl.h>
#include <linux/sched.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/isolatedjob.h"
#include "tests/support/testfolder.h"

namespace {

using common::JobEnd;
using common::JobSink;

// Tells how an attempt went: the errno it was refused with (0 when it went
// through) and, after a space, the process it made, if any.
void Tell(const JobSink& output, int error, pid_t made = 0) {
  output(std::to_string(error) + (made > 0 ? " " + std::to_string(made) : "") + "\n");
}

// What a new process does if it gets one: leaves its group and session, then
// waits to be found alive.
[[noreturn]] void Linger() {
  ::setsid();
  for (;;) ::pause();
}

void TellMade(const JobSink& output, pid_t made) {
  if (made == 0) Linger();
  Tell(output, made < 0 ? errno : 0, made);
}

void Fork(std::string_view, const JobSink& output) { TellMade(output, ::fork()); }

void ForkCall(std::string_view, const JobSink& output) {
#ifdef SYS_fork
  TellMade(output, static_cast<pid_t>(::syscall(SYS_fork)));
#else
  Tell(output, EPERM);
#endif
}

void Vfork(std::string_view, const JobSink& output) {
  const pid_t made = ::vfork();
  if (made == 0) ::_exit(0);
  Tell(output, made < 0 ? errno : 0, made);
}

void CloneProcess(std::string_view, const JobSink& output) {
  TellMade(output, static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0)));
}

void Clone3(std::string_view, const JobSink& output) {
  clone_args arguments = {};
  arguments.exit_signal = SIGCHLD;
  TellMade(output, static_cast<pid_t>(::syscall(SYS_clone3, &arguments, sizeof arguments)));
}

void Exec(std::string_view, const JobSink& output) {
  char* const arguments[] = {const_cast<char*>("/bin/true"), nullptr};
  ::execv("/bin/true", arguments);
  Tell(output, errno);
}

void Spawn(std::string_view, const JobSink& output) {
  char* const arguments[] = {const_cast<char*>("/bin/true"), nullptr};
  pid_t made = 0;
  const int error = ::posix_spawn(&made, "/bin/true", nullptr, nullptr, arguments, environ);
  Tell(output, error, error == 0 ? made : 0);
}

void Thread(std::string_view input, const JobSink& output) {
  std::string text;
  std::thread([&text, input] { text = "thread read " + std::string(input); }).join();
  output(text);
}

// Reads the file "kept" of the folder its input names, then tries each way of
// changing the folder, telling for each its name and how it went.
void ChangeFiles(std::string_view input, const JobSink& output) {
  const std::filesystem::path folder(input);
  const std::string kept = folder / "kept", made = folder / "made";
  std::ifstream reading(kept);
  output(std::string(std::istreambuf_iterator<char>(reading), {}) + "\n");
  const auto tell = [&output](const char* name, int result) {
    output(name);
    Tell(output, result < 0 ? errno : 0);
  };
  const auto open = [](const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    return fd;
  };
  tell("append ", open(kept, O_WRONLY | O_APPEND));
  tell("open to truncate ", open(kept, O_RDONLY | O_TRUNC));
  tell("truncate ", ::truncate(kept.c_str(), 0));
  tell("create ", open(made, O_WRONLY | O_CREAT | O_EXCL));
  tell("mkdir ", ::mkdir((folder / "folder").c_str(), 0700));
  tell("symlink ", ::symlink(kept.c_str(), made.c_str()));
  tell("link ", ::link(kept.c_str(), made.c_str()));
  tell("rename ", ::rename(kept.c_str(), made.c_str()));
  tell("unlink ", ::unlink(kept.c_str()));
  tell("mkfifo ", ::mkfifo(made.c_str(), 0600));
}

class JobContainment : public ::testing::Test {
 protected:
  common::JobHelper m_helper{
      {Fork, ForkCall, Vfork, CloneProcess, Clone3, Exec, Spawn, Thread, ChangeFiles}};
  common::JobLimits m_limits = [] {
    common::JobLimits limits;
    limits.deadline = std::chrono::seconds(10);
    return limits;
  }();

  std::string Run(common::JobFunction job, std::string_view input = {}) {
    std::string output;
    const common::JobOutcome outcome =
        m_helper.Run(job, input, m_limits, [&output](std::string_view piece) { output += piece; });
    EXPECT_EQ(outcome.end, JobEnd::Done) << outcome.description;
    return output;
  }
};

TEST_F(JobContainment, aJobStartsNoProcessNorProgram) {
  const std::string refused = std::to_string(EPERM) + "\n";
  const struct {
    const char* name;
    common::JobFunction job;
    std::string told;
  } cases[] = {
      {"fork", Fork, refused},
      {"the fork system call", ForkCall, refused},
      {"vfork", Vfork, refused},
      {"clone of a process", CloneProcess, refused},
      // Unreadable flags: told it is missing, as glibc's threads need.
      {"clone3", Clone3, std::to_string(ENOSYS) + "\n"},
      {"exec /bin/true", Exec, refused},
      {"posix_spawn /bin/true", Spawn, refused},
  };
  for (const auto& c : cases) {
    const std::string told = Run(c.job);
    EXPECT_EQ(told, c.told) << c.name;
    // Whatever it made, even out of its group and session, has gone.
    std::istringstream words(told);
    int error = 0;
    pid_t made = 0;
    if (words >> error >> made) {
      EXPECT_NE(::kill(made, 0), 0) << c.name << " left " << made << " alive";
      EXPECT_EQ(errno, ESRCH) << c.name;
      ::kill(made, SIGKILL);
    }
  }
}

TEST_F(JobContainment, aJobStillStartsThreads) {
  EXPECT_EQ(Run(Thread, "input"), "thread read input");
}

TEST_F(JobContainment, aJobReadsFilesAndChangesNone) {
  if (!common::JobFileWritesRefused()) GTEST_SKIP() << "this kernel has no Landlock";
  const std::filesystem::path folder = testsupport::FreshTestFolder("rezi-jobcontainment");
  std::ofstream(folder / "kept") << "kept text";
  std::istringstream told(Run(ChangeFiles, folder.string()));
  std::string line;
  ASSERT_TRUE(std::getline(told, line));
  EXPECT_EQ(line, "kept text");
  int attempts = 0;
  for (; std::getline(told, line); ++attempts) {
    const std::size_t space = line.rfind(' ');
    EXPECT_NE(line.substr(space + 1), "0") << line.substr(0, space) << " went through";
  }
  EXPECT_EQ(attempts, 10);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"kept"});
  std::ifstream kept(folder / "kept");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept text");
  std::filesystem::remove_all(folder);
}

}  // namespace
