// SPDX-License-Identifier: MIT
// Internal to feeds_core: the encoding a feed is read in, decided by the
// reader before the parser starts, and bytes that encoding cannot read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "feeds/attributecounter.h"

namespace feeds {

// The most bytes the XML declaration is looked for in.
inline constexpr std::size_t DeclarationBytes = 1024;

// Whether the first bytes hold the XML declaration whole, or show there is none.
bool HeadIsComplete(std::string_view head);

// The byte-order mark the document begins with; empty when none.
std::string_view ByteOrderMark(std::string_view head);

// The units the attribute count reads, from the first two bytes: UTF-16
// shows a zero byte beside each ASCII character, which XML allows nowhere.
AttributeCounter::Units UnitsOfHead(std::string_view head);

// How the attribute count reads text of the encoding, or nothing where it
// cannot: only encodings that write every markup character as its ASCII
// byte and never use those bytes inside another character.
std::optional<AttributeCounter::Units> UnitsOfEncoding(std::string_view encoding);

// The encoding to read the document in, empty for UTF-8: the byte-order mark
// or the byte pattern of the first characters, else the transport's charset
// (RFC 7303: HTTP's Content-Type), else the declaration's. The
// parser is told it and ignores the declaration, so that it reads what the
// attribute count reads, alike on every release of libxml2. Throws FeedError
// (sourceName names the document) for an encoding it cannot read or that
// contradicts the first bytes.
std::string ChooseEncoding(std::string_view head, std::string_view sourceName,
                           std::string_view transportCharset = {});

// Bytes that could not be read, as libxml2 2.9 names them: the error code and
// its message, with four bytes from the first that is wrong where they are
// among those given (UTF-8 for Bytes units, else UTF-16 in those units).
struct BadBytes {
  int code;
  std::string message;
};
BadBytes BadBytesError(std::string_view bytes, AttributeCounter::Units units);

}  // namespace feeds
