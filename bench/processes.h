// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace bench {

// The process's own peak resident memory (VmHWM). getrusage's ru_maxrss will
// not do for a spawned program: exec carries the spawning process's peak over.
long PeakResidentKib();

// What one case program prints when it is done: the items listed, the time
// of the operation itself and the process's peak resident memory so far.
void PrintOutcome(int items, double operationMilliseconds);

// One run of a program as the runner saw it.
struct ChildRun {
  int exitStatus = -1;             // the exit code, or -1 when killed
  double wallMilliseconds = 0;     // from the spawn to the exit
  double markerMilliseconds = -1;  // from the spawn to the first line starting with the marker
  std::string output;              // its standard output
};

// Spawns the program with the arguments, its standard error appended to
// errorLog, reads its output and waits for it.
ChildRun RunChild(const std::vector<std::string>& argv, const std::string& marker,
                  const std::string& errorLog);

// The value of "name=" in the output, or the fallback.
double OutputValue(const std::string& output, const std::string& name, double fallback = -1);

double Median(std::vector<double> values);

}  // namespace bench
