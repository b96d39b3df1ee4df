// SPDX-License-Identifier: MIT
#include "common/jobcontainment.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define REZI_LEAK_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define REZI_LEAK_SANITIZER 1
#endif
#endif

namespace common {
namespace {

// Set in a job's child once it is contained.
bool Contained = false;

// Debian 12's headers stop at ABI 2; the bit is the kernel's since ABI 3.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

// The filter checks the ABI a system call comes through against the build's
// own; elsewhere it is not applied.
#if defined(__x86_64__)
constexpr std::uint32_t FilterArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr std::uint32_t FilterArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t FilterArch = 0;
#endif

// Where a jump of the filter goes: on to the next instruction, or to one of
// the verdicts at the program's end; PastTest skips the argument test that
// follows (a load and a jump).
enum class Target : std::uint8_t { Next, PastTest, Allow, Refuse, NoSystemCall };

struct Step {
  sock_filter code;
  Target whenTrue = Target::Next;
  Target whenFalse = Target::Next;
};

constexpr Step Load(std::uint32_t offset) { return {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)}; }

constexpr Step Jump(std::uint16_t test, std::uint32_t value, Target whenTrue, Target whenFalse) {
  return {BPF_JUMP(BPF_JMP | test | BPF_K, value, 0, 0), whenTrue, whenFalse};
}

constexpr Step IfCall(long number, Target whenTrue) {
  return Jump(BPF_JEQ, static_cast<std::uint32_t>(number), whenTrue, Target::Next);
}

// The low half of an argument: the flags of a clone or an open.
constexpr std::uint32_t ArgumentLow(std::size_t index) {
  return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + index * sizeof(std::uint64_t) +
                                    (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0 : 4));
}

// Refuses (EPERM) every way to a new process or program: execve, execveat,
// fork, vfork, and clone unless it starts a thread of this process. clone3
// answers ENOSYS, whose flags a filter cannot read, so that glibc starts its
// threads with clone instead. Truncating is refused too (truncate, an open
// with O_TRUNC; openat2 answers ENOSYS), which Landlock before ABI 3 leaves
// alone. System calls of another ABI (i386 through int 0x80, x32) are
// refused whole.
constexpr Step Filter[] = {
    Load(offsetof(seccomp_data, arch)),
    Jump(BPF_JEQ, FilterArch, Target::Next, Target::Refuse),
    Load(offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
    Jump(BPF_JGE, 0x40000000U, Target::Refuse, Target::Next),
#endif
    IfCall(SYS_execve, Target::Refuse),
    IfCall(SYS_execveat, Target::Refuse),
#ifdef SYS_fork
    IfCall(SYS_fork, Target::Refuse),
#endif
#ifdef SYS_vfork
    IfCall(SYS_vfork, Target::Refuse),
#endif
    IfCall(SYS_truncate, Target::Refuse),
    IfCall(SYS_clone3, Target::NoSystemCall),
    IfCall(SYS_openat2, Target::NoSystemCall),
    Jump(BPF_JEQ, SYS_openat, Target::Next, Target::PastTest),
    Load(ArgumentLow(2)),
    Jump(BPF_JSET, O_TRUNC, Target::Refuse, Target::Allow),
#ifdef SYS_open
    Jump(BPF_JEQ, SYS_open, Target::Next, Target::PastTest),
    Load(ArgumentLow(1)),
    Jump(BPF_JSET, O_TRUNC, Target::Refuse, Target::Allow),
#endif
    Jump(BPF_JEQ, SYS_clone, Target::Next, Target::Allow),
    Load(ArgumentLow(0)),
    Jump(BPF_JSET, CLONE_THREAD, Target::Allow, Target::Refuse),
};

constexpr std::size_t FilterSteps = sizeof Filter / sizeof Filter[0];

bool InstallFilter() {
  if constexpr (FilterArch == 0) return true;
  sock_filter program[FilterSteps + 3];
  const std::size_t allow = FilterSteps, refuse = FilterSteps + 1, noSystemCall = FilterSteps + 2;
  const auto offset = [&](std::size_t from, Target target) {
    std::size_t to = from + 1;
    switch (target) {
      case Target::Next:
        break;
      case Target::PastTest:
        to = from + 3;
        break;
      case Target::Allow:
        to = allow;
        break;
      case Target::Refuse:
        to = refuse;
        break;
      case Target::NoSystemCall:
        to = noSystemCall;
        break;
    }
    return static_cast<std::uint8_t>(to - from - 1);
  };
  for (std::size_t i = 0; i < FilterSteps; ++i) {
    program[i] = Filter[i].code;
    if (BPF_CLASS(program[i].code) == BPF_JMP) {
      program[i].jt = offset(i, Filter[i].whenTrue);
      program[i].jf = offset(i, Filter[i].whenFalse);
    }
  }
  program[allow] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  program[refuse] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA));
  program[noSystemCall] =
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA));
  const sock_fprog filter{static_cast<unsigned short>(FilterSteps + 3), program};
  // The prctl form, the same to the kernel as seccomp(2), which valgrind 3.19
  // does not know: under callgrind the jobs still run, and are counted.
  return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// The Landlock ABI of the running kernel; 0 where it has none (too old,
// built without it, or not enabled at boot).
int LandlockAbi() {
  const long abi =
      ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

// A ruleset that handles every right to change the file system the ABI knows
// and allows none of them anywhere: opening a file for writing, making,
// removing, renaming, linking or truncating. Reading, descriptors opened
// before, and the network stay as they were.
bool RefuseFileWrites() {
  const int abi = LandlockAbi();
  if (abi == 0) return true;
  landlock_ruleset_attr attributes = {};
  attributes.handled_access_fs = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                                 LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                                 LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                                 LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                                 LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
  if (abi >= 2) attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_TRUNCATE;
  const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0);
  if (ruleset < 0) return false;
  const bool restricted = ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
  ::close(static_cast<int>(ruleset));
  return restricted;
}

}  // namespace

bool ContainJobProcess(pid_t supervisor) {
  // The supervisor makes the group too, whichever of the two runs first.
  ::setpgid(0, 0);
  // A job outlives no supervisor, which alone would kill its group.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != supervisor) return false;
  // Needed for both without privilege, and keeps a set-user-ID program from
  // gaining any.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  Contained = true;
  return RefuseFileWrites() && InstallFilter();
}

bool JobFileWritesRefused() { return LandlockAbi() > 0; }

}  // namespace common

#ifdef REZI_LEAK_SANITIZER
// LeakSanitizer's own hook, asked before its check at exit: that check stops
// the process's threads from a helper it clones as a process, which a
// contained job's child may not start (it would die of the refusal). Jobs end
// with _exit, which runs no check; this keeps a library's exit() in a job
// from ending it as a crash. Everywhere else the check runs as before.
extern "C" int __lsan_is_turned_off() { return common::Contained ? 1 : 0; }
#endif
