// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace feeds {

// Removes what could run script or move the page from a field of markup (a
// title, a date, a description): script elements, event-handler attributes,
// URLs whose scheme runs script, other carriers of script, every meta
// refresh, plaintext, end tags of the page's own elements (link, cells,
// rows, table, body) that the field did not open, and a tail that would
// leave a tag, comment, raw-text element, select, table, template or
// SVG/MathML content open into the next field. Every tag counts, wherever
// it stands: also one inside a comment, raw text or an attribute value, or
// one the parser drops. The escape character becomes &#27;; every other
// byte stays. A field with more tags, or a tag with more attributes, than
// the parser takes in bounded time and memory, or one the parser fails on,
// comes back as plain text (&lt; &gt; &amp;).
std::string SanitizeMarkup(std::string_view html);

// A link for a single-quoted href: single quotes become &#39; and the escape
// character &#27;, and a link whose scheme runs script becomes the empty text.
std::string SanitizeLink(std::string_view link);

}  // namespace feeds
