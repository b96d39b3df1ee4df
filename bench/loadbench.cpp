// SPDX-License-Identifier: MIT
// rezi-bench: the reader's loading against the floor, every case in one run
// on the same machine, so that each time is also a ratio. The feeds are
// generated once and served from 127.0.0.1 by a server inside the process.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include "bench/benchwindows.h"
#include "bench/feedgenerator.h"
#include "bench/floor.h"
#include "bench/formload.h"
#include "common/isolatedjob.h"
#include "common/layout.h"
#include "common/programfolder.h"
#include "common/textfile.h"
#include "feeds/feedjobs.h"
#include "feeds/ruvofeed.h"
#include "pages/pagejobs.h"
#include "pages/pages.h"
#include "shell/browserpane.h"
#include "shell/form1.h"
#include "tests/support/httpserver.h"

namespace {

struct Fixture {
  std::map<int, std::string> feeds;
  testsupport::HttpServer server;
  QTemporaryDir programFolder;
  bench::QuietDialogs dialogs;
  std::unique_ptr<shell::Form1> form;
  std::unique_ptr<QListWidget> referenceList;
};

Fixture* TheFixture = nullptr;

const std::string& Feed(int items) { return TheFixture->feeds.at(items); }
std::string Url(int items) { return TheFixture->server.Url(bench::FeedPath(items)); }

void CheckCount(benchmark::State& state, long long count) {
  if (count != state.range(0)) {
    state.SkipWithError(("listed " + std::to_string(count) + " items").c_str());
  }
  state.counters["items"] = static_cast<double>(count);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(Feed(static_cast<int>(state.range(0))).size()));
}

void TouchTitle(void* context, const char* utf8, std::size_t size) {
  *static_cast<std::size_t*>(context) += size;
  benchmark::DoNotOptimize(utf8);
}

// Times read(), a floor's fetch or parse and listing, whose titles add their
// sizes to the bytes it is given.
template <typename Read>
void TimeFloor(benchmark::State& state, const Read& read) {
  long long count = 0;
  for (auto _ : state) {
    std::size_t bytes = 0;
    count = read(&bytes);
    benchmark::DoNotOptimize(bytes);
  }
  CheckCount(state, count);
}

// The first row: libcurl into the push parser, XPath, every title read.
void Floor(benchmark::State& state) {
  const std::string url = Url(static_cast<int>(state.range(0)));
  TimeFloor(state, [&url](std::size_t* bytes) {
    return bench::FloorFetchAndList(url, &TouchTitle, bytes).items;
  });
}

// The second row: the floor with a list box filled and painted.
void FloorList(benchmark::State& state) {
  const std::string url = Url(static_cast<int>(state.range(0)));
  std::shared_ptr<void> document;
  long long count = 0;
  for (auto _ : state) count = bench::FloorFillAndPaint(*TheFixture->referenceList, url, document);
  CheckCount(state, count);
  TheFixture->referenceList->clear();
}

// The floor's parse and listing from bytes in memory, the reference of Reading.
void FloorBytes(benchmark::State& state) {
  const std::string& feed = Feed(static_cast<int>(state.range(0)));
  TimeFloor(state, [&feed](std::size_t* bytes) {
    return bench::FloorParseAndList(feed, &TouchTitle, bytes).items;
  });
}

// Times load() and the listing of every title of the document it gives.
template <typename Load>
void TimeListing(benchmark::State& state, const Load& load) {
  feeds::RuvoItemTable table;
  std::vector<std::string> titles;
  for (auto _ : state) {
    titles.clear();
    feeds::ListHeadlines(load(), table,
                         [&titles](std::string_view title) { titles.emplace_back(title); });
  }
  CheckCount(state, static_cast<long long>(titles.size()));
}

// The reading code alone: bytes to titles and table.
void Reading(benchmark::State& state) {
  const std::string& feed = Feed(static_cast<int>(state.range(0)));
  TimeListing(state, [&feed] { return feeds::ParseRuvoDocument(feed); });
}

// Fetch and reading over loopback, as the load runs them off the UI thread.
void FetchReading(benchmark::State& state) {
  const std::string url = Url(static_cast<int>(state.range(0)));
  TimeListing(state, [&url] { return feeds::LoadRuvoDocument(url); });
}

// The whole load of the main window, from the click to the list painted.
void LoadHeadlines(benchmark::State& state) {
  shell::Form1& form = *TheFixture->form;
  auto* txtRuvo = common::FindControl<QLineEdit>(form, "txtRuvo");
  auto* lstRuvoHeads = common::FindControl<QListWidget>(form, "lstRuvoHeads");
  txtRuvo->setText(QString::fromStdString(Url(static_cast<int>(state.range(0)))));
  for (auto _ : state) {
    TheFixture->dialogs.lastMessage.clear();
    bench::LoadHeadlinesAndWait(form);
    if (!TheFixture->dialogs.lastMessage.isEmpty()) {
      state.SkipWithError(TheFixture->dialogs.lastMessage.toStdString().c_str());
      break;
    }
    lstRuvoHeads->viewport()->repaint();
  }
  CheckCount(state, lstRuvoHeads->count());
  lstRuvoHeads->clear();
}

// A run that ended in SkipWithError: Google Benchmark 1.8 renamed the flag
// error_occurred (Debian 12) to skipped (Debian 13 and later).
template <typename BenchmarkRun>
bool Failed(const BenchmarkRun& run) {
  if constexpr (requires { run.skipped; }) {
    return run.skipped != 0;
  } else {
    return run.error_occurred;
  }
}

// Opening a headline without the pane: its page sanitized and written, item
// after item of the feed, as a double click in the list does.
void HeadlinePage(benchmark::State& state) {
  const std::shared_ptr<const feeds::RuvoDocument> document =
      feeds::LoadRuvoDocument(Url(static_cast<int>(state.range(0))));
  feeds::RuvoItemTable table;
  long long count = 0;
  feeds::ListHeadlines(document, table, [&count](std::string_view) { ++count; });
  const std::string path = common::ProgramFilePath(TheFixture->programFolder.path().toStdString(),
                                                   pages::HeadlinePageName);
  std::int16_t position = 0;
  for (auto _ : state) {
    common::WriteTextFile(path,
                          pages::HeadlinePageText(feeds::GetHeadlineDetails(table, position)));
    position = static_cast<std::int16_t>((position + 1) % count);
  }
  state.counters["items"] = static_cast<double>(count);
}

// Console output as usual, and at the end the table of medians with ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (Failed(run)) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      // Times are kept in milliseconds whatever the unit.
      const double ms =
          run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      m_ms[run.run_name.function_name][std::stoi(run.run_name.args)] = ms;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    std::fprintf(out, "\nMedian real time, and the ratio to the reference in the same run\n\n");
    std::fprintf(out, "| case | reference |");
    for (const int n : bench::FeedSizes) std::fprintf(out, " %d items |", n);
    std::fprintf(out, " 32,767 / 10,000 |\n|---|---|");
    for (std::size_t i = 0; i <= std::size(bench::FeedSizes); ++i) std::fprintf(out, "---|");
    std::fprintf(out, "\n");
    Row(out, "floor", "floor", "floor (libcurl into push parser, XPath, titles)");
    Row(out, "floor_list", "floor", "floor + QListWidget filled and painted");
    Row(out, "floor_bytes", "floor", "floor from bytes in memory");
    Row(out, "reading", "floor_bytes", "reading code alone (ParseRuvoDocument + ListHeadlines)");
    Row(out, "fetch_reading", "floor", "fetch + reading (LoadRuvoDocument + ListHeadlines)");
    Row(out, "load_headlines", "floor", "Form1::LoadHeadlines, click to list painted");
    Row(out, "load_headlines", "floor_list", "Form1::LoadHeadlines (target <= 1.3x)");
    Row(out, "headline_page", "headline_page", "a headline's page sanitized and written");
    std::fprintf(
        out, "\nThe last column is the time ratio of 32,767 to 10,000 items; linear is 3.28.\n");
  }

 private:
  void Row(std::FILE* out, const std::string& name, const std::string& reference,
           const char* label) {
    if (m_ms.count(name) == 0) return;
    const auto& times = m_ms[name];
    const auto& referenceTimes = m_ms[reference];
    std::fprintf(out, "| %s | %s |", label, reference.c_str());
    for (const int n : bench::FeedSizes) {
      const auto found = times.find(n);
      const auto base = referenceTimes.find(n);
      if (found == times.end()) {
        std::fprintf(out, " - |");
      } else if (base == referenceTimes.end() || name == reference) {
        std::fprintf(out, " %.1f ms |", found->second);
      } else {
        std::fprintf(out, " %.1f ms, %.2fx |", found->second, found->second / base->second);
      }
    }
    const auto big = times.find(32767), ten = times.find(10000);
    if (big != times.end() && ten != times.end()) {
      std::fprintf(out, " %.2f |\n", big->second / ten->second);
    } else {
      std::fprintf(out, " - |\n");
    }
  }

  std::map<std::string, std::map<int, double>> m_ms;
};

void Register(const char* name, void (*function)(benchmark::State&)) {
  benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, function);
  for (const int n : bench::FeedSizes) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
  b->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // As in the program: the job helper forks while this process has one thread.
  common::StartJobHelper(pages::WithPageJobs(feeds::FeedJobs()));
  bench::PrepareOffscreenQt();
  QApplication app(argc, argv);

  Fixture fixture;
  TheFixture = &fixture;
  for (const int n : bench::FeedSizes) {
    fixture.feeds[n] = bench::GenerateFeed(n);
    fixture.server.Serve(bench::FeedPath(n), fixture.feeds[n]);
  }
  // Every case runs in the same process state: the main window up with its
  // welcome page, as when the user clicks, and the reference list beside it.
  fixture.form =
      std::make_unique<shell::Form1>(fixture.dialogs, fixture.programFolder.path().toStdString());
  fixture.form->Load();
  fixture.form->ShowCentred();
  if (!bench::WaitForLoadFinished(*common::FindControl<shell::BrowserPane>(*fixture.form, "wb1"))) {
    std::fprintf(stderr, "the welcome page did not load\n");
    return 1;
  }
  fixture.referenceList = bench::MakeReferenceList();

  Register("floor", &Floor);
  Register("floor_list", &FloorList);
  Register("floor_bytes", &FloorBytes);
  Register("reading", &Reading);
  Register("fetch_reading", &FetchReading);
  Register("load_headlines", &LoadHeadlines);
  benchmark::RegisterBenchmark("headline_page", &HeadlinePage)
      ->Arg(100)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fixture.form.reset();
  return 0;
}
