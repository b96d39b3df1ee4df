// SPDX-License-Identifier: MIT
#include "pages/htmltokens.h"

#include "common/text.h"

namespace pages::html {
namespace {

// Finds tag openings in a text and records each tag as a lowercase name plus offsets into that
// text. ScanTags locates a '<' or "</" before a letter and hands it to a fresh TagReader, whose
// Step passes one character at a time to the handler of the current state until a '>' closes the
// tag or the text runs out. One step counter, owned by ScanTags, is shared by all the readers.
// Attributes hold offsets only, so RawValue and Quote must be given the same text that was
// scanned.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads one tag by the tokenizer's states, one method a state. Each says
// whether it took the character or hands it on to the state it moved to.
class TagReader {
 public:
  TagReader(std::string_view text, std::size_t& steps, std::size_t maxSteps,
            std::size_t maxAttributes, Tag& tag)
      : m_text(text),
        m_steps(steps),
        m_maxSteps(maxSteps),
        m_maxAttributes(maxAttributes),
        m_tag(tag) {}

  // Reads the tag whose '<' is at begin; false once the budget is spent or
  // the tag has too many attributes.
  bool Read(std::size_t begin, bool endTag) {
    m_tag.begin = begin;
    m_tag.endTag = endTag;
    for (std::size_t at = begin + (endTag ? 2 : 1); at < m_text.size(); ++at) {
      if (++m_steps > m_maxSteps) return false;
      const Next next = Step(m_text[at], at);
      if (next == Next::Fail) return false;
      // Undoes this round's advance and its charge, as the loop repeats both. A handed-on
      // character is taken after at most two moves, so this cannot loop forever.
      if (next == Next::Reconsume) {
        --at;
        --m_steps;
      } else if (m_tag.closed) {
        m_tag.end = at + 1;
        return true;
      }
    }
    EndOfText();
    return true;
  }

 private:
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
  // Reconsume: the same character again, in the new state, at no cost.
  enum class Next { Consume, Reconsume, Fail };

  Next Step(char c, std::size_t at) {
    switch (m_state) {
      case State::TagName:
        // EndsWord also moves the state or closes the tag, so a delimiter never reaches the name.
        if (!EndsWord(c)) m_tag.name += common::AsciiLowercase(c);
        return Next::Consume;
      case State::BeforeAttributeName:
        return OnBeforeAttributeName(c, at);
      case State::AttributeName:
        return OnAttributeName(c, at);
      case State::AfterAttributeName:
        return OnAfterAttributeName(c, at);
      case State::BeforeAttributeValue:
        return OnBeforeAttributeValue(c, at);
      case State::DoubleQuotedValue:
      case State::SingleQuotedValue:
        return OnQuotedValue(c, at);
      case State::UnquotedValue:
        return OnUnquotedValue(c, at);
      case State::AfterQuotedValue:
        if (EndsWord(c)) return Next::Consume;
        return MoveAndReconsume(State::BeforeAttributeName);
      case State::SelfClosing:
        // A '/' not followed by '>' only separates: in <br/x> the x starts an attribute.
        if (c != '>') return MoveAndReconsume(State::BeforeAttributeName);
        m_tag.closed = true;
        return Next::Consume;
    }
    return Next::Consume;
  }

  // Whitespace, '/' or '>' after the tag name or a quoted value: whether c
  // is one of them, taken.
  bool EndsWord(char c) {
    if (IsHtmlWhitespace(c)) {
      m_state = State::BeforeAttributeName;
    } else if (c == '/') {
      m_state = State::SelfClosing;
    } else if (c == '>') {
      m_tag.closed = true;
    } else {
      return false;
    }
    return true;
  }

  Next OnBeforeAttributeName(char c, std::size_t at) {
    if (IsHtmlWhitespace(c)) return Next::Consume;
    // AfterAttributeName takes these two characters through EndsWord and leaves at once, so a '='
    // is never met there without an attribute to give a value to.
    if (c == '/' || c == '>') return MoveAndReconsume(State::AfterAttributeName);
    // A '=' here starts a name of its own.
    return StartAttribute(at);
  }

  Next OnAttributeName(char c, std::size_t at) {
    if (EndsName(c)) {
      EndName(at);
      return MoveAndReconsume(State::AfterAttributeName);
    }
    if (c == '=') {
      EndName(at);
      m_state = State::BeforeAttributeValue;
    }
    return Next::Consume;
  }

  Next OnAfterAttributeName(char c, std::size_t at) {
    if (IsHtmlWhitespace(c)) return Next::Consume;
    if (c == '=') {
      m_state = State::BeforeAttributeValue;
      return Next::Consume;
    }
    // '/' or '>', the whitespace taken above.
    if (EndsWord(c)) return Next::Consume;
    return StartAttribute(at);
  }

  Next OnBeforeAttributeValue(char c, std::size_t at) {
    if (IsHtmlWhitespace(c)) return Next::Consume;
    // Set before the character is examined, so that the span includes an opening quote.
    m_tag.attributes.back().valueBegin = at;
    if (c == '"') {
      m_state = State::DoubleQuotedValue;
    } else if (c == '\'') {
      m_state = State::SingleQuotedValue;
    } else if (c == '>') {
      // For <a b=> the span is empty, which reads as an attribute without a value.
      m_tag.attributes.back().valueEnd = at;
      m_tag.closed = true;
    } else {
      m_state = State::UnquotedValue;
    }
    return Next::Consume;
  }

  Next OnQuotedValue(char c, std::size_t at) {
    if (c == (m_state == State::DoubleQuotedValue ? '"' : '\'')) {
      m_tag.attributes.back().valueEnd = at + 1;
      m_state = State::AfterQuotedValue;
    }
    return Next::Consume;
  }

  Next OnUnquotedValue(char c, std::size_t at) {
    // EndsWord does not fit here, as a '/' belongs to an unquoted value: <a href=x/> gives "x/"
    // and the tag closes at the '>'.
    if (IsHtmlWhitespace(c) || c == '>') {
      m_tag.attributes.back().valueEnd = at;
      m_state = State::BeforeAttributeName;
      if (c == '>') m_tag.closed = true;
    }
    return Next::Consume;
  }

  Next MoveAndReconsume(State state) {
    m_state = state;
    return Next::Reconsume;
  }

  Next StartAttribute(std::size_t nameBegin) {
    // Repeated names are not merged, so duplicates count towards the cap too.
    if (m_tag.attributes.size() >= m_maxAttributes) return Next::Fail;
    Attribute attribute;
    attribute.nameBegin = nameBegin;
    attribute.nameEnd = nameBegin;
    m_tag.attributes.push_back(attribute);
    m_state = State::AttributeName;
    return Next::Consume;
  }

  void EndName(std::size_t end) {
    Attribute& last = m_tag.attributes.back();
    // The empty value span set here stands unless a value follows, also when the text ends just
    // after the '='.
    last.nameEnd = end;
    last.valueBegin = end;
    last.valueEnd = end;
  }

  // The text ends inside the tag: a name or value runs to its end.
  void EndOfText() {
    m_tag.end = m_text.size();
    if (m_tag.attributes.empty()) return;
    if (m_state == State::AttributeName) {
      EndName(m_text.size());
    } else if (m_state == State::DoubleQuotedValue || m_state == State::SingleQuotedValue ||
               m_state == State::UnquotedValue) {
      m_tag.attributes.back().valueEnd = m_text.size();
    }
  }

  std::string_view m_text;
  // A reference, so that nested and unclosed tags draw on one budget for the whole scan.
  std::size_t& m_steps;
  const std::size_t m_maxSteps;
  const std::size_t m_maxAttributes;
  Tag& m_tag;
  // Read does not reset this, so a reader serves for one tag only.
  State m_state = State::TagName;
};

}  // namespace

std::string_view Attribute::RawValue(std::string_view text) const {
  std::string_view value = text.substr(valueBegin, valueEnd - valueBegin);
  if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
    const char quote = value.front();
    value.remove_prefix(1);
    // An unclosed value may have no closing quote, and a lone opening quote leaves nothing to
    // test.
    if (!value.empty() && value.back() == quote) value.remove_suffix(1);
  }
  return value;
}

char Attribute::Quote(std::string_view text) const {
  // Also guards the index below: an empty span can lie at the very end of the text.
  if (valueBegin == valueEnd) return '\0';
  const char first = text[valueBegin];
  return first == '"' || first == '\'' ? first : '\0';
}

TagScan ScanTags(std::string_view text, std::size_t maxSteps, std::size_t maxAttributes) {
  TagScan scan;
  std::size_t steps = 0;
  // Resumes just after the '<', not after the tag, to find tags inside values. <a t="<b>"> gives a
  // at 0 to 11 and b at 6 to 9, for 10 + 2 = 12 steps.
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    const bool endTag = at + 1 < text.size() && text[at + 1] == '/';
    const std::size_t nameAt = at + (endTag ? 2 : 1);
    if (nameAt >= text.size() || !IsAsciiLetter(text[nameAt])) continue;
    Tag tag;
    if (!TagReader(text, steps, maxSteps, maxAttributes, tag).Read(at, endTag)) {
      // Tags read before this one stay in the result; the unfinished one is dropped.
      scan.exceeded = true;
      return scan;
    }
    scan.tags.push_back(std::move(tag));
  }
  return scan;
}

}  // namespace pages::html
