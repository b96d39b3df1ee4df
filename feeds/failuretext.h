// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The description of a feed the XML parser refused: "The feed is not
// well-formed XML: <what, at line N>. Source: <source>. Only the feed's
// publisher can correct that. (libxml2: <message>)". For the errors feeds
// commonly have, <what> says in plain words what is wrong; for any other it
// is "there is an error at line N". An unknown line or an empty source is
// left out; an error of code 0 is the reader's own, and <what> is its message
// ("there is an error at line N: <message>" where the line is known).
std::string NotWellFormedText(const XmlError& error, std::string_view source);

// A document without any element: no bytes, white space, or no more than an
// XML declaration and comments.
std::string EmptyDocumentText(std::string_view source);

// A document that ends before its root element is closed; rootName is the
// root element's name, empty when unknown. line is where it ends, 0 when
// unknown.
std::string CutShortText(std::string_view source, int line, std::string_view rootName);

// What a well-formed document is when it is no feed, by its root element.
struct OtherRoot {
  enum class Kind { HtmlPage, OpmlList, Other };
  Kind kind = Kind::Other;
  std::string name;          // the root element's name as written
  std::string namespaceUri;  // empty when in no namespace
};

// The description of a document that is no feed. For an HTML page,
// pageFeeds are the feed addresses the page names, in its order.
std::string NotAFeedText(std::string_view source, const OtherRoot& root,
                         const std::vector<std::string>& pageFeeds);

// The one feed address a web page's NotAFeedText names, or nothing when the
// text is no such description (or names several).
std::optional<std::string> NamedFeedOfPage(std::string_view description);

// The description of a load without an address: empty, or blanks only.
std::string NoAddressText();

// The description of an address without a scheme that names no file; detail
// is the system's own text.
std::string NoSuchFileText(std::string_view address, std::string_view detail);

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
