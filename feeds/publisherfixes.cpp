// SPDX-License-Identifier: MIT
#include "feeds/publisherfixes.h"

#include <algorithm>

#include "feeds/htmlentities.h"

namespace feeds {
namespace {

using Units = AttributeCounter::Units;

// The most of a document type declaration kept to find its entity names.
constexpr std::size_t MaxDoctypeUnits = std::size_t{1} << 20;
// The longest reference judged; a longer run after '&' is no reference.
constexpr std::size_t MaxReferenceUnits = 64;
// The longest opening that decides a state: "<![CDATA[" and "<!DOCTYPE".
constexpr std::size_t MaxOpeningUnits = 9;

bool IsBlank(std::uint16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLetter(std::uint16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(std::uint16_t c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(std::uint16_t c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsNameStart(std::uint16_t c) { return IsLetter(c) || c == '_' || c == ':' || c >= 0x80; }
bool IsNameCharacter(std::uint16_t c) {
  return IsNameStart(c) || IsDigit(c) || c == '-' || c == '.';
}

std::size_t UnitBytes(Units units) { return units == Units::Bytes ? 1 : 2; }

std::uint16_t UnitAt(std::string_view bytes, std::size_t at, Units units) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  switch (units) {
    case Units::Utf16Le:
      return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8);
    case Units::Utf16Be:
      return static_cast<std::uint16_t>(byte(at) << 8 | byte(at + 1));
    default:
      return byte(at);
  }
}

void AppendUnit(std::string& out, std::uint16_t unit, Units units) {
  switch (units) {
    case Units::Utf16Le:
      out += static_cast<char>(unit & 0xff);
      out += static_cast<char>(unit >> 8);
      break;
    case Units::Utf16Be:
      out += static_cast<char>(unit >> 8);
      out += static_cast<char>(unit & 0xff);
      break;
    default:
      out += static_cast<char>(unit);
  }
}

bool IsPredefined(std::string_view name) {
  return name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
}

}  // namespace

std::string BlanksPastDeclaration(std::string_view head, Units units) {
  const std::size_t size = UnitBytes(units);
  std::size_t at = 0;
  while (at + size <= head.size() && IsBlank(UnitAt(head, at, units))) at += size;
  if (at == 0) return std::string(head);
  const auto asciiAt = [&](std::size_t from, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::size_t place = from + i * size;
      if (place + size > head.size() || UnitAt(head, place, units) != text[i]) return false;
    }
    return true;
  };
  if (!asciiAt(at, "<?xml") || at + 6 * size > head.size() ||
      !IsBlank(UnitAt(head, at + 5 * size, units)))
    return std::string(head);
  for (std::size_t end = at; end + 2 * size <= head.size(); end += size) {
    if (asciiAt(end, "?>")) {
      const std::size_t after = end + 2 * size;
      std::string moved(head.substr(at, after - at));
      moved.append(head.substr(0, at));
      moved.append(head.substr(after));
      return moved;
    }
  }
  return std::string(head);
}

std::string PublisherFixes::Fix(std::string_view piece) {
  if (m_units == Units::Bytes) {
    m_pending.insert(m_pending.end(), piece.begin(), piece.end());
    for (std::size_t i = m_pending.size() - piece.size(); i < m_pending.size(); ++i)
      m_pending[i] &= 0xff;
  } else {
    m_half.append(piece);
    const std::size_t whole = m_half.size() / 2 * 2;
    m_pending.reserve(m_pending.size() + whole / 2);
    for (std::size_t at = 0; at < whole; at += 2) m_pending.push_back(UnitAt(m_half, at, m_units));
    m_half.erase(0, whole);
  }
  return Run(false);
}

std::string PublisherFixes::Finish() {
  std::string out = Run(true);
  out += m_half;
  m_half.clear();
  return out;
}

void PublisherFixes::Emit(std::uint16_t unit) {
  AppendUnit(m_out, unit, m_units);
  m_recent[0] = m_recent[1];
  m_recent[1] = unit;
}

void PublisherFixes::EmitAscii(std::string_view text) {
  for (const char c : text) Emit(static_cast<std::uint16_t>(c));
}

std::string PublisherFixes::Run(bool final) {
  std::size_t at = 0;
  const std::size_t size = m_pending.size();
  const auto opens = [&](std::string_view text) {
    if (size - at < text.size()) return false;
    return std::equal(text.begin(), text.end(), m_pending.begin() + static_cast<long>(at));
  };
  // Passes an opening whose end is looked for in the state it enters.
  const auto enter = [&](State state, std::string_view opening) {
    m_state = state;
    EmitAscii(opening);
    at += opening.size();
    m_recent[0] = m_recent[1] = 0;
  };
  while (at < size) {
    const std::uint16_t c = m_pending[at];
    switch (m_state) {
      case State::Content:
        if (c == '<') {
          if (size - at < MaxOpeningUnits && !final) goto held;
          if (opens("<![CDATA[")) {
            enter(State::CData, "<![CDATA[");
            continue;
          }
          if (opens("<!--")) {
            enter(State::Comment, "<!--");
            continue;
          }
          if (opens("<?")) {
            enter(State::Pi, "<?");
            continue;
          }
          if (opens("<!DOCTYPE")) {
            m_state = State::Doctype;
            m_quote = 0;
            m_inSubset = false;
          } else {
            m_state = State::Tag;
            m_quote = 0;
          }
        } else if (c == '&') {
          if (!Ampersand(at, final)) goto held;
          continue;
        }
        break;
      case State::Tag:
        if (m_quote != 0) {
          if (c == m_quote) {
            m_quote = 0;
          } else if (c == '&') {
            if (!Ampersand(at, final)) goto held;
            continue;
          }
        } else if (c == '"' || c == '\'') {
          m_quote = c;
        } else if (c == '>') {
          m_state = State::Content;
        }
        break;
      case State::CData:
        if (c == '>' && m_recent[0] == ']' && m_recent[1] == ']') m_state = State::Content;
        break;
      case State::Comment:
        if (c == '>' && m_recent[0] == '-' && m_recent[1] == '-') m_state = State::Content;
        break;
      case State::Pi:
        if (c == '>' && m_recent[1] == '?') m_state = State::Content;
        break;
      case State::Doctype:
        if (m_doctype.size() < MaxDoctypeUnits) {
          m_doctype += c < 0x80 ? static_cast<char>(c) : '?';
        } else {
          m_doctypeTooLong = true;
        }
        if (m_quote != 0) {
          if (c == m_quote) m_quote = 0;
        } else if (c == '"' || c == '\'') {
          m_quote = c;
        } else if (c == '[') {
          m_inSubset = true;
        } else if (c == ']') {
          m_inSubset = false;
        } else if (c == '>' && !m_inSubset) {
          m_state = State::Content;
          DoctypeEnded();
        }
        break;
    }
    Emit(c);
    ++at;
  }
held:
  m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(at));
  std::string out;
  out.swap(m_out);
  return out;
}

bool PublisherFixes::Ampersand(std::size_t& at, bool final) {
  const std::size_t size = m_pending.size();
  const std::size_t limit = std::min(size, at + MaxReferenceUnits);
  std::size_t end = at + 1;
  bool reference = false;
  std::string name;
  if (end < size && m_pending[end] == '#') {
    // A character reference, well written or not, is the parser's to judge.
    Emit('&');
    ++at;
    return true;
  }
  if (end == size && !final) return false;
  if (end < limit && IsNameStart(m_pending[end])) {
    while (end < limit && IsNameCharacter(m_pending[end])) {
      name += m_pending[end] < 0x80 ? static_cast<char>(m_pending[end]) : '\x80';
      ++end;
    }
    reference = end < limit && m_pending[end] == ';';
  }
  // Undecided until the reference's end or its longest length is in.
  if (!reference && end >= size && size - at < MaxReferenceUnits && !final) return false;
  if (!reference) {
    EmitAscii("&amp;");
    ++at;
    return true;
  }
  const bool named = !name.empty();
  if (named && !IsPredefined(name) && !m_mayDeclareAny && !m_declared.contains(name)) {
    if (const std::optional<char32_t> code = html::NamedEntityCharacter(name)) {
      EmitAscii("&#" + std::to_string(static_cast<unsigned long>(*code)) + ";");
      at = end + 1;
      return true;
    }
  }
  for (; at <= end; ++at) Emit(m_pending[at]);
  return true;
}

void PublisherFixes::DoctypeEnded() {
  if (m_doctypeTooLong) m_mayDeclareAny = true;
  const std::string_view text = m_doctype;
  // A parameter entity's reference may expand into any declaration.
  for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
    if (at + 1 < text.size() && IsNameStart(static_cast<unsigned char>(text[at + 1]))) {
      const std::size_t semicolon = text.find_first_of("; \t\r\n", at + 1);
      if (semicolon != std::string_view::npos && text[semicolon] == ';') m_mayDeclareAny = true;
    }
  }
  for (std::size_t at = text.find("<!ENTITY"); at != std::string_view::npos;
       at = text.find("<!ENTITY", at + 1)) {
    std::size_t name = at + 8;
    while (name < text.size() && IsBlank(static_cast<unsigned char>(text[name]))) ++name;
    if (name < text.size() && text[name] == '%') continue;
    std::size_t nameEnd = name;
    while (nameEnd < text.size() && IsNameCharacter(static_cast<unsigned char>(text[nameEnd])))
      ++nameEnd;
    if (nameEnd > name) m_declared.emplace(text.substr(name, nameEnd - name));
  }
  m_doctype.clear();
}

}  // namespace feeds
