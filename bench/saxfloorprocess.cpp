// SPDX-License-Identifier: MIT
// rezi-bench-sax-floor [--json] URL: the streaming floor once, in a process
// that links no Qt. Prints the number of items, as ruvo-dump --count does,
// or with --json every item as ruvo-dump URL writes them, in one write.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "bench/saxfloor.h"

int main(int argc, char** argv) {
  const bool json = argc == 3 && std::strcmp(argv[1], "--json") == 0;
  if (argc != 2 && !json) {
    std::fprintf(stderr, "usage: rezi-bench-sax-floor [--json] URL\n");
    return 2;
  }
  try {
    const std::vector<bench::SaxItem> items = bench::SaxFloorFetch(argv[argc - 1]);
    const std::string out = json ? bench::SaxFloorJson(items) : std::to_string(items.size()) + "\n";
    for (std::size_t at = 0; at < out.size();) {
      const ssize_t wrote = ::write(STDOUT_FILENO, out.data() + at, out.size() - at);
      if (wrote <= 0) return 1;
      at += static_cast<std::size_t>(wrote);
    }
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
}
