// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <unistd.h>

namespace testsupport {

// An empty folder of its own for the running test, named after the prefix,
// the test and this process; whatever an earlier run left there is gone.
inline std::filesystem::path FreshTestFolder(std::string_view prefix) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      (std::string(prefix) + "-" + std::to_string(::getpid()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace testsupport
