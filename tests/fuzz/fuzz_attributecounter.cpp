// SPDX-License-Identifier: MIT
// The attribute count's jumps against reading unit by unit. The first byte
// picks bytes, UTF-16LE or UTF-16BE, the second how the rest is cut into
// pieces. Read whole and in those pieces by jumping, and unit by unit, the
// text must be refused alike; when it is not, each probe below (an end of
// every construct, then a tag over the bound) must be refused alike after it
// too, so that the state the reading leaves behind is compared as well.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/attributecounter.h"
#include "feeds/ruvofeed.h"

namespace {

using feeds::AttributeCounter;
using Units = AttributeCounter::Units;

bool Refused(AttributeCounter& counter, const std::vector<std::string_view>& pieces) {
  try {
    for (const std::string_view piece : pieces) counter.Scan(piece);
  } catch (const feeds::FeedError&) {
    return true;
  }
  return false;
}

std::string Encode(std::string_view ascii, Units units) {
  std::string bytes;
  for (const char c : ascii) {
    if (units == Units::Utf16Be) bytes += '\0';
    bytes += c;
    if (units == Units::Utf16Le) bytes += '\0';
  }
  return bytes;
}

// The probes, written in the units given.
const std::vector<std::string>& Probes(Units units) {
  static const std::array<std::vector<std::string>, 3> probes = [] {
    std::string over = "<a";
    for (int i = 0; i <= feeds::MaxAttributesPerElement; ++i) over += " a=1";
    over += ">";
    std::vector<std::string> ascii;
    for (const char* end : {"", "\"", "'", ">", "->", "-->", "]>", "]]>", "?>"}) {
      ascii.push_back(end + over);
    }
    ascii.push_back(std::string(feeds::MaxAttributesPerElement + 1, '='));
    std::array<std::vector<std::string>, 3> encoded;
    for (const Units u : {Units::Bytes, Units::Utf16Le, Units::Utf16Be}) {
      for (const std::string& probe : ascii) {
        encoded[static_cast<int>(u)].push_back(Encode(probe, u));
      }
    }
    return encoded;
  }();
  return probes[static_cast<int>(units)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto units = static_cast<Units>(data[0] % 3);
  const unsigned cut = data[1];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  std::vector<std::string_view> pieces;
  for (std::size_t at = 0, n = 0; at < text.size(); ++n) {
    const std::size_t length = 1 + (cut * (n + 1) * 7919) % 97;
    pieces.push_back(text.substr(at, length));
    at += length;
  }

  AttributeCounter whole(units), cutUp(units), stepped(units, AttributeCounter::Reading::Stepping);
  const bool refused = Refused(stepped, {text});
  if (Refused(whole, {text}) != refused || Refused(cutUp, pieces) != refused) std::abort();
  if (refused) return 0;
  for (const std::string& bytes : Probes(units)) {
    AttributeCounter a = whole, b = cutUp, reference = stepped;
    const bool expected = Refused(reference, {bytes});
    if (Refused(a, {bytes}) != expected || Refused(b, {bytes}) != expected) std::abort();
  }
  return 0;
}
