// SPDX-License-Identifier: MIT
#include "subscriptions/loadsubscriptions.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "buildsettings.h"
#include "subscriptions/subscriptiontext.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/testfolder.h"

namespace {

namespace fs = std::filesystem;

// Records the list operations in the order they came; refuses the entries it is told to.
class RecordingList final : public subscriptions::SubscriptionList {
 public:
  void RemoveAll() override { calls.push_back("remove all"); }
  void Append(const QString& entry) override {
    // The isEmpty guard is needed because a string starts with an empty prefix, so an unset
    // refusePrefix would refuse every entry. The throw comes before push_back, so a refused entry
    // leaves no trace in calls.
    if (!refusePrefix.isEmpty() && entry.startsWith(refusePrefix))
      throw std::runtime_error("refused");
    calls.push_back(entry.toStdString());
  }
  std::vector<std::string> calls;
  QString refusePrefix;
};

// GoogleTest builds a new fixture object for each test, so calls and messages start out empty.
// Within one test they add up over repeated Load() calls.
class LoadSubscriptions : public ::testing::Test {
 protected:
  void SetUp() override { m_folder = testsupport::FreshTestFolder("rezi-loadsubscriptions"); }
  void TearDown() override { fs::remove_all(m_folder); }
  void Write(const std::string& bytes) const {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // Load() reads them. Binary mode keeps CR and LF as given.
    std::ofstream(m_folder / "feeds.dat", std::ios::binary) << bytes;
  }
  void Load() { subscriptions::LoadSubscriptions(list, dialogs, nullptr, m_folder.string()); }

  fs::path m_folder;
  RecordingList list;
  testsupport::FakeDialogs dialogs;
};

std::string Entry(const std::string& label, const std::string& url) {
  return subscriptions::ComposeListEntry({label, url});
}

TEST_F(LoadSubscriptions, appendsEntriesInFileOrderAfterRemovingAll) {
  // Zed stands before Alpha, so sorting by label would fail the test. "junk" and the lone ":::::"
  // give no entry, while the unterminated last line gives label " Mid " with an empty URL.
  Write("\r\n\r\nZed:::::http://z\r\njunk\r\n\r\n\r\nAlpha:::::http://a\r\n:::::\r\n Mid :::::");
  Load();
  const std::vector<std::string> expected = {"remove all", Entry("Zed", "http://z"),
                                             Entry("Alpha", "http://a"), Entry(" Mid ", "")};
  EXPECT_EQ(list.calls, expected);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(LoadSubscriptions, missingOrEmptyFileGivesEmptyListWithoutMessage) {
  Load();
  // The first Load() ran with no feeds.dat at all; this one finds a file of zero bytes. Each adds
  // one "remove all" to the same list.
  Write("");
  Load();
  EXPECT_EQ(list.calls, (std::vector<std::string>{"remove all", "remove all"}));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(LoadSubscriptions, unreadableFileIsReportedOnceAndListStaysEmpty) {
  // A folder under the file's name exists but cannot be read as a file, which sets this case apart
  // from a missing file.
  fs::create_directory(m_folder / "feeds.dat");
  Load();
  EXPECT_EQ(list.calls, (std::vector<std::string>{"remove all"}));
  // ASSERT ends the test here when no message came, so messages[0] is not read out of range.
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, "Rezi Duveruv ver " REZI_VERSION_TEXT);
  EXPECT_EQ(dialogs.messages[0].text, "Corrupted Ruvo Data");
  EXPECT_EQ(dialogs.messages[0].icon, common::MessageIcon::Exclamation);
}

TEST_F(LoadSubscriptions, refusedEntryIsSkippedSilently) {
  Write("\r\n\r\nOne:::::1\r\n\r\n\r\nTwo:::::2\r\n\r\n\r\nThree:::::3\r\n");
  // The label opens the composed entry, so this prefix hits the second record. Three must still
  // arrive after the refusal.
  list.refusePrefix = "Two";
  Load();
  EXPECT_EQ(list.calls,
            (std::vector<std::string>{"remove all", Entry("One", "1"), Entry("Three", "3")}));
  EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
