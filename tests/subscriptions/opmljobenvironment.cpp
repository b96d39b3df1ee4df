// SPDX-License-Identifier: MIT
// Linked into a GoogleTest binary: OPML files are read in children of a job
// helper, as in the program, started before the first test while the
// process has one thread.
#include <gtest/gtest.h>

#include "common/isolatedjob.h"
#include "subscriptions/opml.h"

namespace {

class OpmlJobEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { common::StartJobHelper(subscriptions::WithOpmlJob({})); }
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new OpmlJobEnvironment);

}  // namespace
