// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace subscriptions {

// The program's command line when it is one of its OPML switches and a file.
struct OpmlSwitch {
  enum class Kind { Import, Export };
  Kind kind;
  std::string file;
};

// The switch of "--import-opml FILE" or "--export-opml FILE" (the whole
// command line), or nothing.
std::optional<OpmlSwitch> ReadOpmlSwitch(int argc, const char* const* argv);

// Imports into or exports from feeds.dat in the program folder; says what it
// did on out, or what went wrong on errors. Gives the exit status: 0 when done.
int RunOpmlSwitch(const OpmlSwitch& given, const std::string& programFolder, std::FILE* out,
                  std::FILE* errors);

}  // namespace subscriptions
