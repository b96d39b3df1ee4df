// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>
#include <vector>

#include "common/isolatedjob.h"

namespace feeds {

// Fetches and reads a feed; the request and the output are the item stream's.
void LoadJob(std::string_view request, const common::JobSink& output);

// The jobs that read a feed's hostile bytes, for the program's job helper:
// each runs in a child process of its own. The helper sets libcurl and
// libxml2 up when it starts, so that no load's child does it again.
std::vector<common::JobFunction> FeedJobs();

}  // namespace feeds
