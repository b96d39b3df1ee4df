// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "feeds/ruvofeed.h"

namespace feeds {

// A feed's bytes as an http or https response brought them, with what reading
// them again and asking for them again takes.
struct FetchedCopy {
  // The address the bytes finally came from, and the charset of their Content-Type.
  std::string address;
  std::string charset;
  // The response's validators, empty where it sent none.
  std::string etag;
  std::string lastModified;
  std::string bytes;
};

// The outcome of a load that may be answered "not modified".
struct ConditionalOutcome {
  // The listing; null when the server answered 304.
  std::shared_ptr<const RuvoDocument> document;
  bool notModified = false;
  // The bytes as fetched, when asked for and the source is http or https.
  std::optional<FetchedCopy> copy;
};

// LoadRuvoDocument, sending the validators of options.fetch; a 304 to a
// request that sent one lists nothing and says so. With keepCopy the
// response's bytes (within the feed's bound) and facts come back too.
// Throws as LoadRuvoDocument does, UnreachableError where the fetch did not
// reach the feed.
ConditionalOutcome LoadRuvoDocumentIfChanged(const std::string& source, const LoadOptions& options,
                                             bool keepCopy);

// Reads a copy fetched before exactly as a load reads fetched bytes: in a
// child process, under the same bounds, against the copy's address and
// charset.
std::shared_ptr<const RuvoDocument> ReadFetchedCopy(const std::string& source,
                                                    const FetchedCopy& copy,
                                                    const LoadOptions& options = {});

}  // namespace feeds
