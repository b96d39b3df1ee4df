// SPDX-License-Identifier: MIT
#include "feeds/xmlencoding.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include <libxml/encoding.h>
#include <libxml/xmlerror.h>

#include "feeds/failuretext.h"
#include "feeds/feederror.h"

namespace feeds {
namespace {

using Units = AttributeCounter::Units;

// Bytes that decide the encoding (a byte-order mark, or "<?xm" in UTF-16).
constexpr std::size_t EncodingProbeBytes = 4;

// The ASCII characters at the start of the text, read in the units given.
std::string AsciiOf(std::string_view bytes, Units units) {
  std::string text;
  if (units == Units::Bytes) {
    for (const char c : bytes) {
      if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') break;
      text += c;
    }
    return text;
  }
  const bool bigEndian = units == Units::Utf16Be;
  // A lone last byte is not read. With the bytes 3C 00 in little-endian order, low is '<' and high
  // is zero; a unit whose high byte is set is not ASCII and ends the text.
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const char high = bigEndian ? bytes[at] : bytes[at + 1];
    const char low = bigEndian ? bytes[at + 1] : bytes[at];
    if (high != '\0' || low == '\0' || static_cast<unsigned char>(low) >= 0x80) break;
    text += low;
  }
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The encoding the XML declaration names, or nothing.
std::string DeclaredEncoding(std::string_view text) {
  // The blank after the target tells the declaration from "<?xml-stylesheet".
  if (!text.starts_with("<?xml") || text.size() < 6 || !IsBlank(text[5])) return {};
  // Cut at the declaration's end, so that the word "encoding" further on in the document is not
  // found; without "?>" the whole text is searched.
  text = text.substr(0, text.find("?>"));
  std::size_t at = text.find("encoding");
  if (at == std::string_view::npos) return {};
  at += 8;
  const auto skipBlanks = [&] {
    while (at < text.size() && IsBlank(text[at])) ++at;
  };
  skipBlanks();
  if (at >= text.size() || text[at] != '=') return {};
  ++at;
  skipBlanks();
  if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return {};
  // The closing quote must be the same sign as the opening one, so encoding = 'koi8-r' yields
  // koi8-r.
  const std::size_t close = text.find(text[at], at + 1);
  if (close == std::string_view::npos) return {};
  return std::string(text.substr(at + 1, close - at - 1));
}

// An encoding's name in capitals without its marks: "utf-16le" as "UTF16LE".
std::string Canonical(std::string_view encoding) {
  // Spellings that differ in marks or case become equal: "ISO-8859-1" and "iso8859_1" both give
  // "ISO88591". The names listed in UnitsOfEncoding must be written in this form to be found.
  std::string name;
  for (const char c : encoding) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

// A declared encoding that is not the one the first bytes show.
[[noreturn]] void RefuseOtherThan(const std::string& declared) {
  // A name that UnitsOfEncoding does not know is reported as unsupported; one it knows, as
  // contradicting the bytes.
  if (!UnitsOfEncoding(declared))
    throw FeedError("The feed's encoding " + declared + " is not supported");
  throw FeedError("The feed's encoding " + declared +
                  " does not match the byte order its first bytes show");
}

// Where the first byte stands that begins no UTF-8 character, or npos.
std::size_t FirstBadUtf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    // The length follows from the lead byte, and 0 marks a byte that cannot lead: 0x80 to 0xBF
    // continue a character, 0xC0 and 0xC1 would begin overlong forms, and from 0xF5 on the value
    // would pass U+10FFFF.
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xc2 ? 0
                               : lead < 0xe0 ? 2
                               : lead < 0xf0 ? 3
                               : lead < 0xf5 ? 4
                                             : 0;
    // A character cut off by the end of the bytes counts as bad as well, at its lead byte.
    if (length == 0 || at + length > bytes.size()) return at;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(bytes[at + i]) & 0xc0) != 0x80) return at;
    }
    at += length;
  }
  return std::string_view::npos;
}

// Where the first UTF-16 surrogate stands that has no partner, or npos.
std::size_t FirstLoneSurrogate(std::string_view bytes, bool bigEndian) {
  const auto unit = [&](std::size_t at) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const int value = unit(at);
    if (value < 0xd800 || value > 0xdfff) continue;
    // A first half, 0xD800 to 0xDBFF, needs a whole unit after it that lies in 0xDC00 to 0xDFFF,
    // as in 0xD83D 0xDE00. A second half met here, or a first half without its partner, is the
    // result.
    if (value <= 0xdbff && at + 3 < bytes.size()) {
      const int next = unit(at + 2);
      if (next >= 0xdc00 && next <= 0xdfff) {
        // Together with the loop's own step this passes both halves.
        at += 2;
        continue;
      }
    }
    return at;
  }
  return std::string_view::npos;
}

// UTF-32 as its first bytes show it (a byte-order mark, or '<' in four
// bytes), or nothing.
std::string_view Utf32Of(std::string_view head) {
  // The lengths are given because the literals hold zero bytes, at which a plain C string would
  // end.
  if (head.starts_with(std::string_view("\x00\x00\xFE\xFF", 4)) ||
      head.starts_with(std::string_view("\x00\x00\x00<", 4)))
    return "UTF-32BE";
  if (head.starts_with(std::string_view("\xFF\xFE\x00\x00", 4)) ||
      head.starts_with(std::string_view("<\x00\x00\x00", 4)))
    return "UTF-32LE";
  return {};
}

}  // namespace

// Tells whether the bytes so far are enough to choose the encoding; false asks for more. From
// DeclarationBytes on the answer is true, so that a declaration without an end is not waited for
// indefinitely.
bool HeadIsComplete(std::string_view head) {
  if (head.size() < EncodingProbeBytes) return false;
  if (head.size() >= DeclarationBytes) return true;
  const std::string_view rest = head.substr(ByteOrderMark(head).size());
  const Units units = UnitsOfHead(head);
  std::string text = AsciiOf(rest, units);
  // Blanks before the declaration are read past: the head is whole once
  // something follows them.
  const std::size_t blanks = std::min(text.size(), text.find_first_not_of(" \t\r\n"));
  const std::size_t unitBytes = units == Units::Bytes ? 1 : 2;
  // AsciiOf stops at what is not ASCII, so a text of nothing but blanks is complete once one more
  // whole unit stands after it. Two blanks in UTF-16 need 3 * 2 = 6 bytes; with five, the next
  // unit is only half there.
  if (blanks == text.size()) return (blanks + 1) * unitBytes <= rest.size();
  text.erase(0, blanks);
  constexpr std::string_view Opening = "<?xml";
  // As much of the opening as has arrived is compared: "<rss" differs from "<?xm" and settles it,
  // while "<?x" may still become a declaration and waits for its "?>".
  if (!text.starts_with(Opening.substr(0, std::min(text.size(), Opening.size())))) return true;
  return text.find("?>") != std::string::npos;
}

// Returns a view into head, empty without a mark, so that its size tells callers how much to skip.
// The UTF-32LE mark also begins with FF FE; ChooseEncoding rules it out before it calls this.
std::string_view ByteOrderMark(std::string_view head) {
  for (const std::string_view mark : {std::string_view("\xEF\xBB\xBF"),
                                      std::string_view("\xFF\xFE"), std::string_view("\xFE\xFF")}) {
    if (head.starts_with(mark)) return head.substr(0, mark.size());
  }
  return {};
}

// Without a mark, a zero in one of the first two bytes gives the order away: '<' is 3C 00 in
// little-endian and 00 3C in big-endian. Two zeros, or fewer than two bytes, count as single-byte
// units.
Units UnitsOfHead(std::string_view head) {
  const auto byte = [&head](std::size_t i) { return static_cast<unsigned char>(head[i]); };
  if (head.size() < 2) return Units::Bytes;
  if ((byte(0) == 0xff && byte(1) == 0xfe) || (byte(0) != 0 && byte(1) == 0)) return Units::Utf16Le;
  if ((byte(0) == 0xfe && byte(1) == 0xff) || (byte(0) == 0 && byte(1) != 0)) return Units::Utf16Be;
  return Units::Bytes;
}

// Nothing means a name that is not accepted. A bare "UTF-16" is among these, since it states no
// byte order; ChooseEncoding compares that name itself.
std::optional<Units> UnitsOfEncoding(std::string_view encoding) {
  const std::string name = Canonical(encoding);
  if (name == "UTF16LE") return Units::Utf16Le;
  if (name == "UTF16BE") return Units::Utf16Be;
  static const std::unordered_set<std::string> readable = [] {
    std::unordered_set<std::string> names = {
        "UTF8",   "ASCII",    "USASCII",   "ANSIX341968", "KOI8R",   "KOI8U",  "KOI8RU",
        "TIS620", "CP874",    "SHIFTJIS",  "SJIS",        "MSKANJI", "CP932",  "WINDOWS31J",
        "EUCJP",  "EUCKR",    "EUCCN",     "EUCTW",       "GB2312",  "GBK",    "GB18030",
        "CP936",  "BIG5",     "BIG5HKSCS", "CP950",       "CP949",   "UHC",    "MACINTOSH",
        "MAC",    "MACROMAN", "CP437",     "CP737",       "CP775",   "CP850",  "CP852",
        "CP855",  "CP857",    "CP858",     "CP860",       "CP861",   "CP862",  "CP863",
        "CP864",  "CP865",    "CP866",     "CP869",       "IBM437",  "IBM850", "IBM852",
        "IBM855", "IBM857",   "IBM860",    "IBM861",      "IBM862",  "IBM863", "IBM865",
        "IBM866", "IBM869"};
    for (int part = 1; part <= 16; ++part) names.insert("ISO8859" + std::to_string(part));
    for (int part = 1; part <= 10; ++part) names.insert("LATIN" + std::to_string(part));
    for (int page = 1250; page <= 1258; ++page) {
      names.insert("WINDOWS" + std::to_string(page));
      names.insert("CP" + std::to_string(page));
    }
    return names;
  }();
  if (readable.contains(name)) return Units::Bytes;
  return std::nullopt;
}

std::string ChooseEncoding(std::string_view head, std::string_view sourceName,
                           std::string_view transportCharset) {
  // Named as the bytes show it, whatever the declaration says.
  if (const std::string_view utf32 = Utf32Of(head); !utf32.empty())
    throw FeedError("The feed's encoding " + std::string(utf32) + " is not supported");
  // Must follow the UTF-32 test: FF FE 00 00 would otherwise pass for a UTF-16LE mark.
  const std::string_view mark = ByteOrderMark(head);
  const Units units = UnitsOfHead(head);
  const xmlCharEncoding detected = xmlDetectCharEncoding(
      reinterpret_cast<const unsigned char*>(head.data()), static_cast<int>(head.size()));
  // A charset from the transport takes the place of the declaration, which is then not read at
  // all.
  const std::string declared = transportCharset.empty()
                                   ? DeclaredEncoding(AsciiOf(head.substr(mark.size()), units))
                                   : std::string(transportCharset);
  const std::string name = Canonical(declared);
  // What libxml2 recognises besides UTF-8 and UTF-16, such as EBCDIC, is refused whatever name is
  // declared.
  if (detected != XML_CHAR_ENCODING_NONE && detected != XML_CHAR_ENCODING_UTF8 &&
      detected != XML_CHAR_ENCODING_UTF16LE && detected != XML_CHAR_ENCODING_UTF16BE) {
    const char* known = xmlGetCharEncodingName(detected);
    throw FeedError("The feed's encoding " + std::string(known != nullptr ? known : "?") +
                    " is not supported");
  }
  if (units != Units::Bytes) {
    // A declaration of UTF-8 or of UTF-16 without a byte order agrees.
    if (!declared.empty() && name != "UTF8" && name != "UTF16" &&
        UnitsOfEncoding(declared) != units) {
      // An empty optional is unequal to any units, so an unknown name ends here just as a wrong
      // byte order does: big-endian bytes declared as "UTF-16LE" are refused.
      RefuseOtherThan(declared);
    }
    return units == Units::Utf16Be ? "UTF-16BE" : "UTF-16LE";
  }
  // In byte units the mark can only be that of UTF-8, and it outranks a declaration such as
  // "ISO-8859-1".
  if (!mark.empty() || declared.empty() || name == "UTF8") return {};
  // The handler serves to ask whether libxml2 knows the name, and is closed again once it has
  // answered.
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(declared.c_str());
  if (handler == nullptr) {
    const std::string message = "Unsupported encoding " + declared;
    throw FeedError(
        NotWellFormedText({XML_ERR_UNSUPPORTED_ENCODING, 1, false, message}, sourceName));
  }
  xmlCharEncCloseFunc(handler);
  // This catches names that libxml2 knows but the list lacks, and UTF-16 names on text that reads
  // as single bytes.
  if (UnitsOfEncoding(declared) != Units::Bytes) RefuseOtherThan(declared);
  // The name goes back as written, because the canonical form serves comparison here and need not
  // be one libxml2 knows.
  return declared;
}

// Searches the given bytes for the bad place and quotes up to four from there, as in "0xE9 0x74".
// Where the search finds nothing, the message goes without them.
BadBytes BadBytesError(std::string_view bytes, Units units) {
  const bool utf8 = units == Units::Bytes;
  const std::size_t at =
      utf8 ? FirstBadUtf8(bytes) : FirstLoneSurrogate(bytes, units == Units::Utf16Be);
  std::string shown;
  if (at != std::string_view::npos) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (std::size_t i = at; i < std::min(bytes.size(), at + 4); ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      shown += std::string(shown.empty() ? "" : " ") + "0x" + Hex[byte >> 4] + Hex[byte & 15];
    }
  }
  if (utf8) {
    std::string message = "Input is not proper UTF-8, indicate encoding !";
    if (!shown.empty()) message += "\nBytes: " + shown;
    return {XML_ERR_INVALID_CHAR, message};
  }
  std::string message = "input conversion failed due to input error";
  if (!shown.empty()) message += ", bytes " + shown;
  return {XML_I18N_CONV_FAILED, message};
}

}  // namespace feeds
