// SPDX-License-Identifier: MIT
// Linked into a GoogleTest binary: its loads and sanitizing run in children
// of a job helper, as in the program, started before the first test while
// the process has one thread. A child forked later from a process whose
// server threads hold locks (the sanitizer runtimes' among them) could wait
// on them for ever.
#include <gtest/gtest.h>

#include "common/isolatedjob.h"
#include "feeds/feedjobs.h"
#include "pages/pagejobs.h"

namespace {

class JobHelperEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { common::StartJobHelper(pages::WithPageJobs(feeds::FeedJobs())); }
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new JobHelperEnvironment);

}  // namespace
