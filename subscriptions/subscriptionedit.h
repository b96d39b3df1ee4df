// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "subscriptions/subscriptiontext.h"

namespace subscriptions {

// The file no longer holds the record the list showed at that place: it was
// changed by something else since the list was read.
class SubscriptionChanged : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The place of the record at position (from 0, in file order) of the text,
// when it is still the record expected; throws SubscriptionChanged otherwise.
RecordPlace FindRecord(std::string_view fileText, std::size_t position,
                       const SubscriptionRecord& expected);

// The text without the record: its line, the line's end, and the empty lines
// (two at most) an addition wrote before it. Every other byte stays.
std::string WithoutRecord(std::string_view fileText, const RecordPlace& place);

// The text with the record's label replaced; every other byte stays. The line
// keeps its code page: a line read as Windows-1252 gets the label in it where
// every character has a byte there, and is otherwise rewritten whole in UTF-8,
// so that it reads back as the new label and the old URL.
std::string WithRecordRenamed(std::string_view fileText, const RecordPlace& place,
                              std::string_view label);

// A label for a feed known only by its address: the host of a web address
// without "www.", the file's name for a path; empty for a blank address.
std::string SuggestedLabel(std::string_view url);

}  // namespace subscriptions
