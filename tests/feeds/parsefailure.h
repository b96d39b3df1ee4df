// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "feeds/ruvofeed.h"

namespace testsupport {

// What parsing the document from the named source fails with, or "parsed".
inline std::string ParseFailure(const std::string& xml, const std::string& source) {
  try {
    feeds::ParseRuvoDocument(xml, source);
  } catch (const feeds::FeedError& e) {
    return e.what();
  }
  return "parsed";
}

}  // namespace testsupport
