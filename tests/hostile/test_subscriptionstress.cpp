// SPDX-License-Identifier: MIT
// The subscription file under stress: processes appending at the same time,
// and an append that the file-size limit cuts short.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/textfile.h"
#include "subscriptions/subscriptionfile.h"
#include "subscriptions/subscriptiontext.h"
#include "tests/support/sizelimit.h"
#include "tests/support/testfolder.h"

namespace {

namespace fs = std::filesystem;
using subscriptions::AppendSubscriptionRecord;
using subscriptions::ParseSubscriptions;
using subscriptions::ReadSubscriptionFile;
using subscriptions::SubscriptionRecord;
using testing::ElementsAreArray;
using testing::HasSubstr;

// The bytes one append writes.
std::string Block(const SubscriptionRecord& record) {
  return "\r\n\r\n" + subscriptions::ComposeRecordLine(record.Label, record.Url) + "\r\n";
}

// Records of one writer, from a few bytes to a quarter of a megabyte, so
// that blocks straddle pages and buffer sizes.
std::vector<SubscriptionRecord> WriterRecords(int writer, int count) {
  std::vector<SubscriptionRecord> records;
  for (int i = 0; i < count; ++i) {
    const std::size_t padding = i % 50 == 49 ? 256 * 1024 : static_cast<std::size_t>(i * 37 % 9000);
    records.push_back({"Writer " + std::to_string(writer) + " feed " + std::to_string(i),
                       "http://127.0.0.1/" + std::to_string(writer) + "/" + std::to_string(i) +
                           "?" + std::string(padding, static_cast<char>('a' + writer))});
  }
  return records;
}

// Waits for a forked child and gives its exit status, or -1 when it did not exit.
int ExitStatus(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class SubscriptionStress : public ::testing::Test {
 protected:
  void SetUp() override { m_folder = testsupport::FreshTestFolder("rezi-stress"); }
  void TearDown() override { fs::remove_all(m_folder); }

  std::string Folder() const { return m_folder.string(); }
  std::string Bytes() const { return common::ReadTextFile(m_folder / "feeds.dat"); }

  fs::path m_folder;
};

TEST_F(SubscriptionStress, concurrentAppendsNeverInterleave) {
  constexpr int Count = 600;
  const std::vector<std::vector<SubscriptionRecord>> writers = {WriterRecords(0, Count),
                                                                WriterRecords(1, Count)};
  // Both writers wait on the pipe and start together when it closes.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (const auto& records : writers) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(start[1]);
      char byte;
      while (::read(start[0], &byte, 1) < 0) {
      }
      try {
        for (const SubscriptionRecord& record : records) {
          AppendSubscriptionRecord(Folder(), record.Label, record.Url);
        }
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (const pid_t child : children) EXPECT_EQ(ExitStatus(child), 0);

  // The file is a sequence of whole blocks, each writer's in its own order.
  const std::string bytes = Bytes();
  std::size_t at = 0;
  std::size_t next[2] = {0, 0};
  std::size_t switches = 0;
  int last = -1;
  while (at < bytes.size()) {
    int matched = -1;
    for (int w = 0; w < 2 && matched < 0; ++w) {
      if (next[w] == writers[w].size()) continue;
      const std::string block = Block(writers[w][next[w]]);
      if (bytes.compare(at, block.size(), block) == 0) {
        matched = w;
        at += block.size();
      }
    }
    ASSERT_GE(matched, 0) << "bytes at offset " << at
                          << " begin no expected block: " << bytes.substr(at, 80);
    switches += last >= 0 && matched != last;
    last = matched;
    ++next[matched];
  }
  EXPECT_EQ(next[0], writers[0].size());
  EXPECT_EQ(next[1], writers[1].size());
  // Not a requirement, only a sign that the writers really ran at once.
  if (switches == 0) std::printf("note: the two writers did not overlap in time\n");

  const std::vector<SubscriptionRecord> records =
      ParseSubscriptions(ReadSubscriptionFile(Folder()));
  EXPECT_EQ(records.size(), 2u * Count);
}

// Appends in a child whose file-size limit lets only `room` more bytes into
// the file than it holds. Returns the failure text, or what went wrong instead.
std::string AppendCutShort(const std::string& folder, std::size_t room,
                           const SubscriptionRecord& record) {
  const auto size = fs::file_size(subscriptions::SubscriptionFilePath(folder));
  return testsupport::FailureUnderSizeLimit(
      [&] { AppendSubscriptionRecord(folder, record.Label, record.Url); },
      static_cast<rlim_t>(size + room));
}

TEST_F(SubscriptionStress, appendCutShortFailsAndKeepsTheRecordsBefore) {
  const std::vector<SubscriptionRecord> existing = {{"First", "http://127.0.0.1/first.xml"},
                                                    {"Second", "http://127.0.0.1/second.xml"}};
  const SubscriptionRecord cut{"Cut short", "http://127.0.0.1/cut/" + std::string(5000, 'c')};
  // Room for: part of the blank lines, part of the label, part of the URL.
  for (const std::size_t room : {std::size_t{3}, std::size_t{9}, std::size_t{40}}) {
    SCOPED_TRACE("room " + std::to_string(room));
    fs::remove(subscriptions::SubscriptionFilePath(Folder()));
    for (const auto& record : existing)
      AppendSubscriptionRecord(Folder(), record.Label, record.Url);
    const std::string before = Bytes();

    const std::string failure = AppendCutShort(Folder(), room, cut);
    EXPECT_EQ(failure, "cannot write " + subscriptions::SubscriptionFilePath(Folder()) + ": " +
                           std::strerror(EFBIG));

    // What was there is untouched, and no part of the cut record is added.
    EXPECT_EQ(Bytes(), before);
    EXPECT_THAT(ParseSubscriptions(Bytes()), ElementsAreArray(existing));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);

    // The next append starts a line of its own and reads back whole.
    AppendSubscriptionRecord(Folder(), "After", "http://127.0.0.1/after.xml");
    const auto later = ParseSubscriptions(ReadSubscriptionFile(Folder()));
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.back(), (SubscriptionRecord{"After", "http://127.0.0.1/after.xml"}));
  }
}

}  // namespace
