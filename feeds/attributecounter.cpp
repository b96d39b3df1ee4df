// SPDX-License-Identifier: MIT
#include "feeds/attributecounter.h"

#include <array>
#include <cstring>
#include <string>

#include "feeds/feederror.h"

namespace feeds {
namespace {

using Units = AttributeCounter::Units;

[[noreturn]] void FailTooManyAttributes() {
  throw FeedError("An element of the feed has more than " +
                  std::to_string(MaxAttributesPerElement) + " attributes");
}

bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

// The unit at an index, as the state machine reads it: a byte as it is, a
// 16-bit unit as itself when ASCII and as 0x80 otherwise.
template <Units U>
unsigned char UnitAt(const unsigned char* data, std::size_t index) {
  if constexpr (U == Units::Bytes) {
    return data[index];
  } else {
    const unsigned first = data[2 * index], second = data[2 * index + 1];
    const unsigned unit = U == Units::Utf16Le ? first | second << 8 : first << 8 | second;
    return unit < 0x80 ? static_cast<unsigned char>(unit) : 0x80;
  }
}

// The index of the first unit from `from` on that is the ASCII character
// `target`, or `units` when there is none; a byte search, checked for the
// unit's other byte and alignment in UTF-16.
template <Units U>
std::size_t Find(const unsigned char* data, std::size_t from, std::size_t units,
                 unsigned char target) {
  if constexpr (U == Units::Bytes) {
    const void* hit = std::memchr(data + from, target, units - from);
    return hit != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - data)
                          : units;
  } else {
    // The ASCII byte of a unit: its first in little-endian, its second in big-endian.
    constexpr std::size_t low = U == Units::Utf16Le ? 0 : 1;
    const unsigned char* cursor = data + 2 * from + low;
    const unsigned char* const end = data + 2 * units;
    while (cursor < end) {
      const void* hit = std::memchr(cursor, target, static_cast<std::size_t>(end - cursor));
      if (hit == nullptr) break;
      const auto offset = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - data);
      if (offset % 2 == low && data[offset ^ 1] == 0) return offset / 2;
      cursor = static_cast<const unsigned char*>(hit) + 1;
    }
    return units;
  }
}

// The index of the first unit from `from` on that can end a start tag's name
// or attribute, or start a value or another attribute ('"', '\'', '=', '>', '<'),
// or `units` when there is none.
template <Units U>
std::size_t FindInTag(const unsigned char* data, std::size_t from, std::size_t units) {
  static constexpr auto stops = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {'"', '\'', '=', '>', '<'}) table[c] = true;
    return table;
  }();
  while (from < units && !stops[UnitAt<U>(data, from)]) ++from;
  return from;
}

}  // namespace

void AttributeCounter::Scan(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  if (m_units == Units::Bytes) {
    ScanUnits<Units::Bytes>(data, size);
    return;
  }
  if (size == 0) return;
  // A unit split between two pieces: its first byte waits in m_half.
  if (m_half != 0) {
    const unsigned char unit[2] = {static_cast<unsigned char>(m_half & 0xff), data[0]};
    m_half = 0;
    ++data;
    --size;
    if (m_units == Units::Utf16Le) {
      ScanUnits<Units::Utf16Le>(unit, 1);
    } else {
      ScanUnits<Units::Utf16Be>(unit, 1);
    }
  }
  if (m_units == Units::Utf16Le) {
    ScanUnits<Units::Utf16Le>(data, size / 2);
  } else {
    ScanUnits<Units::Utf16Be>(data, size / 2);
  }
  if (size % 2 != 0) m_half = data[size - 1] | 0x100u;
}

// Steps through the units that can change what is counted and jumps over
// the rest, leaving the state as stepping would: text up to the next "<", a
// start tag up to its next quote, equals sign or end, a quoted value up to
// its quote, and a comment, CDATA section or processing instruction up to
// the next character its end is made of ("-", "]", "?").
template <Units U>
void AttributeCounter::ScanUnits(const unsigned char* data, std::size_t units) {
  std::size_t i = 0;
  if (m_reading == Reading::Stepping) {
    for (; i < units; ++i) Step(UnitAt<U>(data, i));
    return;
  }
  while (i < units) {
    switch (m_state) {
      case State::Text:
        i = Find<U>(data, i, units, '<');
        break;
      case State::Tag:
        i = FindInTag<U>(data, i, units);
        break;
      case State::Quote:
        i = Find<U>(data, i, units, m_quote);
        break;
      case State::Comment:
      case State::CData:
      case State::Pi: {
        const unsigned char closing = ClosingOf(m_state);
        // A '>' ends it only right after the closing character. No unit
        // jumped over is one, nor the last unit read before the jump, so no
        // end is passed over.
        if (m_last[1] != closing) i = Find<U>(data, i, units, closing);
        break;
      }
      default:
        break;
    }
    if (i == units) return;
    Step(UnitAt<U>(data, i));
    ++i;
  }
}

// The character the end of a comment ("-->"), CDATA section ("]]>") or
// processing instruction ("?>") is made of.
unsigned char AttributeCounter::ClosingOf(State state) {
  return state == State::Comment ? '-' : state == State::CData ? ']' : '?';
}

void AttributeCounter::Step(unsigned char c) {
  switch (m_state) {
    case State::Text:
      if (c == '<') m_state = State::Open;
      break;
    case State::Open:
      if (c == '!') {
        m_state = State::Bang;
      } else if (c == '?') {
        m_state = State::Pi;
      } else if (c == '<') {
        m_state = State::Open;
      } else if (c == '/' || !IsNameStart(c)) {
        m_state = State::Text;
      } else {
        m_state = State::Tag;
        m_count = 0;
      }
      break;
    case State::Bang:
      m_state = c == '-'   ? State::BangDash
                : c == '[' ? State::CData
                : c == '<' ? State::Open
                           : State::Text;
      break;
    case State::BangDash:
      m_state = c == '-' ? State::Comment : c == '<' ? State::Open : State::Text;
      break;
    case State::Tag:
      if (c == '"' || c == '\'') {
        m_quote = c;
        m_state = State::Quote;
      } else if (c == '=') {
        if (++m_count > MaxAttributesPerElement) FailTooManyAttributes();
      } else if (c == '>') {
        m_state = State::Text;
      } else if (c == '<') {
        m_state = State::Open;
      }
      break;
    case State::Quote:
      if (c == m_quote) m_state = State::Tag;
      break;
    case State::Comment:
    case State::CData:
    case State::Pi: {
      const unsigned char closing = ClosingOf(m_state);
      const bool twice = m_state != State::Pi;
      if (c == '>' && m_last[1] == closing && (!twice || m_last[0] == closing)) {
        m_state = State::Text;
        c = 0;
      }
      break;
    }
  }
  m_last[0] = m_last[1];
  m_last[1] = c;
}

}  // namespace feeds
