// SPDX-License-Identifier: MIT
// rezi-bench-serve ITEMS...: serves the generated feeds of those sizes from
// 127.0.0.1 for scripts that measure other programs against them. Prints one
// URL a line, in the order given, then serves until its standard input ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "bench/feedgenerator.h"
#include "tests/support/httpserver.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: rezi-bench-serve ITEMS...\n");
    return 2;
  }
  try {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
      const int items = std::atoi(argv[i]);
      if (items <= 0) {
        std::fprintf(stderr, "not a number of items: %s\n", argv[i]);
        return 2;
      }
      sizes.push_back(items);
    }
    testsupport::HttpServer server;
    for (const int items : sizes) server.Serve(bench::FeedPath(items), bench::GenerateFeed(items));
    for (const int items : sizes) std::printf("%s\n", server.Url(bench::FeedPath(items)).c_str());
    std::fflush(stdout);
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
}
