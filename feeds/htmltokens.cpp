// SPDX-License-Identifier: MIT
#include "feeds/htmltokens.h"

namespace feeds::html {
namespace {

// Finds the start and end tags in a text with a small state machine modelled on the HTML tokenizer
// and records where their parts lie. ScanTags looks for each '<' that begins a tag and hands it to
// ReadTag, which walks the characters and fills in one Tag. The step count lives in ScanTags and
// is passed by reference, so one budget covers the whole text. Attributes hold offsets, not
// copies, so RawValue and Quote need the very text that was scanned.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The tokenizer's whitespace; a CR counts as the line feed it becomes.
bool IsTagWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Changes ASCII letters alone, whatever the locale; bytes of a multi-byte character pass through
// as they are.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where in a tag the next character is read. A state that meets a character belonging to another
// state switches and steps back, so that the same character is read again there.
enum class State {
  TagName,
  BeforeAttributeName,
  AttributeName,
  AfterAttributeName,
  BeforeAttributeValue,
  DoubleQuotedValue,
  SingleQuotedValue,
  UnquotedValue,
  AfterQuotedValue,
  SelfClosing,
};

// Reads the tag whose '<' is at begin; false once the budget is spent or
// the tag has too many attributes.
bool ReadTag(std::string_view text, std::size_t begin, bool endTag, std::size_t& steps,
             std::size_t maxSteps, std::size_t maxAttributes, Tag& tag) {
  tag.begin = begin;
  tag.endTag = endTag;
  // Starts at the first letter of the name: for "</p>" at 4 that is 6. The caller has checked that
  // a letter is there.
  std::size_t at = begin + (endTag ? 2 : 1);
  State state = State::TagName;
  const auto startAttribute = [&](std::size_t nameBegin) {
    // Checked before the push, so the vector never grows past maxAttributes.
    if (tag.attributes.size() >= maxAttributes) return false;
    Attribute attribute;
    attribute.nameBegin = nameBegin;
    attribute.nameEnd = nameBegin;
    tag.attributes.push_back(attribute);
    return true;
  };
  const auto endName = [&](std::size_t end) {
    tag.attributes.back().nameEnd = end;
    // The value starts out empty at the end of the name, so an attribute without '=' keeps
    // valueBegin equal to valueEnd.
    tag.attributes.back().valueBegin = end;
    tag.attributes.back().valueEnd = end;
  };
  for (; at < text.size(); ++at) {
    // Steps run on from earlier tags; a character read again is given its step back, so it costs
    // one step however many states look at it.
    if (++steps > maxSteps) return false;
    const char c = text[at];
    switch (state) {
      case State::TagName:
        if (IsTagWhitespace(c)) {
          state = State::BeforeAttributeName;
        } else if (c == '/') {
          state = State::SelfClosing;
        } else if (c == '>') {
          tag.closed = true;
        } else {
          tag.name += AsciiLower(c);
        }
        break;
      case State::BeforeAttributeName:
        if (IsTagWhitespace(c)) break;
        // Sent on without starting an attribute: AfterAttributeName already knows what '/' and '>'
        // mean, and neither leads it to touch the last attribute.
        if (c == '/' || c == '>') {
          state = State::AfterAttributeName;
          --at;
          --steps;
          break;
        }
        // A '=' here starts a name of its own.
        if (!startAttribute(at)) return false;
        state = State::AttributeName;
        break;
      case State::AttributeName:
        if (IsTagWhitespace(c) || c == '/' || c == '>') {
          endName(at);
          state = State::AfterAttributeName;
          --at;
          --steps;
        } else if (c == '=') {
          endName(at);
          state = State::BeforeAttributeValue;
        }
        break;
      case State::AfterAttributeName:
        if (IsTagWhitespace(c)) break;
        if (c == '/') {
          state = State::SelfClosing;
        } else if (c == '=') {
          state = State::BeforeAttributeValue;
        } else if (c == '>') {
          tag.closed = true;
        } else {
          if (!startAttribute(at)) return false;
          state = State::AttributeName;
        }
        break;
      case State::BeforeAttributeValue:
        if (IsTagWhitespace(c)) break;
        // The value's range begins at its opening quote, which is how Quote can later tell the
        // quoting.
        tag.attributes.back().valueBegin = at;
        if (c == '"') {
          state = State::DoubleQuotedValue;
        } else if (c == '\'') {
          state = State::SingleQuotedValue;
        } else if (c == '>') {
          tag.attributes.back().valueEnd = at;
          tag.closed = true;
        } else {
          state = State::UnquotedValue;
        }
        break;
      case State::DoubleQuotedValue:
      case State::SingleQuotedValue:
        if (c == (state == State::DoubleQuotedValue ? '"' : '\'')) {
          // Takes in the closing quote. In <a href="x"> at 0 the name is 3 to 7 and the value 8 to
          // 11, quotes included.
          tag.attributes.back().valueEnd = at + 1;
          state = State::AfterQuotedValue;
        }
        break;
      case State::UnquotedValue:
        // A '/' does not end an unquoted value, so <a href=/b/> has the value "/b/".
        if (IsTagWhitespace(c) || c == '>') {
          tag.attributes.back().valueEnd = at;
          state = State::BeforeAttributeName;
          if (c == '>') tag.closed = true;
        }
        break;
      case State::AfterQuotedValue:
        if (IsTagWhitespace(c)) {
          state = State::BeforeAttributeName;
        } else if (c == '/') {
          state = State::SelfClosing;
        } else if (c == '>') {
          tag.closed = true;
        } else {
          // No blank after the closing quote, as in a="1"b="2": the character is read again as the
          // start of the next name.
          state = State::BeforeAttributeName;
          --at;
          --steps;
        }
        break;
      case State::SelfClosing:
        if (c == '>') {
          tag.closed = true;
        } else {
          // A '/' not followed by '>' counts as a separator, so <br/x> gets an attribute x.
          state = State::BeforeAttributeName;
          --at;
          --steps;
        }
        break;
    }
    if (tag.closed) {
      tag.end = at + 1;
      return true;
    }
  }
  // The text ends inside the tag: a name or value runs to its end.
  tag.end = text.size();
  if (!tag.attributes.empty()) {
    Attribute& last = tag.attributes.back();
    if (state == State::AttributeName) {
      endName(text.size());
    } else if (state == State::DoubleQuotedValue || state == State::SingleQuotedValue ||
               state == State::UnquotedValue) {
      last.valueEnd = text.size();
    }
  }
  return true;
}

}  // namespace

std::string_view Attribute::RawValue(std::string_view text) const {
  // Strips the quotes that the range includes. The closing one is checked for, because a value cut
  // off by the end of the text has only the opening one.
  std::string_view value = text.substr(valueBegin, valueEnd - valueBegin);
  if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
    const char quote = value.front();
    value.remove_prefix(1);
    if (!value.empty() && value.back() == quote) value.remove_suffix(1);
  }
  return value;
}

char Attribute::Quote(std::string_view text) const {
  // An empty range may lie at the end of the text, where there is no character to look at.
  if (valueBegin == valueEnd) return '\0';
  const char first = text[valueBegin];
  return first == '"' || first == '\'' ? first : '\0';
}

TagScan ScanTags(std::string_view text, std::size_t maxSteps, std::size_t maxAttributes) {
  TagScan scan;
  std::size_t steps = 0;
  // The search goes on just after the '<', not after the tag, so a tag written inside a quoted
  // value is listed as well. Characters can thus be read many times, which the shared budget
  // bounds.
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    const bool endTag = at + 1 < text.size() && text[at + 1] == '/';
    const std::size_t nameAt = at + (endTag ? 2 : 1);
    // A '<' before anything but a letter, as in "a < b" or "<!--", is passed over without spending
    // a step.
    if (nameAt >= text.size() || !IsAsciiLetter(text[nameAt])) continue;
    Tag tag;
    if (!ReadTag(text, at, endTag, steps, maxSteps, maxAttributes, tag)) {
      // The tag being read is dropped; those completed before it stay in the scan.
      scan.exceeded = true;
      return scan;
    }
    scan.tags.push_back(std::move(tag));
  }
  return scan;
}

}  // namespace feeds::html
