// SPDX-License-Identifier: MIT
#include "feeds/publisherfixes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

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

// These tests take a raw unit, so they work alike on bytes and on UTF-16 units.
bool IsBlank(std::uint16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLetter(std::uint16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(std::uint16_t c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(std::uint16_t c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// A unit from 0x80 up counts as part of a name without being decoded, so UTF-8 bytes and surrogate
// halves pass one by one.
bool IsNameStart(std::uint16_t c) { return IsLetter(c) || c == '_' || c == ':' || c >= 0x80; }
bool IsNameCharacter(std::uint16_t c) {
  return IsNameStart(c) || IsDigit(c) || c == '-' || c == '.';
}

std::size_t UnitBytes(Units units) { return units == Units::Bytes ? 1 : 2; }

// Here at is a byte offset, not a unit index, and for UTF-16 the byte at + 1 must exist too. The
// bytes 3C 00 read as Utf16Le give 0x003C, '<'.
std::uint16_t UnitAt(std::string_view bytes, std::size_t at, Units units) {
  // Through unsigned char, a byte such as 0xE9 stays 0xE9; a signed char would extend its sign
  // into the unit.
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

// The bytes of the set marked, made once for each of the few sets the
// states look for.
const std::array<bool, 256>& ByteTable(std::string_view set) {
  static constexpr std::string_view Sets[] = {"<&", ">"};
  static const auto Tables = [] {
    std::array<std::array<bool, 256>, std::size(Sets)> tables{};
    for (std::size_t i = 0; i < std::size(Sets); ++i) {
      for (const char c : Sets[i]) tables[i][static_cast<unsigned char>(c)] = true;
    }
    return tables;
  }();
  for (std::size_t i = 0; i < std::size(Sets); ++i) {
    if (Sets[i] == set) return Tables[i];
  }
  // A set not listed above is built into one table per thread, so the reference returned for it
  // holds until the next such set is asked for on that thread.
  static thread_local std::array<bool, 256> other;
  other.fill(false);
  for (const char c : set) other[static_cast<unsigned char>(c)] = true;
  return other;
}

// The index of the first byte from at that is a or b, or size; eight bytes
// at a time where the machine is little-endian.
std::size_t FindEither(const unsigned char* data, std::size_t at, std::size_t size, char a,
                       char b) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    constexpr std::uint64_t Highs = 0x8080808080808080u;
    // The multiplication repeats the character in all eight bytes: '<' (0x3C) becomes
    // 0x3C3C3C3C3C3C3C3C.
    const std::uint64_t first = Ones * static_cast<unsigned char>(a);
    const std::uint64_t second = Ones * static_cast<unsigned char>(b);
    // The high bit of each zero byte of the word; exact up to the lowest one.
    const auto zeroBytes = [](std::uint64_t word) { return (word - Ones) & ~word & Highs; };
    while (size - at >= 8) {
      std::uint64_t word;
      // Copied rather than read through a cast pointer, since data + at may not be aligned for a
      // 64-bit read.
      std::memcpy(&word, data + at, 8);
      // The XOR turns each matching byte into zero. A false mark can stand only above a true one
      // of the same character, so the lowest mark of both results together is a true match.
      const std::uint64_t found = zeroBytes(word ^ first) | zeroBytes(word ^ second);
      // Each mark is the top bit of its byte: a match in the third byte sets bit 23, and 23 / 8
      // gives offset 2.
      if (found != 0) return at + static_cast<std::size_t>(std::countr_zero(found)) / 8;
      at += 8;
    }
  }
  // Reads the last bytes, fewer than eight, or the whole range on a machine that is not
  // little-endian.
  while (at < size && data[at] != static_cast<unsigned char>(a) &&
         data[at] != static_cast<unsigned char>(b))
    ++at;
  return at;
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
      // Both from and place are byte offsets, while i counts characters, each one unit wide.
      const std::size_t place = from + i * size;
      if (place + size > head.size() || UnitAt(head, place, units) != text[i]) return false;
    }
    return true;
  };
  // The blank after "<?xml" is required, so "<?xml-stylesheet" is not taken for a declaration. The
  // size is tested before the unit is read.
  if (!asciiAt(at, "<?xml") || at + 6 * size > head.size() ||
      !IsBlank(UnitAt(head, at + 5 * size, units)))
    return std::string(head);
  for (std::size_t end = at; end + 2 * size <= head.size(); end += size) {
    if (asciiAt(end, "?>")) {
      const std::size_t after = end + 2 * size;
      // With two line feeds before it, "<?xml version='1.0'?><rss>" comes out as the declaration,
      // the two line feeds, then "<rss>". The length stays the same.
      std::string moved(head.substr(at, after - at));
      moved.append(head.substr(0, at));
      moved.append(head.substr(after));
      return moved;
    }
  }
  // The declaration does not end within this head, so nothing is moved.
  return std::string(head);
}

std::string_view PublisherFixes::Fix(std::string_view piece) {
  // The last call may have returned a view into these bytes, so they could not be erased until
  // now.
  m_pending.erase(0, m_passed);
  m_passed = 0;
  if (m_units == Units::Bytes) {
    // With nothing held the piece is judged where it is, not copied first.
    if (m_pending.empty()) return Run(false, piece);
    m_pending.append(piece);
  } else {
    m_half.append(piece);
    // Rounds down to whole units: of five bytes, four are judged and one stays in m_half for the
    // next piece.
    const std::size_t whole = m_half.size() / 2 * 2;
    m_pending.append(m_half, 0, whole);
    m_half.erase(0, whole);
  }
  return Run(false, m_pending);
}

std::string_view PublisherFixes::Finish() {
  m_pending.erase(0, m_passed);
  m_passed = 0;
  const std::string_view rest = Run(true, m_pending);
  if (m_half.empty()) return rest;
  // The rest may be a view into m_pending; it is moved to m_out so that the odd byte can follow
  // it. When Run already returned m_out, it is there.
  if (rest.data() != m_out.data()) m_out.assign(rest);
  // Half a unit cannot be judged, so it is passed on as it came.
  m_out += m_half;
  m_half.clear();
  return m_out;
}

// Takes an index in units from the start of m_text, unlike UnitAt, which takes bytes.
std::uint16_t PublisherFixes::Unit(std::size_t at) const {
  return UnitAt(m_text, at * UnitBytes(m_units), m_units);
}

// Writes nothing itself: it extends the current run, or flushes it and begins another when from
// does not follow on. The range is in units.
void PublisherFixes::Copy(std::size_t from, std::size_t to) {
  if (to <= from) return;
  // Runs that follow each other are copied at once, when something else is
  // written or the pass ends.
  if (m_runTo != from) {
    Flush();
    m_runFrom = from;
  }
  m_runTo = to;
  // Only the ends of comments, CDATA and processing instructions look back.
  if (m_state == State::Content || m_state == State::Doctype) return;
  // Keeps the last two units passed on, even across pieces, so a "--" that ends one piece still
  // closes a comment when '>' begins the next. A copy of one unit shifts the older one down.
  m_recent[0] = to - from >= 2 ? Unit(to - 2) : m_recent[1];
  m_recent[1] = Unit(to - 1);
}

void PublisherFixes::Flush() {
  const std::size_t size = UnitBytes(m_units);
  if (m_runTo > m_runFrom)
    m_out.append(m_text.substr(m_runFrom * size, (m_runTo - m_runFrom) * size));
  // An empty run at 0 lets the next Copy begin anywhere: from 0 it extends this run, from
  // elsewhere it starts a new one.
  m_runFrom = m_runTo = 0;
}

// The text must not be empty, as its last character is read below.
void PublisherFixes::EmitAscii(std::string_view text) {
  // The units copied before must reach m_out first, or the replacement would land ahead of them.
  Flush();
  for (const char c : text) AppendUnit(m_out, static_cast<std::uint16_t>(c), m_units);
  m_recent[0] = text.size() >= 2 ? static_cast<std::uint16_t>(text[text.size() - 2]) : m_recent[1];
  m_recent[1] = static_cast<std::uint16_t>(text.back());
}

std::size_t PublisherFixes::NextOf(std::size_t at, std::size_t size, std::string_view set) const {
  if (m_units == Units::Bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(m_text.data());
    if (set.size() == 1) {
      const void* found = std::memchr(data + at, set[0], size - at);
      return found == nullptr
                 ? size
                 : static_cast<std::size_t>(static_cast<const unsigned char*>(found) - data);
    }
    if (set.size() == 2) return FindEither(data, at, size, set[0], set[1]);
    const std::array<bool, 256>& wanted = ByteTable(set);
    while (at < size && !wanted[data[at]]) ++at;
    return at;
  }
  for (; at < size; ++at) {
    const std::uint16_t c = Unit(at);
    // The range is tested before narrowing: the unit 0x013C cut to a char would be 0x3C and pass
    // for '<'.
    if (c < 0x80 && set.find(static_cast<char>(c)) != std::string_view::npos) break;
  }
  return at;
}

// Works on bytes alone, so Run calls it for Units::Bytes. It steps over tags and plain references
// in one loop, which spares Run a turn for each.
std::size_t PublisherFixes::ContentRunEnd(std::size_t at, std::size_t size, bool final) const {
  const auto* const data = reinterpret_cast<const unsigned char*>(m_text.data());
  const auto holds = [&](std::size_t from, std::string_view text) {
    return size - from >= text.size() && std::memcmp(data + from, text.data(), text.size()) == 0;
  };
  for (;;) {
    at = FindEither(data, at, size, '<', '&');
    if (at == size) return at;
    // Zero stands for no next byte yet; it matches no case below, so the '<' or '&' is left to
    // Run.
    const unsigned char next = at + 1 < size ? data[at + 1] : 0;
    if (data[at] == '<') {
      // A tag: its name decides nothing.
      if ((size - at >= MaxOpeningUnits || final) && next != 0 && next != '!' && next != '?') {
        ++at;
        continue;
      }
      // Too near the end of the text, or the start of a comment, CDATA, processing instruction or
      // doctype: Run decides or holds it.
      return at;
    }
    // The references XML itself knows, and character references.
    std::size_t known = 0;
    switch (next) {
      case '#':
        // Steps past the '&' alone; the digits after it are ordinary content here.
        known = 1;
        break;
      case 'a':
        // The count includes the '&': "&amp;" is 5 bytes and "&apos;" 6.
        known = holds(at + 1, "amp;") ? 5 : holds(at + 1, "apos;") ? 6 : 0;
        break;
      case 'l':
        known = holds(at + 1, "lt;") ? 4 : 0;
        break;
      case 'g':
        known = holds(at + 1, "gt;") ? 4 : 0;
        break;
      case 'q':
        known = holds(at + 1, "quot;") ? 6 : 0;
        break;
      default:
        break;
    }
    if (known == 0) return at;
    at += known;
  }
}

std::string_view PublisherFixes::Run(bool final, std::string_view text) {
  m_text = text;
  // This ends the life of a view returned from m_out by the call before.
  m_out.clear();
  m_runFrom = m_runTo = 0;
  std::size_t at = 0;
  const std::size_t size = m_text.size() / UnitBytes(m_units);
  const auto opens = [&](std::string_view text) {
    if (size - at < text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (Unit(at + i) != static_cast<std::uint16_t>(text[i])) return false;
    }
    return true;
  };
  // Passes an opening whose end is looked for in the state it enters.
  const auto enter = [&](State state, std::string_view opening) {
    // Set before Copy, which tracks the recent units only outside Content and Doctype.
    m_state = state;
    // Its units are the opening's characters: passed on as they stand.
    Copy(at, at + opening.size());
    at += opening.size();
    // The opening's own characters must not help to close it: without this, "<!-->" would end as a
    // comment at once, and "<?>" as an instruction.
    m_recent[0] = m_recent[1] = 0;
  };
  while (at < size) {
    // What no state looks at is passed on whole.
    std::string_view wanted;
    switch (m_state) {
      case State::Content:
        wanted = "<&";
        break;
      case State::CData:
      case State::Comment:
      case State::Pi:
        wanted = ">";
        break;
      case State::Doctype:
        break;
    }
    if (m_state == State::Content && m_units == Units::Bytes) {
      const std::size_t next = ContentRunEnd(at, size, final);
      Copy(at, next);
      at = next;
      if (at == size) break;
    } else if (!wanted.empty()) {
      const std::size_t next = NextOf(at, size, wanted);
      Copy(at, next);
      at = next;
      if (at == size) break;
    }
    const std::uint16_t c = Unit(at);
    switch (m_state) {
      case State::Content:
        if (c == '<') {
          // An opening may be cut by the end of the piece, as in "<!DOC", so it waits in m_pending
          // until nine units are there or the document ends.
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
          // A tag needs no state of its own: its attribute values cannot hold
          // a '<', and a '&' in them is mended as in content.
          if (opens("<!DOCTYPE")) {
            // Only the '<' is passed on below; the units from '!' on are then read in the Doctype
            // state and collected in m_doctype.
            m_state = State::Doctype;
            m_quote = 0;
            m_inSubset = false;
          }
        } else if (c == '&') {
          // Ampersand moves at itself, so the copy at the loop's end is skipped.
          if (!Ampersand(at, final)) goto held;
          continue;
        }
        break;
      case State::CData:
        // The '>' found is the end only after "]]"; otherwise it is text of the section. Either
        // way it is copied below.
        if (m_recent[0] == ']' && m_recent[1] == ']') m_state = State::Content;
        break;
      case State::Comment:
        if (m_recent[0] == '-' && m_recent[1] == '-') m_state = State::Content;
        break;
      case State::Pi:
        if (m_recent[1] == '?') m_state = State::Content;
        break;
      case State::Doctype:
        if (m_doctype.size() < MaxDoctypeUnits) {
          // One char is kept per unit, so ASCII names can be searched for alike in every encoding;
          // other units become a placeholder.
          m_doctype += c < 0x80 ? static_cast<char>(c) : '?';
        } else {
          m_doctypeTooLong = true;
        }
        // Inside quotes, brackets and '>' are plain text: the '>' in <!ENTITY a ">"> does not
        // count.
        if (m_quote != 0) {
          if (c == m_quote) m_quote = 0;
        } else if (c == '"' || c == '\'') {
          m_quote = c;
        } else if (c == '[') {
          m_inSubset = true;
        } else if (c == ']') {
          m_inSubset = false;
        } else if (c == '>' && !m_inSubset) {
          // Within the internal subset a '>' ends a single declaration; the one after the closing
          // ']' ends the whole doctype.
          m_state = State::Content;
          DoctypeEnded();
        }
        break;
    }
    Copy(at, at + 1);
    ++at;
  }
held:
  const std::size_t judged = at * UnitBytes(m_units);
  // No text was written and the run began at 0, so what was judged is one unbroken stretch of
  // m_text.
  const bool whole = m_out.empty() && m_runFrom == 0;
  std::string_view out;
  if (whole) {
    // Nothing mended: the judged text is passed on where it is.
    out = m_text.substr(0, m_runTo * UnitBytes(m_units));
  } else {
    Flush();
    out = m_out;
  }
  if (m_text.data() == m_pending.data()) {
    if (whole) {
      // The returned view points into m_pending, so its bytes stay until the next call erases
      // them.
      m_passed = judged;
    } else {
      m_pending.erase(0, judged);
    }
  } else {
    // The text was the caller's piece, of which the unjudged end must be kept as a copy. A view
    // passed on whole points into that piece and lasts no longer than it does.
    m_pending.assign(m_text.substr(judged));
  }
  // The text may belong to the caller, so no view of it is kept between calls.
  m_text = {};
  return out;
}

// When it returns true, at has moved past what was written or copied; when false, nothing has
// changed and the '&' is held.
bool PublisherFixes::Ampersand(std::size_t& at, bool final) {
  const std::size_t size = m_text.size() / UnitBytes(m_units);
  // The 64 units include the '&' itself, which bounds both the scan and what is held back.
  const std::size_t limit = std::min(size, at + MaxReferenceUnits);
  std::size_t end = at + 1;
  if (end < size && Unit(end) == '#') {
    // A character reference, well written or not, is the parser's to judge.
    Copy(at, at + 1);
    ++at;
    return true;
  }
  if (end == size && !final) return false;
  // The references XML itself knows, as most feeds write them.
  if (m_units == Units::Bytes) {
    const std::string_view rest = m_text.substr(end);
    for (const std::string_view known : {"amp;", "lt;", "gt;", "quot;", "apos;"}) {
      if (rest.starts_with(known)) {
        Copy(at, end + known.size());
        at = end + known.size();
        return true;
      }
    }
  }
  bool reference = false;
  std::string name;
  if (end < limit && IsNameStart(Unit(end))) {
    while (end < limit && IsNameCharacter(Unit(end))) {
      // A unit outside ASCII becomes 0x80, so such a name equals no ASCII name in the lookups
      // below.
      name += Unit(end) < 0x80 ? static_cast<char>(Unit(end)) : '\x80';
      ++end;
    }
    reference = end < limit && Unit(end) == ';';
  }
  // Undecided until the reference's end or its longest length is in.
  if (!reference && end >= size && size - at < MaxReferenceUnits && !final) return false;
  if (!reference) {
    // In "AT&T " the name "T" ends at a blank, not ';', so "AT&amp;T " comes out. Only the '&' is
    // passed; what follows is judged as content.
    EmitAscii("&amp;");
    ++at;
    return true;
  }
  const bool named = !name.empty();
  // A name the document declares, or may declare, keeps the document's own meaning, so it is not
  // replaced.
  if (named && !IsPredefined(name) && !m_mayDeclareAny && !m_declared.contains(name)) {
    if (const std::optional<char32_t> code = html::NamedEntityCharacter(name)) {
      // A numeric reference needs no declaration: "&nbsp;" becomes "&#160;".
      EmitAscii("&#" + std::to_string(static_cast<unsigned long>(*code)) + ";");
      at = end + 1;
      return true;
    }
  }
  Copy(at, end + 1);
  at = end + 1;
  return true;
}

void PublisherFixes::DoctypeEnded() {
  // A declaration past the kept part may have been missed, so from here on no named reference is
  // replaced.
  if (m_doctypeTooLong) m_mayDeclareAny = true;
  const std::string_view text = m_doctype;
  // A parameter entity's reference may expand into any declaration.
  for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
    // A name right after '%' marks a reference such as "%more;". In "<!ENTITY % more" a blank
    // follows instead, so that declaration is passed over.
    if (at + 1 < text.size() && IsNameStart(static_cast<unsigned char>(text[at + 1]))) {
      const std::size_t semicolon = text.find_first_of("; \t\r\n", at + 1);
      if (semicolon != std::string_view::npos && text[semicolon] == ';') m_mayDeclareAny = true;
    }
  }
  for (std::size_t at = text.find("<!ENTITY"); at != std::string_view::npos;
       at = text.find("<!ENTITY", at + 1)) {
    // Skips the 8 characters of "<!ENTITY".
    std::size_t name = at + 8;
    while (name < text.size() && IsBlank(static_cast<unsigned char>(text[name]))) ++name;
    // This declares a parameter entity, whose name "&name;" cannot refer to.
    if (name < text.size() && text[name] == '%') continue;
    std::size_t nameEnd = name;
    while (nameEnd < text.size() && IsNameCharacter(static_cast<unsigned char>(text[nameEnd])))
      ++nameEnd;
    // From <!ENTITY nbsp "x"> the name "nbsp" is kept, and Ampersand then leaves "&nbsp;" to the
    // parser.
    if (nameEnd > name) m_declared.emplace(text.substr(name, nameEnd - name));
  }
  // The text has served its purpose; the names and m_mayDeclareAny stay for the rest of the
  // document.
  m_doctype.clear();
}

}  // namespace feeds
