// SPDX-License-Identifier: MIT
#include "subscriptions/subscriptiontext.h"

#include <utility>

#include "common/text.h"

namespace subscriptions {
namespace {

// Converts subscriptions between the bytes of feeds.dat, the padded entries of a list, and text to
// show or speak. LocateSubscriptions does the line splitting for ParseSubscriptions, which drops
// the places. ComposeListEntry and RecordOfListEntry must agree on EntryPadding, since the second
// counts exactly that many blanks on each side of the separator; UrlFromListEntry and
// SpokenListEntry split and trim instead, whatever the width.
constexpr std::size_t EntryPadding = 200;

bool HoldsSeparatorOrLineEnd(std::string_view text) {
  return text.find(FieldSeparator) != std::string_view::npos ||
         text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

std::vector<RecordPlace> LocateSubscriptions(std::string_view fileText) {
  std::vector<RecordPlace> places;
  std::size_t start = 0;
  while (start < fileText.size()) {
    std::size_t end = fileText.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = fileText.size();
    std::size_t next = end;
    if (next < fileText.size()) {
      // At the end of the text compare sees only the bytes that are left, so a final lone CR
      // counts as one.
      next += fileText.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    }
    const std::string_view bytes = fileText.substr(start, end - start);
    // A line written on Windows in its code page is read in it; the decoding
    // adds no separator, CR or LF, so the fields stay where they were.
    const std::string line = common::Utf8OrWindows1252(bytes);
    const auto fields = common::SplitText(line, FieldSeparator);
    // Lines skipped here take no position: the positions FindRecord gets count records, not lines.
    if (fields.size() >= 2 &&
        !(common::Trimmed(fields[0]).empty() && common::Trimmed(fields[1]).empty())) {
      // labelEnd is searched in the raw bytes because decoding changes lengths: a Windows-1252 "é"
      // is one byte in the file and two in line, so an offset from line would cut the file in the
      // wrong place.
      places.push_back({{std::string(fields[0]), std::string(fields[1])},
                        start,
                        start + bytes.find(FieldSeparator),
                        end,
                        next});
    }
    start = next;
  }
  return places;
}

std::vector<SubscriptionRecord> ParseSubscriptions(std::string_view fileText) {
  std::vector<SubscriptionRecord> records;
  // The vector of places lives until the loop ends and belongs to nobody else, so its records can
  // be moved out.
  for (RecordPlace& place : LocateSubscriptions(fileText))
    records.push_back(std::move(place.record));
  return records;
}

std::string ComposeListEntry(const SubscriptionRecord& record) {
  const std::string padding(EntryPadding, ' ');
  std::string entry;
  entry.reserve(record.Label.size() + 2 * EntryPadding + FieldSeparator.size() + record.Url.size());
  entry += record.Label;
  entry += padding;
  entry += FieldSeparator;
  entry += padding;
  entry += record.Url;
  return entry;
}

std::string UrlFromListEntry(std::string_view entry) {
  if (entry.empty()) throw ListEntryError("The list entry is empty and holds no URL");
  const auto fields = common::SplitText(entry, FieldSeparator);
  if (fields.size() < 2) throw ListEntryError("The list entry holds no \":::::\" and so no URL");
  return std::string(common::Trimmed(fields[1]));
}

SubscriptionRecord RecordOfListEntry(std::string_view entry) {
  const std::size_t separator = entry.find(FieldSeparator);
  const std::size_t urlStart = separator + FieldSeparator.size() + EntryPadding;
  // Without a separator urlStart has wrapped round to a small number, so npos is tested by itself.
  // The second test keeps the subtraction below from wrapping too.
  if (separator == std::string_view::npos || separator < EntryPadding || urlStart > entry.size())
    throw ListEntryError("The list entry holds no subscription");
  // For label "A" and URL "u" the separator is at 201 and urlStart is 201 + 5 + 200 = 406, in an
  // entry of 407 bytes; the label is the first 201 - 200 = 1 byte.
  return {std::string(entry.substr(0, separator - EntryPadding)),
          std::string(entry.substr(urlStart))};
}

std::string ShownListEntry(std::string_view entry) {
  std::string shown(entry);
  for (char& c : shown) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return shown;
}

std::string SpokenListEntry(std::string_view entry) {
  const std::string shown = ShownListEntry(entry);
  const auto fields = common::SplitText(shown, FieldSeparator);
  const std::string_view label = fields.empty() ? std::string_view() : common::Trimmed(fields[0]);
  const std::string_view url = fields.size() < 2 ? std::string_view() : common::Trimmed(fields[1]);
  std::string spoken(label);
  if (!spoken.empty() && !url.empty()) spoken += ", ";
  return spoken += url;
}

std::string ComposeRecordLine(std::string_view label, std::string_view url) {
  std::string line;
  line.reserve(label.size() + FieldSeparator.size() + url.size());
  line += label;
  line += FieldSeparator;
  line += url;
  return line;
}

bool IsStorableLabel(std::string_view label) {
  // Label "A:" with URL "u" is stored as "A::::::u"; the first separator is then found at 1, and
  // the line reads back as "A" and ":u".
  return !HoldsSeparatorOrLineEnd(label) && !label.ends_with(':');
}

bool IsStorableUrl(std::string_view url) { return !HoldsSeparatorOrLineEnd(url); }

}  // namespace subscriptions
