// SPDX-License-Identifier: MIT
#include "subscriptions/opmlswitch.h"

#include <exception>
#include <string_view>

#include "subscriptions/subscriptionchanges.h"

namespace subscriptions {

std::optional<OpmlSwitch> ReadOpmlSwitch(int argc, const char* const* argv) {
  if (argc != 3) return std::nullopt;
  const std::string_view name = argv[1];
  if (name == "--import-opml") return OpmlSwitch{OpmlSwitch::Kind::Import, argv[2]};
  if (name == "--export-opml") return OpmlSwitch{OpmlSwitch::Kind::Export, argv[2]};
  return std::nullopt;
}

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
