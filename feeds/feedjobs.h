// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>
#include <vector>

#include "common/isolatedjob.h"

namespace feeds {

// Fetches and reads a feed; the request and the output are the item stream's.
void LoadJob(std::string_view request, const common::JobSink& output);

// The jobs that read a feed's hostile bytes, for the program's job helper:
// each runs in a child process of its own.
inline std::vector<common::JobFunction> FeedJobs() { return {&LoadJob}; }

}  // namespace feeds
