// SPDX-License-Identifier: MIT
#include "feeds/failuretext.h"

#include <algorithm>
#include <vector>

#include <libxml/xmlerror.h>

namespace feeds {
namespace {

using ParserError = XmlError;

// The suffix brings its own leading blank, so a sentence can append it straight after a word. A
// line of 0, the mark of an unknown line, gives an empty string, and the sentence then reads on
// without a gap.
std::string At(int line) { return line > 0 ? " at line " + std::to_string(line) : ""; }

// The text between the first pair of single quotes, or nothing.
std::string_view Quoted(std::string_view message) {
  const auto open = message.find('\'');
  if (open == std::string_view::npos) return {};
  // The search starts one past the opening quote, or it would find that same quote again. For
  // "Entity 'nbsp' not defined" open is 7 and close is 12, so the view is the 4 characters "nbsp".
  // It points into the message and copies nothing.
  const auto close = message.find('\'', open + 1);
  if (close == std::string_view::npos) return {};
  return message.substr(open + 1, close - open - 1);
}

// What follows the prefix up to the end of its line.
std::string_view After(std::string_view message, std::string_view prefix) {
  // The prefix is taken off by length alone, without a comparison, so the caller must already know
  // that the message starts with it. The table's messageStart check ensures this for the sentences
  // below. A message shorter than the prefix would make substr throw std::out_of_range.
  std::string_view rest = message.substr(prefix.size());
  // Without a line break find gives npos, and substr then returns the whole rest.
  return rest.substr(0, rest.find('\n'));
}

// Splits at blanks and line breaks. Runs of them count as one separator, so no word is empty. The
// words are views into the text and must not outlive it.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto start = text.find_first_not_of(" \n", at);
    if (start == std::string_view::npos) break;
    // The last word has no separator after it. The search then gives npos, and min turns that into
    // the end of the text.
    const auto end = std::min(text.find_first_of(" \n", start), text.size());
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

// These four prefixes serve twice: as the messageStart that selects a table entry, and as the
// length After cuts off in that entry's sentence. Sharing one constant keeps the two in step.
constexpr std::string_view TagMismatch = "Opening and ending tag mismatch: ";
constexpr std::string_view UnsupportedEncoding = "Unsupported encoding ";
constexpr std::string_view PcdataChar = "PCDATA invalid Char value ";
constexpr std::string_view CharRefValue = "xmlParseCharRef: invalid xmlChar value ";

// One table entry: an error matches when its code is equal and its message starts with
// messageStart. The sentence is a plain function pointer, so its lambdas can capture nothing and
// take all they need from the error. Each gives a clause without a capital or a full stop, as
// NotWellFormedText adds the words before and after it.
struct Mapping {
  int code;
  // The start of the parser's message; empty for every message of the code.
  std::string_view messageStart;
  std::string (*sentence)(const ParserError&);
};

// The errors of real feeds, most frequent first.
const Mapping Mappings[] = {
    {XML_ERR_RESERVED_XML_NAME, "XML declaration allowed only at the start",
     [](const ParserError& e) {
       return "the XML declaration" + At(e.line) +
              " is not at the very start of the document; nothing may come before it, not "
              "even a blank line or a space";
     }},
    {XML_ERR_INVALID_CHAR, "Input is not proper UTF-8",
     [](const ParserError& e) {
       return "the text" + At(e.line) +
              " holds bytes that are not valid UTF-8, and the feed names no other encoding";
     }},
    {XML_ERR_INVALID_CHAR, PcdataChar,
     [](const ParserError& e) {
       // The code is cut out of the parser's message: "PCDATA invalid Char value 8" followed by a
       // line break gives "8".
       return "the text" + At(e.line) + " holds a control character (code " +
              std::string(After(e.message, PcdataChar)) + "), which XML does not allow";
     }},
    // Raised for content after the root element, and for an input that ends
    // before the root element does (told apart below).
    {XML_ERR_DOCUMENT_END, "",
     [](const ParserError& e) {
       // An input that ends too early never gets here, since NotWellFormedText hands that case to
       // CutShortText before it looks at the table.
       return "more content follows the end of the root element" + At(e.line) +
              "; a feed has one root element, and only comments and blanks may follow it";
     }},
    {XML_ERR_UNDECLARED_ENTITY, "Entity '",
     [](const ParserError& e) {
       return "the entity reference '&" + std::string(Quoted(e.message)) + ";'" + At(e.line) +
              " names no entity the feed declares; XML itself knows only &amp;, &lt;, &gt;, "
              "&quot; and &apos;";
     }},
    {XML_ERR_GT_REQUIRED, "expected '>'",
     [](const ParserError& e) { return "a tag" + At(e.line) + " is not closed by '>'"; }},
    {XML_ERR_DOCUMENT_EMPTY, "",
     [](const ParserError& e) {
       return "no XML element was found" + At(e.line) +
              ": the source is empty or does not begin with markup (it may be compressed, or "
              "not XML at all)";
     }},
    {XML_ERR_TAG_NAME_MISMATCH, TagMismatch,
     [](const ParserError& e) {
       // "<open> line <n> and <close>"
       const auto words = Words(After(e.message, TagMismatch));
       if (words.size() == 5 && words[1] == "line" && words[3] == "and") {
         return "the end tag </" + std::string(words[4]) + ">" + At(e.line) +
                " does not close the element <" + std::string(words[0]) + "> opened at line " +
                std::string(words[2]);
       }
       return "an end tag" + At(e.line) + " does not match the element it should close";
     }},
    {XML_ERR_UNSUPPORTED_ENCODING, UnsupportedEncoding,
     [](const ParserError& e) {
       return "the feed declares the encoding '" +
              std::string(After(e.message, UnsupportedEncoding)) + "'" + At(e.line) +
              ", which is not known here";
     }},
    {XML_ERR_ENTITYREF_SEMICOL_MISSING, "",
     [](const ParserError& e) {
       return "a '&'" + At(e.line) +
              " begins an entity reference that no ';' ends (a '&' in text should be written "
              "'&amp;')";
     }},
    {XML_ERR_NAME_REQUIRED, "xmlParseEntityRef: no name",
     [](const ParserError& e) {
       // Differs from the missing semicolon above: there a name follows the '&', here none does.
       return "a '&'" + At(e.line) + " starts no entity (it should be written '&amp;')";
     }},
    {XML_ERR_INVALID_CHAR, CharRefValue,
     [](const ParserError& e) {
       return "a character reference" + At(e.line) + " names character " +
              std::string(After(e.message, CharRefValue)) + ", which XML does not allow";
     }},
    {XML_ERR_INVALID_DEC_CHARREF, "",
     [](const ParserError& e) {
       return "a character reference" + At(e.line) +
              " is not a decimal number ended by ';' (a '&' in text should be written '&amp;')";
     }},
    {XML_ERR_INVALID_HEX_CHARREF, "",
     [](const ParserError& e) {
       return "a character reference" + At(e.line) +
              " is not a hexadecimal number ended by ';' (a '&' in text should be written "
              "'&amp;')";
     }},
};

// The parser's message on one line: its own line breaks become blanks.
std::string OneLine(std::string_view message) {
  // A run of line breaks becomes one blank, since a blank is added only after another character;
  // "a", CR, LF, "b" gives "a b". Breaks at the start leave nothing, and blanks at the end are
  // removed, so the text can stand directly before a closing bracket. Blanks within the message
  // stay as they are.
  std::string line;
  for (const char c : message) {
    if (c == '\n' || c == '\r') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

std::string SizeText(std::size_t bytes) {
  constexpr std::size_t KiB = 1024, MiB = KiB * 1024;
  // The remainder test keeps the figure exact, as nothing is rounded: 1572864 bytes are no whole
  // number of MiB and come out as "1536 KiB", while 1500 gives "1500 bytes". The lower bound stops
  // 0, which every unit divides, from reading "0 MiB".
  if (bytes >= MiB && bytes % MiB == 0) return std::to_string(bytes / MiB) + " MiB";
  if (bytes >= KiB && bytes % KiB == 0) return std::to_string(bytes / KiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string NotWellFormedText(const XmlError& error, std::string_view source) {
  const std::string_view message = error.message;
  if (error.code == XML_ERR_DOCUMENT_END && !error.afterRoot)
    return CutShortText(source, error.line, "");
  std::string sentence;
  if (error.code == 0) {
    sentence = error.line > 0 ? "there is an error" + At(error.line) + ": " + OneLine(message)
                              : OneLine(message);
  }
  for (const Mapping& mapping : Mappings) {
    if (!sentence.empty()) break;
    if (mapping.code == error.code && message.starts_with(mapping.messageStart))
      sentence = mapping.sentence(error);
  }
  if (sentence.empty()) sentence = "there is an error" + At(error.line);
  std::string text = "The feed is not well-formed XML: " + sentence + ".";
  if (!source.empty()) text += " Source: " + std::string(source) + ".";
  text += " Only the feed's publisher can correct that.";
  if (error.code != 0) text += " (libxml2: " + OneLine(message) + ")";
  return text;
}

namespace {

// The document's name at the start of a sentence.
std::string Named(std::string_view source) {
  return source.empty() ? std::string("The document") : std::string(source);
}

}  // namespace

std::string EmptyDocumentText(std::string_view source) {
  return Named(source) +
         " is empty, so there is no feed in it. Check the address, or try again later.";
}

std::string CutShortText(std::string_view source, int line, std::string_view rootName) {
  std::string text = Named(source) + " ends" + At(line);
  if (rootName.empty()) {
    // Both branches continue the same sentence, which the return below completes.
    text += " before its root element is closed";
  } else {
    text += " before its root element " + std::string(rootName) + " is closed";
  }
  return text +
         ": it was cut short, so its items cannot be read. Try again later; if it stays so, "
         "the feed's publisher can correct it.";
}

namespace {

constexpr std::string_view OneFeedNamed = " The page names its feed: ";
constexpr std::string_view GiveThatAddress = ". Give that address instead.";

}  // namespace

std::optional<std::string> NamedFeedOfPage(std::string_view description) {
  const std::size_t named = description.find(OneFeedNamed);
  if (named == std::string_view::npos || !description.ends_with(GiveThatAddress))
    return std::nullopt;
  const std::size_t start = named + OneFeedNamed.size();
  if (start > description.size() - GiveThatAddress.size()) return std::nullopt;
  return std::string(
      description.substr(start, description.size() - GiveThatAddress.size() - start));
}

std::string NotAFeedText(std::string_view source, const OtherRoot& root,
                         const std::vector<std::string>& pageFeeds) {
  std::string text = Named(source) + " is not a feed: ";
  switch (root.kind) {
    case OtherRoot::Kind::HtmlPage:
      text += "it is an HTML web page.";
      if (pageFeeds.empty()) {
        return text +
               " Give the address of the site's RSS or Atom feed instead; this page names none.";
      }
      text += pageFeeds.size() == 1 ? OneFeedNamed : " The page names its feeds: ";
      for (std::size_t i = 0; i < pageFeeds.size(); ++i) {
        if (i > 0) text += ", ";
        text += pageFeeds[i];
      }
      return text + (pageFeeds.size() == 1 ? std::string(GiveThatAddress)
                                           : std::string(". Give one of those addresses instead."));
    case OtherRoot::Kind::OpmlList:
      return text +
             "it is an OPML list of feeds. Give the address of one of the feeds it lists instead.";
    default:
      text += "its root element is " + root.name;
      if (!root.namespaceUri.empty()) text += " in the namespace " + root.namespaceUri;
      return text +
             ", not the rss, RDF or feed element of an RSS or Atom feed. Give the address of a "
             "feed instead.";
  }
}

std::string NoAddressText() {
  return "No feed address was given. Type the address of a feed, beginning with http:// or "
         "https://, or the path of a feed file, then click Vorch.";
}

std::string NoSuchFileText(std::string_view address, std::string_view detail) {
  std::string text = "There is no file " + std::string(address) +
                     ", and it is no web address: a web address begins with http:// or "
                     "https://. Check the address";
  // "example.com/feed" or "127.0.0.1:8080/feed.xml": a host and a path.
  const std::size_t slash = address.find('/');
  // The hint needs a slash that is not the first character and a dot or colon before it.
  // "example.com/feed" qualifies; "/tmp/a.xml", "./a.xml" and "feeds/a.xml" do not, as they look
  // like paths. The test for slash > 0 also guarantees that address[0] exists.
  if (slash != std::string_view::npos && slash > 0 && address[0] != '.' &&
      address.substr(0, slash).find_first_of(".:") != std::string_view::npos) {
    text += ", or write it as http://" + std::string(address);
  }
  return text + ". (system: " + std::string(detail) + ")";
}

std::optional<std::string> BlankAddressText(std::string_view source, AddressFailure failure,
                                            std::string_view detail) {
  const std::string address(source);
  // Checked before the trailing blank, so an address with blanks at both ends is explained by the
  // first one. A malformed URL with only a leading blank gets no text here.
  if (failure == AddressFailure::NoSuchFile && source.starts_with(' ')) {
    return "The address begins with a blank, so it was read as a file name, and there is no "
           "such file: " +
           address;
  }
  // Only the space character counts; a tab or line break at the end gives no text, and the caller
  // falls back to its general message.
  if (!source.ends_with(' ')) return std::nullopt;
  if (failure == AddressFailure::NoSuchFile) {
    return "The address ends with a blank, which was read as part of the file name, and there "
           "is no such file: " +
           address;
  }
  // The one text that uses detail; the file name texts above do without it.
  return "The address ends with a blank, which a web address cannot hold: " + address +
         " (libcurl: " + std::string(detail) + ")";
}

}  // namespace feeds
