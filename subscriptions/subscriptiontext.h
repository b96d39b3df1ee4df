// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace subscriptions {

// Separates label and URL, both in a record line of feeds.dat and in a list entry.
inline constexpr std::string_view FieldSeparator = ":::::";

// One subscribed feed; both fields as the user typed them, untrimmed.
struct SubscriptionRecord {
  std::string Label;
  std::string Url;
  bool operator==(const SubscriptionRecord&) const = default;
};

// A list entry that carries no URL.
class ListEntryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where one record stands in the file's bytes: its line runs from lineStart
// to lineEnd, its label up to labelEnd (the first separator), and the next
// line begins at next, past the line's end (next == lineEnd for a last line
// without one).
struct RecordPlace {
  SubscriptionRecord record;
  std::size_t lineStart = 0;
  std::size_t labelEnd = 0;
  std::size_t lineEnd = 0;
  std::size_t next = 0;
};

// The records of the file's text, in file order, with their places. Lines end
// in CR LF, LF or CR; the last needs none. A line gives a record when it holds
// the separator and its label or URL is not blank. Text after a second
// separator on a line is dropped. A line that is not valid UTF-8 is read as
// Windows-1252.
std::vector<RecordPlace> LocateSubscriptions(std::string_view fileText);

// The records of LocateSubscriptions without their places.
std::vector<SubscriptionRecord> ParseSubscriptions(std::string_view fileText);

// Label, 200 blanks, the separator, 200 blanks, URL: the list shows only the label.
std::string ComposeListEntry(const SubscriptionRecord& record);

// The entry as the list shows it, on one line: each CR and LF a blank.
std::string ShownListEntry(std::string_view entry);

// The entry as a screen reader announces it: its label and its URL, each
// trimmed and on one line, with a comma between them when both are there.
std::string SpokenListEntry(std::string_view entry);

// The field after the entry's first separator, trimmed. Throws ListEntryError
// when the entry has no such field (empty, or without a separator).
std::string UrlFromListEntry(std::string_view entry);

// The record an entry made by ComposeListEntry was made of. Throws
// ListEntryError for a text ComposeListEntry cannot give.
SubscriptionRecord RecordOfListEntry(std::string_view entry);

// The line stored in the file: label, separator, URL, without a line end.
std::string ComposeRecordLine(std::string_view label, std::string_view url);

// Whether the label reads back from its record line as typed: it holds no
// separator and no CR or LF, and does not end in a colon (which would join the
// separator that follows it).
bool IsStorableLabel(std::string_view label);

// Whether the URL reads back from its record line as typed: no separator, no CR or LF.
bool IsStorableUrl(std::string_view url);

}  // namespace subscriptions
