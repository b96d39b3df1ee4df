// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "subscriptions/subscriptiontext.h"

namespace subscriptions {

// The two texts the subscription window asks for when it adds a feed.
enum class TypedField { Label, Url };

// The message with which the subscription window refuses a typed label or
// URL, or nothing when the text can be stored: a text that is empty once
// trimmed is refused, and so is one that would not read back from its record
// line as typed (see IsStorableLabel and IsStorableUrl).
std::optional<std::string_view> AddRefusal(TypedField field, std::string_view typed);

// The URL trimmed, its scheme in lower case: two URLs with the same key name
// the same feed.
std::string AddressKey(std::string_view url);

// Whether the trimmed URL is an http or https address with something after "//".
bool IsWebAddress(std::string_view url);

// The message with which the subscription window refuses a typed URL that
// passed AddRefusal, or nothing when it can be added: an address that is
// neither http(s) nor the path (or file: URL) of an existing file, and an
// address already subscribed, named by the label it has.
std::optional<std::string> AddressRefusal(std::string_view url,
                                          const std::vector<SubscriptionRecord>& subscribed);

}  // namespace subscriptions
