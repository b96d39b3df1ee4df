// SPDX-License-Identifier: MIT
// The subscription file's text functions. The input is split at its first
// two 0x1F bytes into the text of a file, a label and a URL. Parsed records
// never hold the separator or a line end, and each one's list entry gives
// back its URL trimmed; a storable record appended to any file text reads
// back as typed (as Windows-1252 when its line is not UTF-8) after the
// records already there; a list entry that holds no
// URL fails only with ListEntryError.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "subscriptions/subscriptiontext.h"

namespace {

using subscriptions::SubscriptionRecord;

[[noreturn]] void Fail(const char* property, std::string_view detail) {
  std::fprintf(stderr, "property broken: %s\n%.*s\n", property, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

void CheckRecords(const std::vector<SubscriptionRecord>& records) {
  for (const SubscriptionRecord& record : records) {
    for (std::string_view field : {std::string_view(record.Label), std::string_view(record.Url)}) {
      if (field.find(subscriptions::FieldSeparator) != std::string_view::npos)
        Fail("a parsed field holds the separator", field);
      if (field.find("\r\n") != std::string_view::npos) Fail("a parsed field holds CR LF", field);
    }
    const std::string entry = subscriptions::ComposeListEntry(record);
    if (subscriptions::UrlFromListEntry(entry) != common::Trimmed(record.Url))
      Fail("a list entry does not give back its URL trimmed", entry);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  try {
    subscriptions::UrlFromListEntry(input);
  } catch (const subscriptions::ListEntryError&) {
  }

  const std::vector<SubscriptionRecord> records = subscriptions::ParseSubscriptions(input);
  CheckRecords(records);

  const auto first = input.find('\x1f');
  if (first == std::string_view::npos) return 0;
  const auto second = input.find('\x1f', first + 1);
  if (second == std::string_view::npos) return 0;
  const std::string_view fileText = input.substr(0, first);
  const std::string_view label = input.substr(first + 1, second - first - 1);
  const std::string_view url = input.substr(second + 1);
  if (!subscriptions::IsStorableLabel(label) || !subscriptions::IsStorableUrl(url)) return 0;

  // The block AppendSubscriptionRecord writes.
  const std::string appended =
      std::string(fileText) + "\r\n\r\n" + subscriptions::ComposeRecordLine(label, url) + "\r\n";
  std::vector<SubscriptionRecord> expected = subscriptions::ParseSubscriptions(fileText);
  if (!common::Trimmed(label).empty() || !common::Trimmed(url).empty()) {
    // Typed text is UTF-8 and reads back as typed; a line that is not UTF-8
    // reads back as Windows-1252, both fields, split where the separator was.
    const std::string line =
        common::Utf8OrWindows1252(subscriptions::ComposeRecordLine(label, url));
    const auto at = line.find(subscriptions::FieldSeparator);
    if (common::IsValidUtf8(label) && common::IsValidUtf8(url) &&
        line != subscriptions::ComposeRecordLine(label, url)) {
      Fail("a UTF-8 record line was decoded", line);
    }
    expected.push_back(
        {line.substr(0, at), line.substr(at + subscriptions::FieldSeparator.size())});
  }
  const std::vector<SubscriptionRecord> after = subscriptions::ParseSubscriptions(appended);
  CheckRecords(after);
  if (after != expected) Fail("an appended record does not read back as typed", appended);
  return 0;
}
