// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "subscriptions/subscriptiontext.h"

namespace subscriptions {

// The path of feeds.dat in the program folder.
std::string SubscriptionFilePath(std::string_view programFolder);

// The whole text of feeds.dat. Throws common::FileMissing when there is no
// file, common::FileError when it cannot be opened or read.
std::string ReadSubscriptionFile(std::string_view programFolder);

// Adds CR LF CR LF, the record line and CR LF after feeds.dat's bytes,
// creating the file when missing; the texts are written as given. Throws
// common::FileError on any failure, and then the file is as it was.
void AppendSubscriptionRecord(std::string_view programFolder, std::string_view label,
                              std::string_view url);

// Adds each record's block, as AppendSubscriptionRecord writes it, in one
// change of the file: all of them or, on a failure, none.
void AppendSubscriptionRecords(std::string_view programFolder,
                               const std::vector<SubscriptionRecord>& records);

// The records of feeds.dat; none when there is no file. Throws
// common::FileError when it cannot be read.
std::vector<SubscriptionRecord> SubscribedRecords(std::string_view programFolder);

}  // namespace subscriptions
