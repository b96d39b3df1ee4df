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
// one the parser drops.
// No field may restyle the page or reach beyond its own cell: style sheets
// (style, link), the page's html, head and body tags, forms and form
// controls, frames, objects, embeds and dialogs are cut, their text kept (a
// frame whose source is a web address becomes a link to it); style
// attributes keep only the declarations that style the element itself (see
// feeds/inlinestyle.h); popovers and SVG or MathML that would draw beyond
// the picture lose those attributes. What only restyles is not judged in an
// attribute value, which stays as written.
// A table the field leaves open is closed after it; a start tag of words
// the field never closes ("a<b c") is text, its '<' written as &lt;. The
// escape character becomes &#27;; every other byte stays. A field whose
// tags nest deeper, or a tag with more attributes, than the parser takes in
// bounded time and memory, or one the parser fails on, comes back as plain
// text (&lt; &gt; &amp;).
std::string SanitizeMarkup(std::string_view html);

// A link for a single-quoted href: single quotes become &#39; and the escape
// character &#27;, and a link whose scheme runs script becomes the empty text.
std::string SanitizeLink(std::string_view link);

}  // namespace feeds
