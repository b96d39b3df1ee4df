// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace feeds {

// A size in failure texts: "16 MiB", "512 KiB", or "100 bytes", in the
// largest unit that gives a whole number.
std::string SizeText(std::size_t bytes);

// What the XML parser reported when it refused a feed.
struct XmlError {
  int code = 0;  // libxml2's xmlParserErrors value; 0 when it gave none
  int line = 0;  // 0 when unknown
  // Whether the root element had been closed when the error was found.
  bool afterRoot = false;
  std::string_view message;
};

// The description of a feed the XML parser refused. For the errors feeds
// commonly have it says in plain words what is wrong and where, then names
// the source and gives the parser's own message: "The feed is not well-formed
// XML: <what, at line N>. Source: <source> (libxml2: <message>)". Any other
// error gives "Not well-formed XML at line N of <source>: <message>". An
// unknown line or an empty source is left out.
std::string NotWellFormedText(const XmlError& error, std::string_view source);

// How a fetch of an address failed, where a stray blank around it is the
// likely cause.
enum class AddressFailure {
  NoSuchFile,    // read as a local path, and nothing is there
  MalformedUrl,  // refused by libcurl as no valid URL
};

// The description of a failure that a blank before or after the address
// explains; nothing when the address has no such blank. detail is the
// library's own text.
std::optional<std::string> BlankAddressText(std::string_view source, AddressFailure failure,
                                            std::string_view detail);

}  // namespace feeds
