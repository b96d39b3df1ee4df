// SPDX-License-Identifier: MIT
#include "feeds/feedjobs.h"

namespace feeds {

std::vector<common::JobFunction> FeedJobs() {
  return {&LoadJob, &SanitizeMarkupJob, &SanitizeLinkJob};
}

}  // namespace feeds
