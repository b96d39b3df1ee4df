// SPDX-License-Identifier: MIT
#include "store/itemkey.h"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <unordered_map>

namespace store {
namespace {

// Builds the text key of a feed item from the first usable field, and makes the keys of a whole
// listing distinct by numbering repeats. Keys over the limit are shortened on the way, before any
// number is added.
constexpr std::size_t MaxKeyBytes = 1024;
constexpr std::size_t KeptHeadBytes = 512;

bool Has(const feeds::ItemText& text) {
  return (text.state == feeds::ItemText::State::Present ||
          text.state == feeds::ItemText::State::PlainText) &&
         !text.text.empty();
}

// FNV-1a: stable from one build and run to the next.
std::uint64_t Hash(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::string Bounded(std::string key) {
  if (key.size() <= MaxKeyBytes) return key;
  char hash[24] = {};
  std::snprintf(hash, sizeof hash, "#%016llx", static_cast<unsigned long long>(Hash(key)));
  // The hash was taken from the uncut key, so long keys with the same first 512 bytes still
  // differ. The result has 512 + 17 = 529 bytes.
  key.resize(KeptHeadBytes);
  return key + hash;
}

}  // namespace

std::string ItemKey(const feeds::FeedItem& item) {
  if (Has(item.identity)) return Bounded("id " + std::string(item.identity.text));
  if (Has(item.link)) return Bounded("link " + std::string(item.link.text));
  std::string key = "title ";
  if (Has(item.title)) key += item.title.text;
  // The line break keeps title "ab" with date "c" apart from title "a" with date "bc".
  key += '\n';
  if (Has(item.date)) key += item.date.text;
  return Bounded(std::move(key));
}

std::vector<std::string> ItemKeys(const std::vector<feeds::FeedItem>& items) {
  std::vector<std::string> keys;
  keys.reserve(items.size());
  // Each key met, as its first place holds it, and how many times; the
  // reserved vector never moves its strings.
  std::unordered_map<std::string_view, int> met;
  met.reserve(items.size());
  for (const feeds::FeedItem& item : items) {
    std::string key = ItemKey(item);
    const auto found = met.find(key);
    if (found == met.end()) {
      keys.push_back(std::move(key));
      // The view must point at the stored string, since `key` has been moved from.
      met.emplace(keys.back(), 1);
    } else {
      // The first meeting keeps the plain key; the second ends in "#2", the third in "#3".
      keys.push_back(std::move(key) + "\n#" + std::to_string(++found->second));
    }
  }
  return keys;
}

}  // namespace store
