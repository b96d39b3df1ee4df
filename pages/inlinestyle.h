// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pages::css {

// Judges the value of a style attribute, its character references already
// decoded, on an element of the given lowercase tag name. A field's inline
// style may only style its own element where that element stands: colours,
// type, spacing that grows the element's own box, borders, backgrounds of
// http(s) pictures. Anything that takes the element out of the flow, stacks
// it, moves or paints it beyond its own box, or lets its content overflow
// into a neighbouring cell goes (see the property list in the source).
//
// Gives nothing when the value may stay as written: every declaration is
// allowed and the text holds nothing that CSS parsers could read in more
// than one way (escapes, comments, blocks). Otherwise it gives the allowed
// declarations written plainly, "name:value" joined by ';' (empty when none
// is allowed); that text, judged again, stays as it is.
std::optional<std::string> AllowedStyle(std::string_view value, std::string_view tag);

}  // namespace pages::css
