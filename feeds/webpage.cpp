// SPDX-License-Identifier: MIT
#include "feeds/webpage.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include <curl/curl.h>
#include <gumbo.h>

#include "common/text.h"
#include "feeds/htmltext.h"
#include "feeds/urlscheme.h"

namespace feeds {
namespace {

using html::IsHtmlWhitespace;
using html::StartsWithNoCase;
using html::TrimmedHtmlWhitespace;

// Elements that begin an HTML page, and no feed.
constexpr std::array<std::string_view, 22> HtmlStartElements = {
    "html", "head", "body",  "meta",   "script", "style",    "base", "noscript",
    "div",  "p",    "table", "center", "font",   "frameset", "form", "iframe",
    "h1",   "h2",   "h3",    "span",   "img",    "br"};

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsHtmlWhitespace(text.front())) text.remove_prefix(1);
  return text;
}

// The text after a leading construct that ends with end, or nothing when it
// does not end in the text.
std::optional<std::string_view> After(std::string_view text, std::string_view end) {
  const std::size_t at = text.find(end);
  if (at == std::string_view::npos) return std::nullopt;
  return text.substr(at + end.size());
}

// Takes the same options as the parse in PageFeedAddresses, because the tree is freed through the
// allocator they name.
struct GumboOutputDeleter {
  void operator()(GumboOutput* output) const {
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
};

// An absent attribute reads as empty. The view points into the Gumbo tree and lasts as long as
// that does.
std::string_view AttributeValue(const GumboElement& element, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  return attribute != nullptr && attribute->value != nullptr ? attribute->value
                                                             : std::string_view();
}

// Goes through rel as words parted by blanks, whatever their case: "home ALTERNATE" matches. The
// length test keeps "alternates" out, since StartsWithNoCase alone looks at the beginning.
bool HasRelAlternate(std::string_view rel) {
  while (!rel.empty()) {
    rel = SkipBlanks(rel);
    std::size_t end = 0;
    while (end < rel.size() && !IsHtmlWhitespace(rel[end])) ++end;
    if (end == 9 && StartsWithNoCase(rel.substr(0, end), "alternate")) return true;
    rel.remove_prefix(end);
  }
  return false;
}

// Parameters after a semicolon do not count: "Application/RSS+XML; charset=utf-8" is cut to a name
// that matches.
bool IsFeedType(std::string_view type) {
  type = TrimmedHtmlWhitespace(type.substr(0, type.find(';')));
  const auto is = [type](std::string_view name) {
    return type.size() == name.size() && StartsWithNoCase(type, name);
  };
  return is("application/rss+xml") || is("application/atom+xml");
}

// The page's address as a base URL: a local path becomes a file: URL.
std::string BaseUrl(std::string_view pageAddress) {
  const std::size_t colon = pageAddress.find(':');
  if (colon != std::string_view::npos && IsUrlScheme(pageAddress.substr(0, colon)))
    return std::string(pageAddress);
  std::string path(pageAddress);
  if (!path.starts_with('/')) {
    std::array<char, 4096> folder{};
    if (::getcwd(folder.data(), folder.size()) != nullptr)
      path = std::string(folder.data()) + "/" + path;
  }
  return "file://" + path;
}

using CurlUrlPtr = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// The address resolved against the base, or as written where it cannot be.
std::string Resolved(const std::string& base, const std::string& href) {
  const CurlUrlPtr url(curl_url(), &curl_url_cleanup);
  if (!url) return href;
  // Accepts schemes that this libcurl has no support for, so that their addresses can be resolved
  // too.
  constexpr unsigned int flags = CURLU_NON_SUPPORT_SCHEME;
  // Without a usable base only an absolute address resolves.
  curl_url_set(url.get(), CURLUPART_URL, base.c_str(), flags);
  if (curl_url_set(url.get(), CURLUPART_URL, href.c_str(), flags) != CURLUE_OK) return href;
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || text == nullptr) return href;
  // Copied before the release, since libcurl allocated the text and curl_free must give it back.
  std::string resolved(text);
  curl_free(text);
  return resolved;
}

}  // namespace

// Steps over one leading construct per round, then judges what follows. For "<?xml
// version="1.0"?><!-- a --><HTML>" the rounds leave "<HTML>", whose lowercased name is in
// HtmlStartElements.
bool BeginsAsHtml(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  for (;;) {
    head = SkipBlanks(head);
    std::optional<std::string_view> rest;
    if (head.starts_with("<?xml")) {
      rest = After(head, "?>");
    } else if (head.starts_with("<!--")) {
      // The search begins after the four opening characters, so that "<!-->" is not taken as
      // closed by its own dashes.
      rest = After(head.substr(4), "-->");
    } else {
      break;
    }
    // A construct that does not end within the head leaves nothing to judge.
    if (!rest) return false;
    head = *rest;
  }
  if (StartsWithNoCase(head, "<!doctype")) {
    const std::string_view name = SkipBlanks(head.substr(9));
    // The name must end here too, so "<!doctype htmlx>" does not count, while a head cut off right
    // after "html" does.
    return StartsWithNoCase(name, "html") &&
           (name.size() == 4 || IsHtmlWhitespace(name[4]) || name[4] == '>');
  }
  if (!head.starts_with('<')) return false;
  std::size_t end = 1;
  while (end < head.size() && !html::EndsName(head[end])) ++end;
  // A name running to the end of the head may be cut short, as "<h" of "<html", so it is not
  // judged.
  if (end == head.size()) return false;
  return html::IsOneOf(common::AsciiLowercase(head.substr(1, end - 1)), HtmlStartElements);
}

std::vector<std::string> PageFeedAddresses(std::string_view html, std::string_view pageAddress) {
  std::vector<std::string> addresses;
  const std::unique_ptr<GumboOutput, GumboOutputDeleter> output(gumbo_parse_with_options(
      &kGumboDefaultOptions, html.data(), std::min(html.size(), MaxPageHeadBytes)));
  if (!output) return addresses;
  const std::string base = BaseUrl(pageAddress);
  // The tree is walked with an explicit stack, so that deeply nested markup costs heap and not
  // call depth. The nodes belong to output, which outlives the loop.
  std::vector<const GumboNode*> todo = {output->root};
  while (!todo.empty() && addresses.size() < MaxPageFeeds) {
    const GumboNode* node = todo.back();
    todo.pop_back();
    // Elements and templates keep their data in v.element; the other node types use another member
    // of the union, so they must be passed over before it is read.
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& element = node->v.element;
    // Children in reverse, so that the page's order comes off the stack.
    for (unsigned int i = element.children.length; i > 0; --i)
      todo.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
    if (element.tag != GUMBO_TAG_LINK || !HasRelAlternate(AttributeValue(element, "rel")) ||
        !IsFeedType(AttributeValue(element, "type"))) {
      continue;
    }
    const std::string_view href = TrimmedHtmlWhitespace(AttributeValue(element, "href"));
    if (href.empty() || href.size() > MaxPageFeedAddressBytes ||
        std::any_of(href.begin(), href.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
      continue;
    }
    std::string address = Resolved(base, std::string(href));
    // Checked again, because resolving can put the base's long path in front of a short href.
    if (address.size() > MaxPageFeedAddressBytes) continue;
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
      addresses.push_back(std::move(address));
  }
  return addresses;
}

}  // namespace feeds
