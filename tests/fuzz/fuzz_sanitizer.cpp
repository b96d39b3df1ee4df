// SPDX-License-Identifier: MIT
// The sanitizer over fields of markup. The input holds up to four fields,
// title, date, description and link, separated by the byte 0x1F. Each
// sanitized field sanitizes to itself, and what follows it in the headline
// page lands in the field's own cell; the headline page built from them,
// parsed as a browser parses it, runs no script; a sanitized link holds no
// single quote and no script URL.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pages/pages.h"
#include "pages/sanitizer.h"
#include "tests/hostile/activecontent.h"

namespace {

[[noreturn]] void Fail(const char* property, std::string_view detail) {
  std::fprintf(stderr, "property broken: %s\n%.*s\n", property, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

std::vector<std::string_view> Fields(std::string_view input) {
  std::vector<std::string_view> fields;
  while (fields.size() < 3) {
    const auto separator = input.find('\x1f');
    if (separator == std::string_view::npos) break;
    fields.push_back(input.substr(0, separator));
    input.remove_prefix(separator + 1);
  }
  fields.push_back(input);
  fields.resize(4);
  return fields;
}

std::string SanitizedOnce(std::string_view field) {
  std::string once = pages::SanitizeMarkup(field);
  if (pages::SanitizeMarkup(once) != once) Fail("sanitizing again changes the field", field);
  return once;
}

// The page's places of the title, date and description, the cells that hold
// them ("row,column") and the text put after each field.
constexpr const char* Slots[] = {"@title@", "@date@", "@description@"};
constexpr const char* Cells[] = {"1,1", "1,2", "2,1"};
constexpr const char* Ends[] = {"@end-of-title@", "@end-of-date@", "@end-of-description@"};

// The end text, made longer until no field holds it (the fuzzer learns it).
std::string EndText(const char* end, const std::vector<std::string>& sanitized) {
  std::string text = end;
  const auto held = [&] {
    return std::any_of(sanitized.begin(), sanitized.end(),
                       [&](const std::string& field) { return field.find(text) != field.npos; });
  };
  while (held()) text += '~';
  return text;
}

// Each sanitized field in its place, followed by its end text: the parser
// must put that text in the field's own cell.
void EndsInOwnCells(const std::vector<std::string>& sanitized) {
  std::string page = pages::HeadlinePageText({Slots[0], "http://a.invalid/", Slots[1], Slots[2]});
  std::vector<std::string> ends;
  for (const char* end : Ends) ends.push_back(EndText(end, sanitized));
  // From the last place on, so that no field's text is taken for a later place.
  for (std::size_t i = 3; i-- > 0;) {
    page.replace(page.find(Slots[i]), std::string_view(Slots[i]).size(), sanitized[i] + ends[i]);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    if (hostile::CellHolding(page, ends[i]) != Cells[i])
      Fail("what follows a field leaves its cell", page);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> fields = Fields(input);
  std::vector<std::string> sanitized;
  for (std::size_t i = 0; i < 3; ++i) sanitized.push_back(SanitizedOnce(fields[i]));
  EndsInOwnCells(sanitized);

  const std::string link = pages::SanitizeLink(fields[3]);
  if (link.find('\'') != std::string::npos) Fail("a sanitized link holds a single quote", link);
  if (hostile::UrlRunsScript(link)) Fail("a sanitized link runs script", link);

  feeds::HeadlineDetails details;
  details.Title = fields[0];
  details.DateText = fields[1];
  details.Description = fields[2];
  details.Link = fields[3];
  const std::string page = pages::HeadlinePageText(details);
  const std::vector<std::string> findings = hostile::ActiveContent(page);
  if (!findings.empty()) Fail("the headline page runs script", findings.front() + "\n" + page);
  return 0;
}
