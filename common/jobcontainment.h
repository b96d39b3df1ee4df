// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

namespace common {

// Confines the calling process, a job's child just forked from supervisor,
// before it runs the job: it gets a process group of its own (for its
// supervisor to kill whole) and dies with its supervisor; it can no longer
// start programs or other processes (its own threads still start), nor write,
// make or remove files where the kernel has Landlock. False when a part that
// the kernel offers cannot be put in place: the job must not run then.
bool ContainJobProcess(pid_t supervisor);

// True where the running kernel lets ContainJobProcess refuse a job's child
// every write to files.
bool JobFileWritesRefused();

}  // namespace common
