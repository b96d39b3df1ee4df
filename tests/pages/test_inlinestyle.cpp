// SPDX-License-Identifier: MIT
#include "pages/inlinestyle.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using pages::css::AllowedStyle;

// Runs the style filter over a table of style texts and checks both its answers: nullopt when the
// text may stay as written, or a string holding the rewritten text. That string is empty when no
// declaration survives, so a case expecting an empty string differs from one expecting nullopt.
// The tag belongs to each case because the same declaration can be kept on one element and dropped
// on another. A rewritten result goes through the filter a second time and must then need no
// change.
struct Case {
  std::string_view value;
  std::string_view tag;
  // nullopt: kept as written.
  std::optional<std::string_view> written;
};

// Declarations are read as CSS reads them (strings, escapes, comments,
// blocks, !important) and judged by what they do, not by how they are spelt.
TEST(InlineStyle, readsDeclarationsAsCssDoes) {
  // In CSS, \72 and the space after it make the letter r, so color:\72 ed becomes color:red. The
  // backslash in c\olor stands for a plain o, since o is no hex digit. Padding of 1em stays on td
  // but goes on span, where 2px is still accepted.
  const Case cases[] = {
      {"", "p", std::nullopt},
      {"color:red;", "p", std::nullopt},
      {" color : red ; ; font-size:12px ", "p", std::nullopt},
      {"font-family:\"a;position:fixed\"", "p", std::nullopt},
      {"font-family:'x' ; position:fixed", "p", "font-family:'x'"},
      {"COLOR:RED!IMPORTANT", "p", std::nullopt},
      {"color:red ! important;position:fixed", "p", "color:red !important"},
      {"c\\olor:red", "p", "color:red"},
      {"color:\\72 ed", "p", "color:red"},
      {"color:r\\\ned", "p", ""},
      {"position:\\66ixed;color:red", "p", "color:red"},
      {"color:red/* a ; position:fixed */;margin:0", "p", "color:red;margin:0"},
      {"color:red;position:fixed/*", "p", "color:red"},
      {"font-family:\"unclosed\nposition:fixed", "p", ""},
      {"color:red;x:{;position:fixed;};margin:1px", "p", "color:red;margin:1px"},
      {"color:red;@import url(https://evil.example/a.css);margin:1px", "p", "color:red;margin:1px"},
      {"color:rgb(255, 0, 0);border-color:hsla(120deg 50% 50% / 0.5)", "p", std::nullopt},
      {"color:rgb(var(--r), 0, 0)", "p", ""},
      {"color:attr(title)", "p", ""},
      {"margin:calc(-1 * 100px)", "p", ""},
      {"margin:1e9px", "p", ""},
      {"margin:-0px", "p", ""},
      {"margin:+2px", "p", std::nullopt},
      {"font:bold 12px/1.5 Arial, sans-serif", "p", std::nullopt},
      {"font:bold 900px/0.1 Arial", "p", ""},
      {"line-height:2em", "p", ""},
      {"line-height:normal", "p", std::nullopt},
      {"width:50%;height:20px", "img", std::nullopt},
      {"width:50%;height:20px", "span", ""},
      {"padding:2px;border:1px solid red", "span", std::nullopt},
      {"padding:1em", "span", ""},
      {"padding:1em", "td", std::nullopt},
      {"background-image:url(\"https://img.example/a b.png\")", "p", ""},
      {"background-image:url( https://img.example/a.png )", "p", std::nullopt},
      {"background-image:url(https://img.example/\\61.png)", "p",
       "background-image:url(https://img.example/a.png)"},
      {"background-image:url(data:image/png;base64,AAAA)", "p", ""},
      {"background-image:image-set(\"https://img.example/a.png\" 1x)", "p", ""},
      {"-webkit-transform:rotate(1deg);-moz-binding:url(https://x.example/x.xml)", "p", ""},
      {"behavior:url(x.htc)", "p", ""},
      {"cursor:url(https://img.example/c.png), auto", "p", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " on " + std::string(c.tag));
    const std::optional<std::string> written = AllowedStyle(c.value, c.tag);
    // Compares only which kind of answer came back, so a mismatch is reported even when there is
    // no text to compare below.
    EXPECT_EQ(written.has_value(), c.written.has_value()) << written.value_or("(as written)");
    // Both sides must hold a value before either is dereferenced.
    if (written && c.written) {
      EXPECT_EQ(*written, *c.written);
      // Written plainly, it stays as it is.
      EXPECT_EQ(AllowedStyle(*written, c.tag), std::nullopt);
    }
  }
}

}  // namespace
