// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pages {

enum class FieldKind : char {
  // A title, date or description: markup whose sanitized form cannot run
  // script, restyle the page or reach beyond its own cell, nor leave anything
  // open into the next field. A style attribute keeps the declarations that
  // style its element alone (pages/inlinestyle.h); a frame with a web
  // address becomes a link to it; a table left open is closed; a character
  // keeps a few combining marks. A field the parser cannot take in bounded
  // time and memory, or whose end it does not place in the page's cell,
  // comes back as plain text.
  Markup = 'm',
  // The link of the title, for a single-quoted href: its quotes as &#39;,
  // and empty where its scheme runs script.
  Link = 'l',
};

struct Field {
  FieldKind kind;
  std::string_view text;
  // The address that relative addresses in markup resolve against: an
  // http(s) or file: address, or empty to keep them as written.
  std::string_view base = {};
};

// The fields sanitized, in their order: all that need the parser judged in
// one job of the helper, the others without one. The escape character comes
// back as &#27; in every field.
std::vector<std::string> SanitizeFields(std::span<const Field> fields);
std::string SanitizeMarkup(std::string_view html, std::string_view base = {});
std::string SanitizeLink(std::string_view link);

// The address as an absolute http(s) address, blanks at its ends dropped,
// or empty where it is none (another scheme, or a blank inside).
std::string WebAddressOrEmpty(std::string_view address);

// Plain text as markup that shows it as written, each character with at most
// a few combining marks (pages/stackedmarks.h).
std::string TextAsMarkup(std::string_view text);

}  // namespace pages
