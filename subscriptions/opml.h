// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/isolatedjob.h"
#include "subscriptions/subscriptiontext.h"

namespace subscriptions {

// An OPML file that cannot be read, or its reading outlasted a bound.
class OpmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One outline of an OPML file that names a feed, its texts as written.
struct OpmlOutline {
  std::string title;
  std::string text;
  std::string xmlUrl;
  bool operator==(const OpmlOutline&) const = default;
};

// Every outline with an xmlUrl attribute inside the body of an opml root, at
// any depth, in document order; the reader and bounds of a feed (no DTD, no
// external entity, entity expansion and depth bounded). In this process:
// LoadOpmlFile reads a file in a child under a feed's deadline and memory cap.
// Throws OpmlError naming sourceName.
std::vector<OpmlOutline> ReadOpmlOutlines(std::string_view bytes, const std::string& sourceName);

// Reads the file's outlines in a job of the job helper, as a feed is read.
// Throws OpmlError, and common::FileError when the file cannot be read.
std::vector<OpmlOutline> LoadOpmlFile(const std::string& path);

// The job behind LoadOpmlFile: the request is the file's name, a NUL and its bytes.
void ReadOpmlJob(std::string_view request, const common::JobSink& output);

// The program's job table: the jobs given, and the OPML reader's.
inline std::vector<common::JobFunction> WithOpmlJob(std::vector<common::JobFunction> jobs) {
  jobs.push_back(&ReadOpmlJob);
  return jobs;
}

// What an import adds, and what it leaves out.
struct ImportPlan {
  std::vector<SubscriptionRecord> added;
  std::size_t alreadySubscribed = 0;
  std::size_t notWebAddresses = 0;
};

// The records an import appends: each outline's trimmed xmlUrl when it is an
// http or https address neither subscribed nor met before in the file,
// labelled by its title, else its text, else the URL, made storable (line
// breaks become blanks, a separator loses a colon, trailing colons go).
ImportPlan PlanImport(const std::vector<OpmlOutline>& outlines,
                      const std::vector<SubscriptionRecord>& subscribed);

// How an import ended, in one sentence for a message or a terminal.
std::string ImportSummaryText(const ImportPlan& plan, std::string_view fileName);

// An OPML 2.0 document, UTF-8, of one rss outline per record with a URL:
// text and title the trimmed label, xmlUrl the trimmed URL, escaped.
std::string OpmlDocument(const std::vector<SubscriptionRecord>& records);

}  // namespace subscriptions
