// SPDX-License-Identifier: MIT
#include "subscriptions/opmlswitch.h"

#include <exception>

#include "subscriptions/subscriptionchanges.h"

namespace subscriptions {

// Runs one import or export and turns its outcome into a line of text and an exit status. A
// std::exception thrown while the files are read, planned or written ends here as a message on
// errors and status 1.
int RunOpmlSwitch(const OpmlSwitch& given, const std::string& programFolder, std::FILE* out,
                  std::FILE* errors) {
  try {
    if (given.kind == OpmlSwitch::Kind::Import) {
      const ImportPlan plan = ImportOpmlFile(programFolder, given.file);
      std::fprintf(out, "%s\n", ImportSummaryText(plan, given.file).c_str());
    } else {
      const std::size_t count = ExportOpmlFile(programFolder, given.file);
      std::fprintf(out, "Wrote %zu feeds to %s.\n", count, given.file.c_str());
    }
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(errors, "rezi-duveruv: %s\n", failure.what());
    return 1;
  }
}

}  // namespace subscriptions
