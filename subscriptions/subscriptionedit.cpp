// SPDX-License-Identifier: MIT
#include "subscriptions/subscriptionedit.h"

#include <optional>
#include <vector>

#include "common/text.h"

namespace subscriptions {
namespace {

// Edits the text of feeds.dat by cutting it at byte offsets and copying the rest as it stands.
// FindRecord gives the RecordPlace at which WithoutRecord and WithRecordRenamed then cut, and both
// need the same text that FindRecord searched. SuggestedLabel stands apart and works on an address
// alone.
bool IsLineEndByte(char c) { return c == '\r' || c == '\n'; }

// Where the empty line that ends at end begins, when the text before end is
// an empty line with its line end.
std::optional<std::size_t> EmptyLineBefore(std::string_view text, std::size_t end) {
  if (end == 0 || !IsLineEndByte(text[end - 1])) return std::nullopt;
  std::size_t begin = end - 1;
  if (text[begin] == '\n' && begin > 0 && text[begin - 1] == '\r') --begin;
  // In "a\r\n\r\n" with end 5, begin goes to 4, then to 3 for the CR; the byte before is a line
  // end, so 3 is returned. In "a\r\n" with end 3, begin is 1 and follows "a", so that line is not
  // empty.
  if (begin == 0 || IsLineEndByte(text[begin - 1])) return begin;
  return std::nullopt;
}

// The label in Windows-1252, or nothing when one of its characters has no
// byte there. Each byte is checked by the decoding the file is read with.
std::optional<std::string> InWindows1252(std::string_view label) {
  std::string bytes;
  while (!label.empty()) {
    const std::size_t length = common::Utf8SequenceLength(label);
    // A length of 0 would leave label as long as it was and the loop endless.
    if (length == 0) return std::nullopt;
    const std::string_view character = label.substr(0, length);
    label.remove_prefix(length);
    if (length == 1) {
      bytes += character;
      continue;
    }
    std::optional<char> found;
    // A lone byte from 0x80 up is not valid UTF-8, so the decoder reads it as Windows-1252; for
    // "é" the search stops at 0xE9.
    for (int byte = 0x80; byte <= 0xFF && !found; ++byte) {
      const std::string single(1, static_cast<char>(byte));
      if (common::Utf8OrWindows1252(single) == character) found = single.front();
    }
    if (!found) return std::nullopt;
    bytes += *found;
  }
  return bytes;
}

}  // namespace

RecordPlace FindRecord(std::string_view fileText, std::size_t position,
                       const SubscriptionRecord& expected) {
  std::vector<RecordPlace> places = LocateSubscriptions(fileText);
  // The range is tested before the index is used. Comparing the record as well catches a file in
  // which records were added or removed ahead of it.
  if (position >= places.size() || places[position].record != expected) {
    throw SubscriptionChanged(
        "feeds.dat was changed by another program since the list was read; the list is read "
        "again");
  }
  return std::move(places[position]);
}

std::string WithoutRecord(std::string_view fileText, const RecordPlace& place) {
  std::size_t begin = place.lineStart;
  // An appended block starts with two line ends. After "A:::::u\r\n" the next record's line starts
  // at 13; the steps take begin to 11 and then 9, which leaves the first line as it was before the
  // addition.
  for (int blank = 0; blank < 2; ++blank) {
    const std::optional<std::size_t> empty = EmptyLineBefore(fileText, begin);
    if (!empty) break;
    begin = *empty;
  }
  std::string text(fileText.substr(0, begin));
  text += fileText.substr(place.next);
  return text;
}

std::string WithRecordRenamed(std::string_view fileText, const RecordPlace& place,
                              std::string_view label) {
  const std::string_view line = fileText.substr(place.lineStart, place.lineEnd - place.lineStart);
  const std::string_view rest = line.substr(place.labelEnd - place.lineStart);
  const std::string wanted = std::string(label) + common::Utf8OrWindows1252(rest);
  std::string renamed = std::string(label) + std::string(rest);
  // A UTF-8 label before a rest with Windows-1252 bytes makes the line invalid UTF-8, and the
  // label's "é" would then read back as two characters.
  if (common::Utf8OrWindows1252(renamed) != wanted) {
    const std::optional<std::string> narrow = InWindows1252(label);
    renamed = narrow ? *narrow + std::string(rest) : wanted;
    if (common::Utf8OrWindows1252(renamed) != wanted) renamed = wanted;
  }
  std::string text(fileText.substr(0, place.lineStart));
  text += renamed;
  text += fileText.substr(place.lineEnd);
  return text;
}

std::string SuggestedLabel(std::string_view url) {
  url = common::Trimmed(url);
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    std::string_view host = url.substr(scheme + 3);
    // The host is cut off before the search for "@", so an "@" in a path or query is not taken for
    // the end of a user name.
    host = host.substr(0, host.find_first_of("/?#"));
    if (const std::size_t user = host.rfind('@'); user != std::string_view::npos)
      host.remove_prefix(user + 1);
    if (common::AsciiLowercase(host.substr(0, 4)) == "www.") host.remove_prefix(4);
    if (!host.empty()) return std::string(host);
  }
  // Also reached when "://" is followed by no host. "C:/feeds/a.xml" gives "a.xml"; an address
  // ending in a slash is kept whole.
  const std::size_t slash = url.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
  return std::string(name.empty() ? url : name);
}

}  // namespace subscriptions
