// SPDX-License-Identifier: MIT
// rezi-bench-processes [--runs N] [--items N] [--no-startup]: whole processes,
// as a user meets them.
// Serves the generated feeds from 127.0.0.1, runs each case in a fresh
// process N times (interleaved) and prints medians of the operation's time,
// the process's time and its peak resident memory; then times start-up to
// the welcome page painted against a bare QWebEngineView program.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/feedgenerator.h"
#include "bench/loopbackserver.h"
#include "bench/processes.h"
#include "buildsettings.h"
#include "common/programfolder.h"
#include "common/textfile.h"
#include "feeds/pages.h"

namespace {

namespace fs = std::filesystem;

struct Samples {
  std::vector<double> operation, wall, rssMib;
  int failures = 0;
};

// One series of every Samples, picked by the tables below.
using Series = const std::vector<double> Samples::*;

fs::path Sibling(const char* name) {
  return fs::read_symlink("/proc/self/exe").parent_path() / name;
}

void Take(Samples& samples, const bench::ChildRun& run, int expectedItems) {
  const double items = bench::OutputValue(run.output, "items");
  if (run.exitStatus != 0 || (expectedItems >= 0 && items != expectedItems)) {
    ++samples.failures;
    return;
  }
  if (const double ms = bench::OutputValue(run.output, "op_ms"); ms >= 0) {
    samples.operation.push_back(ms);
  }
  samples.wall.push_back(run.wallMilliseconds);
  samples.rssMib.push_back(bench::OutputValue(run.output, "maxrss_kib") / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<int> sizes(std::begin(bench::FeedSizes), std::end(bench::FeedSizes));
  bool startup = true;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    if (option == "--items" && i + 1 < argc) sizes = {std::atoi(argv[++i])};
    if (option == "--no-startup") startup = false;
  }
  const std::string log = (fs::temp_directory_path() / "rezi-bench-processes.log").string();
  std::printf("Whole processes, %d runs each, medians; standard error of the runs in %s\n\n", runs,
              log.c_str());

  bench::LoopbackServer server;
  for (const int n : sizes) server.Serve(bench::FeedPath(n), bench::GenerateFeed(n));

  const std::string floorProgram = Sibling("rezi-bench-floor").string();
  const std::string onceProgram = Sibling("rezi-bench-once").string();

  // The windows' own cost before any load, to tell it from the load's.
  Samples listIdle, formIdle;
  for (int r = 0; r < runs; ++r) {
    Take(listIdle, bench::RunChild({onceProgram, "list_idle"}, "", log), 0);
    Take(formIdle, bench::RunChild({onceProgram, "form_idle"}, "", log), 0);
  }

  // ruvo-dump --count does the load's work but the list box; /usr/bin/time
  // takes its peak memory, as it prints nothing of its own but the count.
  const fs::path dumpProgram =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "ruvo-dump";
  const bool withDump = fs::exists(dumpProgram) && fs::exists("/usr/bin/time");
  const std::string peakFile = (fs::temp_directory_path() / "rezi-bench-dump-peak.txt").string();

  std::map<int, Samples> floor, floorList, loadHeadlines, dump;
  for (const int n : sizes) {
    const std::string url = server.Url(bench::FeedPath(n));
    for (int r = 0; r < runs; ++r) {
      Take(floor[n], bench::RunChild({floorProgram, url}, "", log), n);
      Take(floorList[n], bench::RunChild({onceProgram, "floor_list", url}, "", log), n);
      Take(loadHeadlines[n], bench::RunChild({onceProgram, "load_headlines", url}, "", log), n);
      if (withDump) {
        bench::ChildRun run = bench::RunChild({"/usr/bin/time", "-f", "maxrss_kib=%M", "-o",
                                               peakFile, dumpProgram.string(), "--count", url},
                                              "", log);
        const bool counted = std::atoi(run.output.c_str()) == n;
        run.output =
            "items=" + std::to_string(counted ? n : -1) + " " + common::ReadTextFile(peakFile);
        Take(dump[n], run, n);
      }
    }
  }

  const auto median = [](const std::vector<double>& v) { return bench::Median(v); };
  const auto printTable = [&](const char* title, Series field, const char* unit) {
    std::printf("%s\n\n| case |", title);
    for (const int n : sizes) std::printf(" %d items |", n);
    std::printf("\n|---|");
    for (std::size_t i = 0; i < sizes.size(); ++i) std::printf("---|");
    std::printf("\n");
    const auto row = [&](const char* name, std::map<int, Samples>& samples) {
      std::printf("| %s |", name);
      for (const int n : sizes) {
        const Samples& s = samples[n];
        if ((s.*field).empty()) {
          if (s.failures > 0) {
            std::printf(" failed (%d) |", s.failures);
          } else {
            std::printf(" - |");
          }
          continue;
        }
        const double value = median(s.*field);
        const Samples& floorSamples = floor[n];
        const Samples& listSamples = floorList[n];
        std::printf(" %.1f %s", value, unit);
        if (&samples != &floor && !(floorSamples.*field).empty()) {
          std::printf(", %.2fx floor", value / median(floorSamples.*field));
        }
        if (&samples == &loadHeadlines && !(listSamples.*field).empty()) {
          std::printf(", %.2fx floor+list", value / median(listSamples.*field));
        }
        std::printf(" |");
      }
      std::printf("\n");
    };
    row("floor", floor);
    row("floor + list painted", floorList);
    row("LoadHeadlines", loadHeadlines);
    if (withDump && field != &Samples::operation) row("ruvo-dump --count", dump);
    std::printf("\n");
  };
  printTable("Operation time (from just before the load to the list painted)", &Samples::operation,
             "ms");
  printTable("Process time (from the spawn to the exit)", &Samples::wall, "ms");
  printTable("Peak resident memory of the process", &Samples::rssMib, "MiB");

  const double listBase = median(listIdle.rssMib), formBase = median(formIdle.rssMib);
  std::printf(
      "Before any load: list box shown %.1f MiB, main window with its welcome page %.1f MiB.\n",
      listBase, formBase);
  std::printf("Memory the load adds (peak less the idle process):\n\n| | ");
  for (const int n : sizes) std::printf(" %d items |", n);
  std::printf("\n|---|");
  for (std::size_t i = 0; i < sizes.size(); ++i) std::printf("---|");
  std::printf("\n| floor + list painted |");
  for (const int n : sizes) std::printf(" %.1f MiB |", median(floorList[n].rssMib) - listBase);
  std::printf("\n| LoadHeadlines |");
  for (const int n : sizes) {
    const double list = median(floorList[n].rssMib) - listBase;
    const double load = median(loadHeadlines[n].rssMib) - formBase;
    std::printf(" %.1f MiB, %.2fx |", load, list > 0 ? load / list : 0.0);
  }
  std::printf("\n\n");

  if (!startup) return 0;
  // Start-up: the same welcome page for both programs.
  const fs::path folder =
      fs::temp_directory_path() / ("rezi-bench-startup-" + std::to_string(::getpid()));
  fs::create_directories(folder / "form");
  fs::create_directories(folder / "bare");
  const std::string page =
      common::ProgramFilePath((folder / "bare").string(), feeds::WelcomePageName);
  common::WriteTextFile(page, feeds::WelcomePageText(common::DeveloperWebsiteUrl));
  const std::string formProgram = Sibling("rezi-bench-startup-form").string();
  const std::string bareProgram = Sibling("rezi-bench-startup-bare").string();
  std::vector<double> formTimes, bareTimes;
  int startupFailures = 0;
  // One run of each first, not counted: it fills the file cache.
  for (int r = -1; r < runs; ++r) {
    const bench::ChildRun bare = bench::RunChild({bareProgram, page}, "painted ok", log);
    const bench::ChildRun form =
        bench::RunChild({formProgram, (folder / "form").string()}, "painted ok", log);
    if (r < 0) continue;
    if (bare.markerMilliseconds >= 0)
      bareTimes.push_back(bare.markerMilliseconds);
    else
      ++startupFailures;
    if (form.markerMilliseconds >= 0)
      formTimes.push_back(form.markerMilliseconds);
    else
      ++startupFailures;
  }
  fs::remove_all(folder);
  const double bareMs = median(bareTimes), formMs = median(formTimes);
  std::printf("Start-up, from the spawn to the welcome page loaded and painted\n\n");
  std::printf("| program | median | ratio |\n|---|---|---|\n");
  std::printf("| bare QWebEngineView | %.0f ms | 1.00x |\n", bareMs);
  std::printf("| Form1 Load + ShowCentred | %.0f ms | %.2fx |\n", formMs,
              bareMs > 0 ? formMs / bareMs : 0.0);
  if (startupFailures > 0) std::printf("(%d start-up runs failed)\n", startupFailures);
  return 0;
}
