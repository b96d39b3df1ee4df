// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>
#include <vector>

#include "common/isolatedjob.h"

namespace pages {

// Sanitizes the fields of one request, writing each result as soon as it is done.
void SanitizeFieldsJob(std::string_view request, const common::JobSink& output);

// The program's job table: the jobs given, and the page's.
inline std::vector<common::JobFunction> WithPageJobs(std::vector<common::JobFunction> jobs) {
  jobs.push_back(&SanitizeFieldsJob);
  return jobs;
}

}  // namespace pages
