// SPDX-License-Identifier: MIT
#include "subscriptions/subscriptionfile.h"

#include "common/programfolder.h"
#include "common/textfile.h"
#include "subscriptions/subscriptiontext.h"

namespace subscriptions {

// Ties the record line format to feeds.dat. Reading and appending both take the path from one
// function, so they work on the same file.
std::string SubscriptionFilePath(std::string_view programFolder) {
  return common::ProgramFilePath(programFolder, "feeds.dat");
}

std::string ReadSubscriptionFile(std::string_view programFolder) {
  return common::ReadTextFile(SubscriptionFilePath(programFolder));
}

void AppendSubscriptionRecord(std::string_view programFolder, std::string_view label,
                              std::string_view url) {
  // The leading line ends close a last line that lacks its own; ParseSubscriptions skips the empty
  // lines this leaves.
  common::AppendTextFile(SubscriptionFilePath(programFolder),
                         "\r\n\r\n" + ComposeRecordLine(label, url) + "\r\n");
}

}  // namespace subscriptions
