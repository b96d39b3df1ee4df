// SPDX-License-Identifier: MIT
#include "feeds/urlresolve.h"

#include <unistd.h>

#include <optional>
#include <vector>

#include "feeds/urlscheme.h"

namespace feeds {
namespace {

// The five parts of a URI reference (RFC 3986 appendix B); an absent part
// is nothing, an empty one is an empty text.
struct Parts {
  std::optional<std::string> scheme, authority;
  std::string path;
  std::optional<std::string> query, fragment;
};

Parts Split(std::string_view text) {
  Parts parts;
  // A colon further on belongs to no scheme: in "a/b:c" the text before it holds a slash, which a
  // scheme may not, so the whole stays a path.
  if (const std::size_t colon = text.find(':');
      colon != std::string_view::npos && IsUrlScheme(text.substr(0, colon)) &&
      text.substr(0, colon).find_first_of("/?#") == std::string_view::npos) {
    parts.scheme = std::string(text.substr(0, colon));
    text.remove_prefix(colon + 1);
  }
  // The fragment goes before the query is looked for, since a '?' after the '#' belongs to the
  // fragment.
  if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
    parts.fragment = std::string(text.substr(hash + 1));
    text = text.substr(0, hash);
  }
  if (const std::size_t question = text.find('?'); question != std::string_view::npos) {
    parts.query = std::string(text.substr(question + 1));
    text = text.substr(0, question);
  }
  if (text.starts_with("//")) {
    const std::size_t slash = text.find('/', 2);
    parts.authority =
        std::string(text.substr(2, slash == std::string_view::npos ? text.npos : slash - 2));
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
  }
  parts.path = std::string(text);
  return parts;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view input) {
  // Whole segments move from input to output, and ".." takes the last one back. For "/a/b/../c"
  // the output grows to "/a/b", then "/../c" shrinks it to "/a" and leaves "/c", so the result is
  // "/a/c". With nothing in the output, ".." removes nothing.
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const std::size_t last = output.rfind('/');
      output.erase(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // The search starts past a leading slash, so that the slash moves together with the segment
      // after it and the loop consumes at least one character.
      const std::size_t next = input.find('/', input.front() == '/' ? 1 : 0);
      output.append(input.substr(0, next));
      input = next == std::string_view::npos ? std::string_view() : input.substr(next);
    }
  }
  return output;
}

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

bool HasUrlScheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  return colon != std::string_view::npos && IsUrlScheme(text.substr(0, colon));
}

std::string ResolveReference(std::string_view base, std::string_view reference) {
  reference = Trimmed(reference);
  base = Trimmed(base);
  const Parts r = Split(reference);
  const Parts b = Split(base);
  // Past this point the base has a scheme, so t.scheme can be read below without a test.
  if (r.scheme || !b.scheme) return std::string(reference);
  Parts t;
  t.scheme = b.scheme;
  if (r.authority) {
    t.authority = r.authority;
    t.path = RemoveDotSegments(r.path);
    t.query = r.query;
  } else {
    t.authority = b.authority;
    if (r.path.empty()) {
      t.path = b.path;
      // A bare "#f" or an empty reference keeps the base's query; "?" alone has an empty query,
      // which is present and so replaces it.
      t.query = r.query ? r.query : b.query;
    } else {
      if (r.path.front() == '/') {
        t.path = RemoveDotSegments(r.path);
      } else if (b.authority && b.path.empty()) {
        t.path = RemoveDotSegments("/" + r.path);
      } else {
        const std::size_t slash = b.path.rfind('/');
        // The base's last segment gives way: "/a/b" with "c" merges to "/a/c", and "/a/b/" with
        // "c" to "/a/b/c".
        const std::string merged =
            (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + r.path;
        t.path = RemoveDotSegments(merged);
      }
      t.query = r.query;
    }
  }
  // The base's fragment is dropped, even for an empty reference.
  t.fragment = r.fragment;
  std::string out = *t.scheme + ":";
  if (t.authority) out += "//" + *t.authority;
  out += t.path;
  if (t.query) out += "?" + *t.query;
  if (t.fragment) out += "#" + *t.fragment;
  return out;
}

std::string FileUrlOfPath(std::string_view path) {
  std::string absolute(path);
  if (!absolute.starts_with('/')) {
    std::vector<char> folder(4096);
    if (::getcwd(folder.data(), folder.size()) != nullptr) {
      absolute = std::string(folder.data()) + "/" + absolute;
    }
  }
  std::string url = "file://";
  static constexpr char Hex[] = "0123456789ABCDEF";
  for (const char c : absolute) {
    // Unsigned, so that bytes from 0x80 up give table indexes of 0 to 15 instead of negative ones.
    // A space, 0x20, becomes "%20".
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') ||
                       std::string_view("/-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
    if (plain) {
      url += c;
    } else {
      url += '%';
      url += Hex[byte >> 4];
      url += Hex[byte & 15];
    }
  }
  return RemoveDotSegments(url.substr(7)).insert(0, "file://");
}

}  // namespace feeds
