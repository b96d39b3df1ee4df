// SPDX-License-Identifier: MIT
#include "subscriptions/addrefusal.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using subscriptions::AddRefusal;
using subscriptions::TypedField;

// Checks AddRefusal, which judges one typed text for one field and returns the message to show, or
// nullopt when the text may be stored. Blank texts are refused first for what they lack, then
// texts that would break the one-line "label:::::url" form. The two fields share these rules
// except for the closing colon, which matters just in a label.
constexpr std::string_view NoLabel = "Cannot Add a New Ruvo with out a label. Operation Aborted";
constexpr std::string_view NoUrl = "Cannot Add a New Ruvo with out an URL. Operation Aborted";
constexpr std::string_view BadLabel =
    "Cannot Add a New Ruvo with a label that holds \":::::\" or a line break, or ends in a colon. "
    "Operation Aborted";
constexpr std::string_view BadUrl =
    "Cannot Add a New Ruvo with an URL that holds \":::::\" or a line break. Operation Aborted";

TEST(AddRefusal, refusesBlankAndUnstorableTextsWithTheirMessages) {
  struct Case {
    const char* name;
    TypedField field;
    // The field picks both the wording and the rules: a colon at the end passes in a URL but not
    // in a label. "News:" before ":::::" would make six colons in a row, and a split at the first
    // five would give "News" and a URL that starts with a colon.
    std::string typed;
    // The comparison is by characters, not by address, so the wording must match exactly.
    std::optional<std::string_view> refusal;
  };
  const Case cases[] = {
      {"empty label (a cancelled prompt)", TypedField::Label, "", NoLabel},
      {"label of blanks", TypedField::Label, "   ", NoLabel},
      {"label of a tab: not blank", TypedField::Label, "\t", std::nullopt},
      {"label with blanks around it", TypedField::Label, "  News  ", std::nullopt},
      {"separator in label", TypedField::Label, "a:::::b", BadLabel},
      {"four colons in label", TypedField::Label, "a::::b", std::nullopt},
      {"LF in label", TypedField::Label, "a\nb", BadLabel},
      {"CR in label", TypedField::Label, "a\rb", BadLabel},
      {"line break between blanks", TypedField::Label, " \r\n ", BadLabel},
      {"label ends in a colon", TypedField::Label, "News:", BadLabel},
      {"colon before trailing blanks", TypedField::Label, "News:  ", std::nullopt},
      {"empty URL (a cancelled prompt)", TypedField::Url, "", NoUrl},
      {"URL of blanks", TypedField::Url, "  ", NoUrl},
      {"URL with blanks around it", TypedField::Url, "  http://a/rss  ", std::nullopt},
      {"URL ends in a colon", TypedField::Url, "http://a:", std::nullopt},
      {"separator in URL", TypedField::Url, "http://u:::::x", BadUrl},
      {"CR LF in URL", TypedField::Url, "http://u\r\nx", BadUrl},
      {"LF in URL", TypedField::Url, "http://u\nx", BadUrl},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure, since several rows differ just in invisible characters.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AddRefusal(c.field, c.typed), c.refusal);
  }
}

}  // namespace
