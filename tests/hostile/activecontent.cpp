// SPDX-License-Identifier: MIT
#include "tests/hostile/activecontent.h"

#include <algorithm>
#include <array>
#include <memory>

#include <gumbo.h>

#include "common/text.h"
#include "feeds/htmltext.h"

namespace hostile {
namespace {

using common::AsciiLowercase;
namespace html = feeds::html;

// For a tag gumbo does not know, the name is cut from the source text after "<" or "</" and put in
// lower case, so "<T:Script x>" gives "t:script". Source text that does not start with '<' gives
// an empty name.
std::string TagName(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  // As the HTML tokenizer names it from the tag's text: "t:script" is no
  // script element, nor is "script\v" (gumbo_tag_from_original_text would
  // end the name at a vertical tab, which is no HTML whitespace).
  std::string_view original(element.original_tag.data, element.original_tag.length);
  if (!original.starts_with('<')) return {};
  original.remove_prefix(original.starts_with("</") ? 2 : 1);
  std::size_t end = 0;
  while (end < original.size() && !html::EndsName(original[end])) ++end;
  return AsciiLowercase(original.substr(0, end));
}

// Attributes whose URL the browser follows, loads or submits to.
constexpr std::array<std::string_view, 13> UrlAttributes = {
    "href",   "src",    "action", "formaction", "data",       "codebase", "poster",
    "lowsrc", "dynsrc", "icon",   "manifest",   "background", "classid"};
// Attributes that hold several URLs.
constexpr std::array<std::string_view, 4> UrlListAttributes = {"srcset", "imagesrcset", "ping",
                                                               "archive"};
constexpr std::array<std::string_view, 5> SvgAnimations = {"animate", "set", "animatemotion",
                                                           "animatetransform", "animatecolor"};

// The answer goes to UrlRunsScript, which lets a data: URL pass in an image load. The tag matters
// only for src: on an img it loads a picture, on an iframe a document, so a data:text/html URL is
// reported there.
bool LoadedAsImage(std::string_view tag, std::string_view attribute) {
  if (attribute == "srcset" || attribute == "imagesrcset" || attribute == "poster" ||
      attribute == "lowsrc" || attribute == "dynsrc" || attribute == "background") {
    return true;
  }
  return attribute == "src" && (tag == "img" || tag == "source" || tag == "input");
}

// The entries of a URL list: split at commas, each entry's first word.
std::vector<std::string_view> ListEntries(std::string_view list, std::string_view separators) {
  // The entries are views into the list, which must outlive them.
  std::vector<std::string_view> entries;
  std::size_t begin = 0;
  // With "a 1x, b" and ",", begin 0 finds the comma at 4 and keeps "a", begin 5 runs to the end at
  // 7 and keeps "b", and begin 8 stops. Because of "<=", an empty list or a trailing separator
  // gives one empty entry, which has no scheme and so is harmless to the callers.
  while (begin <= list.size()) {
    const std::size_t end = std::min(list.find_first_of(separators, begin), list.size());
    std::string_view entry = html::TrimmedHtmlWhitespace(list.substr(begin, end - begin));
    entries.push_back(entry.substr(0, std::min(entry.size(), entry.find_first_of(" \t\n\f\r"))));
    begin = end + 1;
  }
  return entries;
}

// The URL of a refresh: after the delay and a ';' or ',', an optional "url=".
std::string_view RefreshUrl(std::string_view content) {
  // Traced on "0; URL='x'": the delimiter is at 1, rest becomes "URL='x'", then "'x'" once the
  // prefix is gone, and x after the quotes are cut.
  const auto delimiter = content.find_first_of(";,");
  if (delimiter == std::string_view::npos) return {};
  std::string_view rest = html::TrimmedHtmlWhitespace(content.substr(delimiter + 1));
  if (html::StartsWithNoCase(rest, "url")) {
    std::string_view after = html::TrimmedHtmlWhitespace(rest.substr(3));
    // Without the '=' the letters belong to the URL itself, as in "0;url.html", so rest stays
    // whole.
    if (!after.empty() && after.front() == '=') rest = html::TrimmedHtmlWhitespace(after.substr(1));
  }
  if (!rest.empty() && (rest.front() == '\'' || rest.front() == '"')) {
    const char quote = rest.front();
    rest.remove_prefix(1);
    // Where the closing quote is missing, find gives npos and substr keeps the text to the end.
    rest = rest.substr(0, rest.find(quote));
  }
  return rest;
}

// Where the tokenizer, reading the content of a raw-text element as text,
// meets its end tag: "</name" then a blank, '/' or '>'.
std::size_t RawTextEnd(std::string_view page, std::size_t from, std::string_view name) {
  // A longer name does not match: in "</noscriptx>" the character after the opening is 'x', so the
  // search goes on at the next "</".
  const std::string opening = "</" + std::string(name);
  for (std::size_t at = page.find("</", from); at != std::string_view::npos;
       at = page.find("</", at + 1)) {
    if (!html::StartsWithNoCase(page.substr(at), opening)) continue;
    // The page stops right after the name, so the end tag is unfinished and does not count; the
    // check also keeps the read of the next character within the page.
    if (at + opening.size() >= page.size()) return std::string_view::npos;
    const char next = page[at + opening.size()];
    if (html::EndsName(next)) return at;
  }
  return std::string_view::npos;
}

// The tree is freed with the same options it was parsed with, since they carry the deallocator.
// Nodes, attributes and their strings are gone after that, so what outlives the parse has to be
// copied out.
struct OutputDeleter {
  void operator()(GumboOutput* output) const {
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
};

// Parses the page once and collects findings while walking the tree. It keeps only a view, so the
// page's bytes must outlive it, and gumbo's original_tag pointers lead into those same bytes,
// which Noscript relies on. Run moves the findings out, so an object serves for one run.
class Inspection {
 public:
  explicit Inspection(std::string_view page) : m_page(page) {}

  std::vector<std::string> Run() {
    // gumbo reads the bytes as UTF-8, so its tree would not show what a browser sees in another
    // encoding. The walk still follows, to report the rest.
    if (m_page.find('\x1b') != std::string_view::npos) {
      m_findings.push_back("an escape byte, which can make the page ISO-2022-JP");
    }
    // Errors recorded without limit: where gumbo stops recording them, it
    // reads the name after a duplicate attribute wrong.
    const std::unique_ptr<GumboOutput, OutputDeleter> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, m_page.data(), m_page.size()));
    // Reported as a finding because an empty result would mean that nothing in the page runs
    // script.
    if (!output) {
      m_findings.push_back("the page could not be parsed");
      return std::move(m_findings);
    }
    // An explicit stack instead of recursion, so deeply nested markup cannot exhaust the call
    // stack. The last child is popped first, so findings do not come in document order.
    std::vector<const GumboNode*> pending{output->document};
    while (!pending.empty()) {
      const GumboNode* node = pending.back();
      pending.pop_back();
      // Stays null for text and comments, which have no children; reading v.element on them would
      // read the wrong union member.
      const GumboVector* children = nullptr;
      if (node->type == GUMBO_NODE_DOCUMENT) {
        children = &node->v.document.children;
      } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
        Element(node->v.element);
        children = &node->v.element.children;
      }
      if (children == nullptr) continue;
      for (unsigned i = 0; i < children->length; ++i) {
        pending.push_back(static_cast<const GumboNode*>(children->data[i]));
      }
    }
    return std::move(m_findings);
  }

 private:
  // Records a finding, for example "<a> href=javascript:x"; it does not search for anything.
  void Find(const std::string& tag, const std::string& what) {
    m_findings.push_back("<" + tag + "> " + what);
  }

  void Element(const GumboElement& element) {
    const std::string tag = TagName(element);
    const bool html = element.tag_namespace == GUMBO_NAMESPACE_HTML;
    const bool svg = element.tag_namespace == GUMBO_NAMESPACE_SVG;
    // Tested in whatever namespace the element is in, as a script element inside SVG runs too.
    if (tag == "script") Find(tag, "a script element");
    // Only noted in the loop and used after it, because the animated values may stand before
    // attributeName in the tag.
    bool animatesLink = false;
    for (unsigned i = 0; i < element.attributes.length; ++i) {
      const auto& attribute = *static_cast<const GumboAttribute*>(element.attributes.data[i]);
      const std::string name = html::LocalName(attribute.name);
      const std::string_view value = attribute.value;
      if (name.starts_with("on")) {
        // The value must match exactly; another value in the same attribute is reported like other
        // handlers.
        const bool pagesOwn = tag == "body" && name == "oncontextmenu" && value == "return false;";
        if (!pagesOwn)
          Find(tag, "handler " + AsciiLowercase(attribute.name) + "=" + std::string(value));
      } else if (name == "srcdoc") {
        Find(tag, "srcdoc");
      } else if (html::IsOneOf(name, UrlAttributes)) {
        if (UrlRunsScript(value, LoadedAsImage(tag, name)))
          Find(tag, name + "=" + std::string(value));
      } else if (html::IsOneOf(name, UrlListAttributes)) {
        for (std::string_view entry : ListEntries(value, ",")) {
          if (UrlRunsScript(entry, LoadedAsImage(tag, name)))
            Find(tag, name + " entry " + std::string(entry));
        }
      } else if (svg && html::IsOneOf(tag, SvgAnimations) && name == "attributename") {
        const std::string target = html::LocalName(html::TrimmedHtmlWhitespace(value));
        if (target.starts_with("on")) Find(tag, "animates handler " + target);
        animatesLink = target == "href";
      }
    }
    if (animatesLink) {
      // Only "values" is a list, but cutting the others at ';' does no harm: the scheme stands in
      // the first piece, as in "javascript:a" from "javascript:a;b".
      for (const char* name : {"to", "from", "by", "values"}) {
        const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
        if (attribute == nullptr) continue;
        for (std::string_view entry : ListEntries(attribute->value, ";")) {
          if (UrlRunsScript(entry))
            Find(tag, std::string("animates href to ") + std::string(entry));
        }
      }
    }
    if (html && tag == "meta") Meta(element);
    if (html && tag == "noscript") Noscript(element);
  }

  void Meta(const GumboElement& element) {
    const GumboAttribute* equiv = gumbo_get_attribute(&element.attributes, "http-equiv");
    const GumboAttribute* content = gumbo_get_attribute(&element.attributes, "content");
    if (equiv == nullptr || content == nullptr) return;
    if (AsciiLowercase(html::TrimmedHtmlWhitespace(equiv->value)) != "refresh") return;
    // Both branches report; only the wording differs.
    if (UrlRunsScript(RefreshUrl(content->value))) {
      Find("meta", "refresh to a script URL");
    } else {
      // Any refresh moves or reloads the page by itself.
      Find("meta", "refresh to " + std::string(RefreshUrl(content->value)));
    }
  }

  // With script on, a browser reads noscript content as text up to the first
  // </noscript>; the parser here reads it as markup. Where the two readings
  // end the element at different places, markup the parser took for text
  // (an attribute value, say) is live in the browser.
  void Noscript(const GumboElement& element) {
    // An element without a start tag in the source has no position there to compare.
    if (element.original_tag.length == 0) return;
    // The offset is that of the tag's '<': a "<noscript>" at 20 is 10 bytes long, so its content
    // begins at 30.
    const std::size_t contentBegin = element.start_pos.offset + element.original_tag.length;
    const std::size_t textEnd = RawTextEnd(m_page, contentBegin, "noscript");
    if (textEnd == std::string_view::npos) return;  // text to the end: nothing runs
    // The length is tested first, as an element closed without an end tag has no pointer into the
    // page to subtract from. It then counts as ending elsewhere.
    const bool sameEnd =
        element.original_end_tag.length > 0 &&
        static_cast<std::size_t>(element.original_end_tag.data - m_page.data()) == textEnd;
    if (!sameEnd) Find("noscript", "ends elsewhere when script is on");
  }

  std::string_view m_page;
  std::vector<std::string> m_findings;
};

}  // namespace

// Normalizes the URL, cuts out the scheme and, for data:, the media type. " java\tscript:x" is
// cleaned to "javascript:x", with the colon at 10, and gives true.
bool UrlRunsScript(std::string_view url, bool loadedAsImage) {
  // As the URL parser reads it: C0 controls and spaces cut at both ends,
  // tabs and line ends dropped anywhere, then a scheme of letters, digits,
  // '+', '-' and '.' that starts with a letter.
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
  std::string cleaned;
  for (char c : url) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
  }
  const auto colon = cleaned.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!isLetter(cleaned[0])) return false;
  // Another character before the colon means there is no scheme: "a/b:c" is a relative URL.
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = cleaned[i];
    if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  const std::string scheme = AsciiLowercase(cleaned.substr(0, colon));
  if (scheme == "javascript" || scheme == "vbscript") return true;
  if (scheme != "data" || loadedAsImage) return false;
  // A data: URL shows a document of its media type; one the browser cannot
  // read as a media type is text/plain.
  std::string_view type = std::string_view(cleaned).substr(colon + 1);
  // "data:text/html;charset=x,abc" leaves "text/html;charset=x" here and "text/html" after the
  // next cut. Without a comma, the whole rest is taken.
  type = html::TrimmedHtmlWhitespace(type.substr(0, type.find(',')));
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  const auto slash = type.find('/');
  const auto isToken = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  };
  // The slash is checked first because the ranges below are built from its position. A second
  // slash is no token character, so "text/html/x" is refused.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == type.size() ||
      !std::all_of(type.begin(), type.begin() + slash, isToken) ||
      !std::all_of(type.begin() + slash + 1, type.end(), isToken)) {
    return false;
  }
  // Documents that can hold script: HTML, and XML of any kind (XHTML or SVG
  // elements inside it run).
  const std::string mediaType = AsciiLowercase(type);
  // The suffix covers "image/svg+xml" and "application/xhtml+xml".
  return mediaType == "text/html" || mediaType == "text/xml" || mediaType == "application/xml" ||
         mediaType.ends_with("+xml");
}

std::vector<std::string> ActiveContent(std::string_view page) { return Inspection(page).Run(); }

namespace {

// Looks at direct children only. The node must be an element, since its v.element is read
// unchecked.
const GumboNode* FirstChildElement(const GumboNode& node, GumboTag tag) {
  const GumboVector& children = node.v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag) return child;
  }
  return nullptr;
}

// Keeps document order, from which CellHolding counts its rows and columns.
std::vector<const GumboNode*> ChildElements(const GumboNode& node, GumboTag tag) {
  std::vector<const GumboNode*> found;
  const GumboVector& children = node.v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag) found.push_back(child);
  }
  return found;
}

// The text must lie within one text node: "a<b>b</b>" does not hold "ab". Comments are not
// searched.
bool HoldsText(const GumboNode& node, std::string_view text) {
  std::vector<const GumboNode*> pending{&node};
  while (!pending.empty()) {
    const GumboNode* at = pending.back();
    pending.pop_back();
    if (at->type == GUMBO_NODE_TEXT || at->type == GUMBO_NODE_WHITESPACE) {
      if (std::string_view(at->v.text.text).find(text) != std::string_view::npos) return true;
    } else if (at->type == GUMBO_NODE_ELEMENT || at->type == GUMBO_NODE_TEMPLATE) {
      const GumboVector& children = at->v.element.children;
      for (unsigned i = 0; i < children.length; ++i) {
        pending.push_back(static_cast<const GumboNode*>(children.data[i]));
      }
    }
  }
  return false;
}

}  // namespace

// Follows html, body, the first table and its first tbody, each a direct child of the one before.
// The parser adds a tbody where the source has none, so rows written straight into the table are
// found as well.
std::string CellHolding(std::string_view page, std::string_view text) {
  const std::unique_ptr<GumboOutput, OutputDeleter> output(
      gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size()));
  if (!output) return {};
  const GumboNode* body = FirstChildElement(*output->root, GUMBO_TAG_BODY);
  const GumboNode* table = body != nullptr ? FirstChildElement(*body, GUMBO_TAG_TABLE) : nullptr;
  const GumboNode* rows = table != nullptr ? FirstChildElement(*table, GUMBO_TAG_TBODY) : nullptr;
  if (rows == nullptr) return {};
  std::string found;
  const std::vector<const GumboNode*> trs = ChildElements(*rows, GUMBO_TAG_TR);
  for (std::size_t row = 0; row < trs.size(); ++row) {
    // Only td cells are counted, so a th does not move the column number, nor does a colspan.
    const std::vector<const GumboNode*> tds = ChildElements(*trs[row], GUMBO_TAG_TD);
    for (std::size_t column = 0; column < tds.size(); ++column) {
      // Text in a table nested inside the cell counts for this outer cell.
      if (!HoldsText(*tds[column], text)) continue;
      if (!found.empty()) found += ' ';
      // Matches in the second cell of row 1 and the first of row 3 give "1,2 3,1".
      found += std::to_string(row + 1) + "," + std::to_string(column + 1);
    }
  }
  return found;
}

}  // namespace hostile
