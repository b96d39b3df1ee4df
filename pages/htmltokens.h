// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/htmltext.h"

namespace pages::html {

// The shared text rules read as the tokenizer's own: html::EndsName beside html::ScanTags.
using namespace feeds::html;

// One attribute of a tag as the HTML tokenizer reads it, in offsets of the
// scanned text. The value span holds its quotes; valueBegin == valueEnd
// for an attribute without a value.
struct Attribute {
  std::size_t nameBegin = 0;
  std::size_t nameEnd = 0;
  std::size_t valueBegin = 0;
  std::size_t valueEnd = 0;
  // The value without its quotes, character references not decoded.
  std::string_view RawValue(std::string_view text) const;
  char Quote(std::string_view text) const;
};

struct Tag {
  std::size_t begin = 0;
  // Just after the '>', or the end of the text for a tag the text leaves open.
  std::size_t end = 0;
  bool endTag = false;
  bool closed = false;
  // In ASCII lowercase, as the tokenizer names it.
  std::string name;
  std::vector<Attribute> attributes;
};

struct TagScan {
  // In the order of their '<'.
  std::vector<Tag> tags;
  // The scan stopped: more work than the budget, or a tag with more
  // attributes than the cap.
  bool exceeded = false;
};

// Every "<" or "</" followed by an ASCII letter in the text, wherever it
// stands (in an attribute value, a comment or raw text as well), read as
// a tag by the tokenizer's rules from there. Tags found inside one another
// are read again each time, so the work is bounded by maxSteps characters
// in all; past it, or past maxAttributes on one tag, the scan gives up.
TagScan ScanTags(std::string_view text, std::size_t maxSteps, std::size_t maxAttributes);

}  // namespace pages::html
