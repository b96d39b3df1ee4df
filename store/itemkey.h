// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "feeds/feeditem.h"

namespace store {

// What an item is known by from one fetch to the next: its guid or id, else
// its link, else its title and date; each kind marked, so that a link never
// equals an id. A very long key is cut and ends in a hash of the whole.
std::string ItemKey(const feeds::FeedItem& item);

// The keys of a listing's items in order, each key once: a key met again
// (a duplicate guid, two items alike) gets the number of its meeting.
std::vector<std::string> ItemKeys(const std::vector<feeds::FeedItem>& items);

}  // namespace store
