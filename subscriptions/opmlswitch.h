// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>

namespace subscriptions {

// One of the program's OPML switches and its file.
struct OpmlSwitch {
  enum class Kind { Import, Export };
  Kind kind;
  std::string file;
};

// Imports into or exports from feeds.dat in the program folder; says what it
// did on out, or what went wrong on errors. Gives the exit status: 0 when done.
int RunOpmlSwitch(const OpmlSwitch& given, const std::string& programFolder, std::FILE* out,
                  std::FILE* errors);

}  // namespace subscriptions
