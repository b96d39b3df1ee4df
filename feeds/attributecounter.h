// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string_view>

namespace feeds {

inline constexpr int MaxAttributesPerElement = 256;

// Counts the attributes of each start tag in the raw text, before the parser
// reads it, by the equals signs outside quotes between "<name" and ">".
// Comments, CDATA sections and processing instructions are skipped; in
// declarations an entity value's markup is counted as if it stood in the
// document. Reads bytes, or 16-bit units for UTF-16; the text may come in
// pieces split anywhere, a unit included.
class AttributeCounter {
 public:
  enum class Units { Bytes, Utf16Le, Utf16Be };
  // How the text is read: jumping over what cannot be counted, or unit by
  // unit (slower, the same outcome; the reference for the jumps).
  enum class Reading { Jumping, Stepping };
  explicit AttributeCounter(Units units = Units::Bytes, Reading reading = Reading::Jumping)
      : m_units(units), m_reading(reading) {}

  // Throws FeedError for a start tag with more attributes than the bound.
  void Scan(std::string_view bytes);

 private:
  enum class State { Text, Open, Bang, BangDash, Tag, Quote, Comment, CData, Pi };

  template <Units U>
  void ScanUnits(const unsigned char* data, std::size_t units);
  void Step(unsigned char c);
  static unsigned char ClosingOf(State state);

  Units m_units;
  Reading m_reading;
  unsigned m_half = 0;
  State m_state = State::Text;
  unsigned char m_quote = 0;
  unsigned char m_last[2] = {0, 0};
  int m_count = 0;
};

}  // namespace feeds
