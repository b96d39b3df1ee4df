// SPDX-License-Identifier: MIT
#include "subscriptions/addrefusal.h"

#include "common/text.h"
#include "subscriptions/subscriptiontext.h"

namespace subscriptions {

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

}  // namespace subscriptions
