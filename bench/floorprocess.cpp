// SPDX-License-Identifier: MIT
// rezi-bench-floor URL: the floor once, in a process that links no Qt, for
// the runner's whole-process figures. Prints "items=N op_ms=T maxrss_kib=K".
#include <chrono>
#include <cstdio>
#include <exception>

#include "bench/floor.h"
#include "bench/processes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rezi-bench-floor URL\n");
    return 2;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    std::size_t bytes = 0;
    const bench::FloorListing listing = bench::FloorFetchAndList(
        argv[1],
        [](void* context, const char*, std::size_t size) {
          *static_cast<std::size_t*>(context) += size;
        },
        &bytes);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    bench::PrintOutcome(bytes > 0 ? listing.items : 0, took.count());
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
}
