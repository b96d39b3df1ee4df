// SPDX-License-Identifier: MIT
#include "subscriptions/subscriptionfile.h"

#include "common/programfolder.h"
#include "common/textfile.h"
#include "subscriptions/subscriptiontext.h"

namespace subscriptions {

// Ties the record text format to feeds.dat on disk: every function gets the path from
// SubscriptionFilePath, and both appending functions build their bytes with RecordBlock, so single
// and bulk additions look alike.
std::string SubscriptionFilePath(std::string_view programFolder) {
  return common::ProgramFilePath(programFolder, "feeds.dat");
}

std::string ReadSubscriptionFile(std::string_view programFolder) {
  return common::ReadTextFile(SubscriptionFilePath(programFolder));
}

namespace {

// The line ends in front keep the record off a last line that has no line end of its own.
std::string RecordBlock(std::string_view label, std::string_view url) {
  return "\r\n\r\n" + ComposeRecordLine(label, url) + "\r\n";
}

}  // namespace

void AppendSubscriptionRecord(std::string_view programFolder, std::string_view label,
                              std::string_view url) {
  common::AppendTextFile(SubscriptionFilePath(programFolder), RecordBlock(label, url));
}

void AppendSubscriptionRecords(std::string_view programFolder,
                               const std::vector<SubscriptionRecord>& records) {
  // Without this return, an import that adds nothing would still open the file, or create a
  // missing one.
  if (records.empty()) return;
  std::string blocks;
  for (const SubscriptionRecord& record : records) blocks += RecordBlock(record.Label, record.Url);
  common::AppendTextFile(SubscriptionFilePath(programFolder), blocks);
}

std::vector<SubscriptionRecord> SubscribedRecords(std::string_view programFolder) {
  try {
    return ParseSubscriptions(ReadSubscriptionFile(programFolder));
  } catch (const common::FileMissing&) {
    // Only a missing file counts as no subscriptions; other read errors pass on, so an unreadable
    // file is not mistaken for an empty list.
    return {};
  }
}

}  // namespace subscriptions
