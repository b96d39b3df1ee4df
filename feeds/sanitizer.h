// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace feeds {

// Removes what could run script from a field of markup (a title, a date, a
// description): script elements, event-handler attributes, links whose scheme
// runs script, and a tail that would leave a tag, comment, raw-text element
// or svg/math content open into the next field. Every other byte stays.
std::string SanitizeMarkup(std::string_view html);

// A link for a single-quoted href: single quotes become &#39;, and a link
// whose scheme runs script becomes the empty text.
std::string SanitizeLink(std::string_view link);

}  // namespace feeds
