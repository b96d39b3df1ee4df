// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>
#include <vector>

#include "common/isolatedjob.h"

namespace feeds {

// Fetches and reads a feed; the request and the output are the item stream's.
void LoadJob(std::string_view request, const common::JobSink& output);
// The sanitized markup of a field.
void SanitizeMarkupJob(std::string_view html, const common::JobSink& output);
// "1" when the quoted link's scheme runs script, "0" when not.
void SanitizeLinkJob(std::string_view quotedLink, const common::JobSink& output);

// The jobs that read hostile bytes (a feed, a field's markup), for the
// program's job helper: each runs in a child process of its own.
inline std::vector<common::JobFunction> FeedJobs() {
  return {&LoadJob, &SanitizeMarkupJob, &SanitizeLinkJob};
}

}  // namespace feeds
