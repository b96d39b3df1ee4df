// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

namespace subscriptions {

// The two texts the subscription window asks for when it adds a feed.
enum class TypedField { Label, Url };

// The message with which the subscription window refuses a typed label or
// URL, or nothing when the text can be stored: a text that is empty once
// trimmed is refused, and so is one that would not read back from its record
// line as typed (see IsStorableLabel and IsStorableUrl).
std::optional<std::string_view> AddRefusal(TypedField field, std::string_view typed);

}  // namespace subscriptions
