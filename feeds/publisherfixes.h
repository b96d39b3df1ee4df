// SPDX-License-Identifier: MIT
// Internal to feeds_core: the publisher errors that other feed readers read
// past, mended in the bytes before the parser reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "feeds/attributecounter.h"

namespace feeds {

// The head of a document (past its byte-order mark) with the blanks before
// its XML declaration moved to just after it, so that the declaration is
// read and every line keeps its number; any other head as it is.
std::string BlanksPastDeclaration(std::string_view head, AttributeCounter::Units units);

// Rewrites a document's text as it streams, in content and attribute values
// only (never in CDATA, comments, processing instructions or the document
// type declaration): a '&' that begins no reference becomes "&amp;", and a
// reference to an HTML named entity (XHTML 1.0's set) that the document
// does not declare becomes the numeric reference to its character. Every
// other reference, declared or not, stays for the parser to judge. Bytes, or
// UTF-16 units; pieces may be split anywhere.
class PublisherFixes {
 public:
  explicit PublisherFixes(AttributeCounter::Units units = AttributeCounter::Units::Bytes)
      : m_units(units) {}

  // The text to parse so far; what cannot be judged yet is held back. The
  // view holds until the next call.
  std::string_view Fix(std::string_view piece);
  // What was held back, judged as the document's end.
  std::string_view Finish();

 private:
  enum class State { Content, CData, Comment, Pi, Doctype };
  std::string_view Run(bool final, std::string_view text);
  // Judges the '&' at at in the units judged now; false when more text is needed.
  bool Ampersand(std::size_t& at, bool final);
  std::uint16_t Unit(std::size_t at) const;
  // Passes units of m_pending on as they are.
  void Copy(std::size_t from, std::size_t to);
  // Writes the run of units passed on and not yet written.
  void Flush();
  void EmitAscii(std::string_view text);
  // The first unit from at that is one of the ASCII characters, or size.
  std::size_t NextOf(std::size_t at, std::size_t size, std::string_view set) const;
  void DoctypeEnded();

  // The end of the run of content from at that needs no judging: up to a
  // '<' or '&' that may begin what a state or a mend is about.
  std::size_t ContentRunEnd(std::size_t at, std::size_t size, bool final) const;

  AttributeCounter::Units m_units;
  std::string m_half;        // a UTF-16 unit's first byte
  std::string m_pending;     // whole units not yet judged, or the last text passed on whole
  std::size_t m_passed = 0;  // bytes of m_pending passed on by the last call
  // The units judged now: m_pending, or a piece that came with nothing held.
  std::string_view m_text;
  std::string m_out;
  std::size_t m_runFrom = 0;
  std::size_t m_runTo = 0;
  State m_state = State::Content;
  std::uint16_t m_quote = 0;
  std::uint16_t m_recent[2] = {0, 0};
  bool m_inSubset = false;
  std::string m_doctype;
  bool m_doctypeTooLong = false;
  // Names the document type declares, and whether it may declare others
  // through parameter entities or past what was kept of it.
  std::unordered_set<std::string> m_declared;
  bool m_mayDeclareAny = false;
};

}  // namespace feeds
