// SPDX-License-Identifier: MIT
#include "shell/sandboxrule.h"

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

struct CloseFile {
  // A unique_ptr skips its deleter when null, so a failed tmpfile never reaches fclose.
  void operator()(std::FILE* file) const { std::fclose(file); }
};

TEST(SandboxRule, rootAloneGoesWithoutTheSandboxAndSaysSoInOneLine) {
  const struct {
    uid_t user;
    bool without;
    const char* notice;
  } cases[] = {
      {0, true, "rezi-duveruv: running as root: the browser pane runs without its sandbox\n"},
      {1, false, ""},
      {1000, false, ""},
      {65534, false, ""},
  };
  for (const auto& c : cases) {
    // A fresh file for each case, so no notice carries over.
    const std::unique_ptr<std::FILE, CloseFile> notices(std::tmpfile());
    ASSERT_TRUE(notices);
    EXPECT_EQ(shell::PaneWithoutSandbox(c.user, notices.get()), c.without) << c.user;
    // C requires repositioning between writing and reading one stream.
    std::rewind(notices.get());
    std::string written(256, '\0');
    // Cut to the bytes read: empty for users other than root.
    written.resize(std::fread(written.data(), 1, written.size(), notices.get()));
    EXPECT_EQ(written, c.notice) << c.user;
  }
}

}  // namespace
