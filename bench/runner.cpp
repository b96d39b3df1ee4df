// SPDX-License-Identifier: MIT
// rezi-bench-processes [--runs N] [--items N] [--no-startup]: whole processes,
// as a user meets them.
// Serves the generated feeds from 127.0.0.1, runs each case in a fresh
// process N times (interleaved) and prints medians of the operation's time,
// the process's time and its peak resident memory; then times start-up to
// the welcome page painted against a bare QWebEngineView program.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/feedgenerator.h"
#include "bench/processes.h"
#include "buildsettings.h"
#include "common/programfolder.h"
#include "common/textfile.h"
#include "pages/pages.h"
#include "tests/support/httpserver.h"

namespace {

namespace fs = std::filesystem;

// Every load run comes back as a ChildRun, which Take checks and splits into the three series of a
// Samples or counts as a failure. MeasureLoads collects these per case and feed size in a
// LoadResults, while the server held by main hands out the feeds registered beforehand. The tables
// then read one series at a time through a pointer to member, so the same printing code serves
// times and memory. Start-up is measured apart, from the time to a marker line, and does not use
// Samples.
struct Samples {
  std::vector<double> operation, wall, rssMib;
  int failures = 0;
};

// One series of every Samples, picked by the tables below.
using Series = const std::vector<double> Samples::*;

// The path comes from the running executable itself, so the case programs are found whatever the
// working directory is. They have to sit in the same folder as this program.
fs::path Sibling(const char* name) {
  return fs::read_symlink("/proc/self/exe").parent_path() / name;
}

// A failed run adds to no series, so it cannot pull a median down. A negative expectedItems would
// turn the item check off. Otherwise output without "items=" reads as -1 and fails, as does a
// program that exits with 0 but listed too few items.
void Take(Samples& samples, const bench::ChildRun& run, int expectedItems) {
  const double items = bench::OutputValue(run.output, "items");
  if (run.exitStatus != 0 || (expectedItems >= 0 && items != expectedItems)) {
    ++samples.failures;
    return;
  }
  // Output without op_ms still counts as a good run, so operation can end up shorter than wall and
  // rssMib, or empty, as it does for ruvo-dump.
  if (const double ms = bench::OutputValue(run.output, "op_ms"); ms >= 0) {
    samples.operation.push_back(ms);
  }
  samples.wall.push_back(run.wallMilliseconds);
  // The programs report KiB and the tables show MiB: 153600 becomes 150.0.
  samples.rssMib.push_back(bench::OutputValue(run.output, "maxrss_kib") / 1024.0);
}

struct Options {
  int runs = 5;
  std::vector<int> sizes{std::begin(bench::FeedSizes), std::end(bench::FeedSizes)};
  bool startup = true;
};

Options ReadOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    // A copy of the argument, so the tests below still compare the option's name after ++i has
    // moved on to its value.
    const std::string option = argv[i];
    // At least one run is made: "--runs 0" and text that is not a number both give 1. An option
    // given last without its value is ignored, like an unknown one.
    if (option == "--runs" && i + 1 < argc) options.runs = std::max(1, std::atoi(argv[++i]));
    // Replaces the whole list of sizes, so the tables get a single column.
    if (option == "--items" && i + 1 < argc) options.sizes = {std::atoi(argv[++i])};
    if (option == "--no-startup") options.startup = false;
  }
  return options;
}

// The samples of every case, by feed size.
struct LoadResults {
  Samples listIdle, formIdle;
  std::map<int, Samples> floor, floorList, loadHeadlines, dump;
  bool withDump = false;
};

// ruvo-dump --count does the load's work but the list box; /usr/bin/time
// takes its peak memory, as it prints nothing of its own but the count.
void TakeDump(Samples& samples, const fs::path& dumpProgram, const std::string& url, int items,
              const std::string& log) {
  const std::string peakFile = (fs::temp_directory_path() / "rezi-bench-dump-peak.txt").string();
  // RunChild reports the exit status and wall time of /usr/bin/time, which passes on the status of
  // ruvo-dump, so a failing dump is still noticed. The peak goes to a file of its own to keep it
  // out of the output, where the bare count is read.
  bench::ChildRun run = bench::RunChild({"/usr/bin/time", "-f", "maxrss_kib=%M", "-o", peakFile,
                                         dumpProgram.string(), "--count", url},
                                        "", log);
  // Rewrites the output in the form Take reads, such as "items=100 maxrss_kib=51200". A wrong
  // count becomes items=-1, which no expected size matches, so the run is counted as failed.
  const bool counted = std::atoi(run.output.c_str()) == items;
  run.output =
      "items=" + std::to_string(counted ? items : -1) + " " + common::ReadTextFile(peakFile);
  Take(samples, run, items);
}

LoadResults MeasureLoads(const Options& options, const testsupport::HttpServer& server,
                         const std::string& log) {
  const std::string floorProgram = Sibling("rezi-bench-floor").string();
  const std::string onceProgram = Sibling("rezi-bench-once").string();
  LoadResults results;
  // The windows' own cost before any load, to tell it from the load's.
  for (int r = 0; r < options.runs; ++r) {
    // Zero items are expected here: the idle cases load nothing, and a list that is not empty
    // would spoil the baseline.
    Take(results.listIdle, bench::RunChild({onceProgram, "list_idle"}, "", log), 0);
    Take(results.formIdle, bench::RunChild({onceProgram, "form_idle"}, "", log), 0);
  }
  // One folder above this program's own, then tools: from /b/bench/rezi-bench-processes it is
  // /b/tools/ruvo-dump. The case is optional and is left out when either it or /usr/bin/time is
  // absent.
  const fs::path dumpProgram =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "ruvo-dump";
  results.withDump = fs::exists(dumpProgram) && fs::exists("/usr/bin/time");
  for (const int n : options.sizes) {
    const std::string url = server.Url(bench::FeedPath(n));
    // The cases take turns within each round instead of running in blocks, so a machine that slows
    // down or warms up over time affects them all alike and the ratios stay comparable.
    for (int r = 0; r < options.runs; ++r) {
      Take(results.floor[n], bench::RunChild({floorProgram, url}, "", log), n);
      Take(results.floorList[n], bench::RunChild({onceProgram, "floor_list", url}, "", log), n);
      Take(results.loadHeadlines[n], bench::RunChild({onceProgram, "load_headlines", url}, "", log),
           n);
      if (results.withDump) TakeDump(results.dump[n], dumpProgram, url, n, log);
    }
  }
  return results;
}

// The head of a table: its first cell, then a column a size.
void PrintHeader(const char* first, const std::vector<int>& sizes) {
  std::printf("%s", first);
  for (const int n : sizes) std::printf(" %d items |", n);
  std::printf("\n|---|");
  // One separator for each size, after the one for the first column; the count has to match the
  // header cells or the table does not render.
  for (std::size_t i = 0; i < sizes.size(); ++i) std::printf("---|");
  std::printf("\n");
}

// One row of a table: the medians of a case, with their ratios to the floor
// (and, for LoadHeadlines, to the floor with a list).
void PrintRow(const char* name, std::map<int, Samples>& samples, LoadResults& results,
              const std::vector<int>& sizes, Series field, const char* unit) {
  std::printf("| %s |", name);
  for (const int n : sizes) {
    // Indexing adds an empty Samples for a size without runs, which is why the maps are passed as
    // non-const. Such a cell prints "-".
    const Samples& s = samples[n];
    // The failure count is shown only when no run gave a value for this series; otherwise the
    // median is taken over the runs that did.
    if ((s.*field).empty()) {
      if (s.failures > 0) {
        std::printf(" failed (%d) |", s.failures);
      } else {
        std::printf(" - |");
      }
      continue;
    }
    const double value = bench::Median(s.*field);
    const Samples& floorSamples = results.floor[n];
    const Samples& listSamples = results.floorList[n];
    std::printf(" %.1f %s", value, unit);
    // The case is recognised by the address of its map, so callers must pass the member of results
    // itself, not a copy. With medians of 30 ms here and 20 ms for the floor, the cell reads "30.0
    // ms, 1.50x floor"; the floor's own row has no ratio.
    if (&samples != &results.floor && !(floorSamples.*field).empty()) {
      std::printf(", %.2fx floor", value / bench::Median(floorSamples.*field));
    }
    if (&samples == &results.loadHeadlines && !(listSamples.*field).empty()) {
      std::printf(", %.2fx floor+list", value / bench::Median(listSamples.*field));
    }
    std::printf(" |");
  }
  std::printf("\n");
}

void PrintTable(const char* title, LoadResults& results, const std::vector<int>& sizes,
                Series field, const char* unit) {
  std::printf("%s\n\n", title);
  PrintHeader("| case |", sizes);
  PrintRow("floor", results.floor, results, sizes, field, unit);
  PrintRow("floor + list painted", results.floorList, results, sizes, field, unit);
  PrintRow("LoadHeadlines", results.loadHeadlines, results, sizes, field, unit);
  // ruvo-dump reports no time for the operation alone, so its row would be blank in that table.
  if (results.withDump && field != &Samples::operation) {
    PrintRow("ruvo-dump --count", results.dump, results, sizes, field, unit);
  }
  std::printf("\n");
}

// Each case is set against the idle run of its own window, since the bare list box and the main
// window start from different amounts. For example, 90 less 60 MiB for the list and 140 less 80
// MiB for LoadHeadlines give 30 and 60 MiB, printed as "60.0 MiB, 2.00x".
void PrintLoadMemory(LoadResults& results, const std::vector<int>& sizes) {
  const double listBase = bench::Median(results.listIdle.rssMib);
  const double formBase = bench::Median(results.formIdle.rssMib);
  std::printf(
      "Before any load: list box shown %.1f MiB, main window with its welcome page %.1f MiB.\n",
      listBase, formBase);
  std::printf("Memory the load adds (peak less the idle process):\n\n");
  PrintHeader("| | ", sizes);
  std::printf("| floor + list painted |");
  for (const int n : sizes)
    std::printf(" %.1f MiB |", bench::Median(results.floorList[n].rssMib) - listBase);
  std::printf("\n| LoadHeadlines |");
  for (const int n : sizes) {
    const double list = bench::Median(results.floorList[n].rssMib) - listBase;
    const double load = bench::Median(results.loadHeadlines[n].rssMib) - formBase;
    // When the list's increase is zero or negative no ratio makes sense, and 0.00x is printed
    // instead.
    std::printf(" %.1f MiB, %.2fx |", load, list > 0 ? load / list : 0.0);
  }
  std::printf("\n\n");
}

// Start-up: the same welcome page for both programs.
void MeasureStartup(int runs, const std::string& log) {
  // The process id keeps the folders of two runners going at once apart.
  const fs::path folder =
      fs::temp_directory_path() / ("rezi-bench-startup-" + std::to_string(::getpid()));
  fs::create_directories(folder / "form");
  fs::create_directories(folder / "bare");
  const std::string page =
      common::ProgramFilePath((folder / "bare").string(), pages::WelcomePageName);
  common::WriteTextFile(page, pages::WelcomePageText(common::DeveloperWebsiteUrl));
  const std::string formProgram = Sibling("rezi-bench-startup-form").string();
  const std::string bareProgram = Sibling("rezi-bench-startup-bare").string();
  std::vector<double> formTimes, bareTimes;
  int startupFailures = 0;
  // Only the marker's time counts here, not the exit status or the wall time, which would include
  // shutting the program down.
  const auto take = [&startupFailures](std::vector<double>& times, const bench::ChildRun& run) {
    if (run.markerMilliseconds >= 0)
      times.push_back(run.markerMilliseconds);
    else
      ++startupFailures;
  };
  // One run of each first, not counted: it fills the file cache.
  for (int r = -1; r < runs; ++r) {
    const bench::ChildRun bare = bench::RunChild({bareProgram, page}, "painted ok", log);
    const bench::ChildRun form =
        bench::RunChild({formProgram, (folder / "form").string()}, "painted ok", log);
    // The warm-up round is dropped before take, so its failures are not counted either.
    if (r < 0) continue;
    take(bareTimes, bare);
    take(formTimes, form);
  }
  // Removed only after the last run, as both programs are given paths inside it.
  fs::remove_all(folder);
  const double bareMs = bench::Median(bareTimes), formMs = bench::Median(formTimes);
  std::printf("Start-up, from the spawn to the welcome page loaded and painted\n\n");
  std::printf("| program | median | ratio |\n|---|---|---|\n");
  std::printf("| bare QWebEngineView | %.0f ms | 1.00x |\n", bareMs);
  std::printf("| Form1 Load + ShowCentred | %.0f ms | %.2fx |\n", formMs,
              bareMs > 0 ? formMs / bareMs : 0.0);
  if (startupFailures > 0) std::printf("(%d start-up runs failed)\n", startupFailures);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ReadOptions(argc, argv);
  const std::string log = (fs::temp_directory_path() / "rezi-bench-processes.log").string();
  std::printf("Whole processes, %d runs each, medians; standard error of the runs in %s\n\n",
              options.runs, log.c_str());

  testsupport::HttpServer server;
  // All feeds are generated and registered before the first case starts, so that work falls
  // outside every measured time. The server has to live until MeasureLoads returns.
  for (const int n : options.sizes) server.Serve(bench::FeedPath(n), bench::GenerateFeed(n));
  LoadResults results = MeasureLoads(options, server, log);

  PrintTable("Operation time (from just before the load to the list painted)", results,
             options.sizes, &Samples::operation, "ms");
  PrintTable("Process time (from the spawn to the exit)", results, options.sizes, &Samples::wall,
             "ms");
  PrintTable("Peak resident memory of the process", results, options.sizes, &Samples::rssMib,
             "MiB");
  PrintLoadMemory(results, options.sizes);

  if (options.startup) MeasureStartup(options.runs, log);
  return 0;
}
