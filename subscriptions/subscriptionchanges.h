// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "subscriptions/opml.h"
#include "subscriptions/subscriptiontext.h"

namespace subscriptions {

// Replaces the file with the bytes through a temporary file in its folder
// and an atomic rename (QSaveFile): a reader meets the old file or the new
// one whole, and a failure leaves the old one as it was. Throws
// common::FileError, naming the file and why.
void SaveFileWhole(const std::string& path, std::string_view bytes);

// Takes the record at position (from 0, in file order) out of feeds.dat,
// every other byte kept. Throws SubscriptionChanged when the file no longer
// holds the expected record there, common::FileError when it cannot be read
// or written.
void RemoveSubscriptionRecord(std::string_view programFolder, std::size_t position,
                              const SubscriptionRecord& expected);

// Gives the record at position a new label, every other byte kept; throws
// as RemoveSubscriptionRecord does. The label must be storable.
void RenameSubscriptionRecord(std::string_view programFolder, std::size_t position,
                              const SubscriptionRecord& expected, std::string_view label);

// Reads the OPML file and appends what PlanImport takes of it to feeds.dat.
// Throws OpmlError or common::FileError, and then nothing is added.
ImportPlan ImportOpmlFile(std::string_view programFolder, const std::string& opmlPath);

// Writes the subscriptions as an OPML document to the path; gives how many
// outlines it holds. Throws common::FileError.
std::size_t ExportOpmlFile(std::string_view programFolder, const std::string& opmlPath);

}  // namespace subscriptions
