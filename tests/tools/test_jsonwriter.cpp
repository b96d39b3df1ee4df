// SPDX-License-Identifier: MIT
#include "tools/jsonwriter.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

// Checks the exact text the JSON writer appends, for strings with escapes and malformed UTF-8, and
// for fields with and without a value.
TEST(JsonWriter, escapesWhatJsonForbidsAndKeepsUtf8) {
  struct Case {
    std::string_view text;
    std::string_view json;
  };
  // The control character case gives its length of 4 explicitly, because its first byte is NUL and
  // would otherwise end the text at once.
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string_view("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
      {"caf\xC3\xA9 \xF0\x9F\x93\xB0", "\"caf\xC3\xA9 \xF0\x9F\x93\xB0\""},
      // Each byte outside a well-formed sequence stands alone.
      {"a\xE9z", R"("a\ufffdz")"},
      {"\xE2\x82", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const Case& c : cases) {
    std::string out;
    tools::AppendJsonString(out, c.text);
    EXPECT_EQ(out, c.json) << c.text;
  }
}

TEST(JsonWriter, fieldsGiveNullForNoValue) {
  // The braces and the comma come from the test: AppendJsonField writes only the name, the colon
  // and the value.
  std::string out = "{";
  tools::AppendJsonField(out, "title", std::string("T\"1"));
  out += ", ";
  tools::AppendJsonField(out, "link", std::nullopt);
  out += "}";
  EXPECT_EQ(out, R"({"title": "T\"1", "link": null})");
}

}  // namespace
