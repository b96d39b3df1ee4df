// SPDX-License-Identifier: MIT
#include "subscriptions/addrefusal.h"

#include <filesystem>
#include <system_error>

#include "common/text.h"
#include "subscriptions/subscriptiontext.h"

namespace subscriptions {

// Looks at the text alone, before AddressRefusal looks at what the address points to. The results
// are views of string literals, so they stay valid without an owner.
std::optional<std::string_view> AddRefusal(TypedField field, std::string_view typed) {
  const bool label = field == TypedField::Label;
  if (common::Trimmed(typed).empty()) {
    return label ? "Cannot Add a New Ruvo with out a label. Operation Aborted"
                 : "Cannot Add a New Ruvo with out an URL. Operation Aborted";
  }
  // A separator, a line end or a label's final colon would split the record
  // differently when it is read back.
  if (label && !IsStorableLabel(typed)) {
    return "Cannot Add a New Ruvo with a label that holds \":::::\" or a line break, or ends in "
           "a colon. Operation Aborted";
  }
  if (!label && !IsStorableUrl(typed)) {
    return "Cannot Add a New Ruvo with an URL that holds \":::::\" or a line break. Operation "
           "Aborted";
  }
  return std::nullopt;
}

namespace {

// The text before "://", or nothing without one.
std::string_view SchemeOf(std::string_view url) {
  const std::size_t end = url.find("://");
  return end == std::string_view::npos ? std::string_view() : url.substr(0, end);
}

bool IsExistingFile(std::string_view url) {
  std::string path(url);
  if (common::AsciiLowercase(SchemeOf(url)) == "file") path.erase(0, 7);
  std::error_code failure;
  // The error_code overload returns false where the path cannot be examined, instead of throwing.
  return !path.empty() && path.front() == '/' && std::filesystem::is_regular_file(path, failure);
}

}  // namespace

std::string AddressKey(std::string_view url) {
  url = common::Trimmed(url);
  const std::string_view scheme = SchemeOf(url);
  return common::AsciiLowercase(scheme) + std::string(url.substr(scheme.size()));
}

bool IsWebAddress(std::string_view url) {
  url = common::Trimmed(url);
  const std::string scheme = common::AsciiLowercase(SchemeOf(url));
  return (scheme == "http" || scheme == "https") && url.size() > scheme.size() + 3;
}

std::optional<std::string> AddressRefusal(std::string_view url,
                                          const std::vector<SubscriptionRecord>& subscribed) {
  const std::string_view trimmed = common::Trimmed(url);
  // The web test comes first, so the file system is not touched for a web address.
  if (!IsWebAddress(trimmed) && !IsExistingFile(trimmed)) {
    return "Cannot Add a New Ruvo with the URL \"" + std::string(trimmed) +
           "\": a feed's address begins with http:// or https:// (for example "
           "https://www.example.org/news.rss), or is the full path of a feed file on this "
           "computer (for example /home/me/feed.xml). Operation Aborted";
  }
  for (const SubscriptionRecord& record : subscribed) {
    // Both sides go through AddressKey, so spaces around a stored URL or capitals in its scheme do
    // not hide a duplicate.
    if (AddressKey(record.Url) == AddressKey(trimmed)) {
      return "Cannot Add a New Ruvo that is already subscribed, as \"" +
             std::string(common::Trimmed(record.Label)) + "\". Operation Aborted";
    }
  }
  return std::nullopt;
}

}  // namespace subscriptions
