// SPDX-License-Identifier: MIT
#include "subscriptions/subscriptionfile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "common/textfile.h"
#include "subscriptions/subscriptiontext.h"
#include "tests/support/testfolder.h"

namespace {

namespace fs = std::filesystem;
using subscriptions::AppendSubscriptionRecord;
using subscriptions::ReadSubscriptionFile;

class SubscriptionFile : public ::testing::Test {
 protected:
  void SetUp() override { m_folder = testsupport::FreshTestFolder("rezi-subscriptionfile"); }
  void TearDown() override { fs::remove_all(m_folder); }

  std::string Folder() const { return m_folder.string(); }
  fs::path File() const { return m_folder / "feeds.dat"; }
  // Reads the raw bytes, with CR LF untranslated, so tests can compare the exact layout. A file
  // that cannot be opened also yields an empty string, so an empty result does not prove that the
  // file exists.
  std::string Bytes() const {
    std::ifstream in(File(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void Write(const std::string& bytes) const { std::ofstream(File(), std::ios::binary) << bytes; }

  fs::path m_folder;
};

TEST_F(SubscriptionFile, firstAppendCreatesFileWithOneBlock) {
  AppendSubscriptionRecord(Folder(), "News", "http://a/rss");
  // A block is two CR LF pairs, the record line and one closing CR LF. The leading pairs are
  // written even when the file is new, and a second append repeats the whole block without
  // changing the first.
  EXPECT_EQ(Bytes(), "\r\n\r\nNews:::::http://a/rss\r\n");
  AppendSubscriptionRecord(Folder(), " Tech ", " http://b/rss ");
  EXPECT_EQ(Bytes(),
            "\r\n\r\nNews:::::http://a/rss\r\n"
            "\r\n\r\n Tech ::::: http://b/rss \r\n");
}

TEST_F(SubscriptionFile, appendLeavesExistingBytesAsTheyAre) {
  // The text mixes a lone LF with CR LF and stops without a line end. The first CR LF of the
  // appended block closes that open line, so the new record still starts on a line of its own.
  const std::string before = "hand written\nline:::::x\r\nno line end";
  Write(before);
  AppendSubscriptionRecord(Folder(), "News", "http://a/rss");
  EXPECT_EQ(Bytes(), before + "\r\n\r\nNews:::::http://a/rss\r\n");
}

TEST_F(SubscriptionFile, readsBackRecordsInOrderOfAddition) {
  AppendSubscriptionRecord(Folder(), "  News  ", "http://a/rss");
  AppendSubscriptionRecord(Folder(), "Tech", "  http://b/rss  ");
  const std::vector<subscriptions::SubscriptionRecord> expected = {{"  News  ", "http://a/rss"},
                                                                   {"Tech", "  http://b/rss  "}};
  // Goes through both writer and parser, so the outer blanks of label and URL must survive the
  // full round trip.
  EXPECT_EQ(subscriptions::ParseSubscriptions(ReadSubscriptionFile(Folder())), expected);
}

TEST_F(SubscriptionFile, zeroByteFileHasNoRecords) {
  Write("");
  // An empty file is a normal result, not an error: the reader returns an empty string here but
  // throws FileMissing when there is no file.
  EXPECT_EQ(ReadSubscriptionFile(Folder()), "");
}

TEST_F(SubscriptionFile, missingFileIsToldApartFromUnreadableOne) {
  EXPECT_THROW(ReadSubscriptionFile(Folder()), common::FileMissing);
  // Tests run as root, whom permissions do not stop: a folder cannot be read as a file.
  fs::create_directory(File());
  // Written out instead of using EXPECT_THROW because the exception's text is checked too.
  // Handlers are tried in order, so FileMissing stands first; otherwise a handler for a base class
  // would take it and hide the wrong classification.
  try {
    ReadSubscriptionFile(Folder());
    ADD_FAILURE() << "a folder was read as the file";
  } catch (const common::FileMissing&) {
    ADD_FAILURE() << "a folder was taken for a missing file";
  } catch (const common::FileError& failure) {
    EXPECT_NE(std::string(failure.what()).find("feeds.dat"), std::string::npos) << failure.what();
  }
}

TEST_F(SubscriptionFile, failedAppendThrowsAndWritesNothing) {
  fs::create_directory(File());
  EXPECT_THROW(AppendSubscriptionRecord(Folder(), "News", "http://a/rss"), common::FileError);
  // For a folder, is_empty means that it has no entries, so the failed append must not have left a
  // file inside it.
  EXPECT_TRUE(fs::is_empty(File()));

  // The parent folder is absent here. The append must fail and must not create the folder on the
  // way.
  const std::string missingFolder = (m_folder / "gone").string();
  EXPECT_THROW(AppendSubscriptionRecord(missingFolder, "News", "http://a/rss"), common::FileError);
  EXPECT_FALSE(fs::exists(missingFolder));
}

}  // namespace
