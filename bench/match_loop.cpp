// The rows of match_rows.h through a timing loop of our own, for every build:
// the Windows builds (run under Wine) have no Google Benchmark, and the same
// loop on the Linux build gives figures taken the same way beside them.
//
// Per row: one warm-up pass over the names, then five runs of about
// SIFTKIT_BENCH_SECONDS / 5 (0.5 s by default) each, cycling through the
// names; the row's figure is the median run's nanoseconds per call.
//
// Usage: siftkit_bench_loop [ROW-SUBSTRING]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "match_rows.h"
#include "platform/platform.h"

namespace {

using namespace siftkit::bench;
using Clock = std::chrono::steady_clock;

// Where the answers go, so that no call can be left out.
volatile std::size_t g_sink = 0;

double Seconds() {
  const char* v = std::getenv("SIFTKIT_BENCH_SECONDS");
  const double s = v != nullptr ? std::atof(v) : 0.0;
  return s > 0 ? s : 0.5;
}

// Calls through the names from i on, count times.
void Calls(const Prepared& p, const std::u16string& filter, std::size_t& i, std::size_t count) {
  std::size_t answers = 0;
  const std::size_t n = p.paths.size();
  for (std::size_t k = 0; k < count; ++k) {
    answers += std::size_t(p.match(Arg(filter), Arg(p.paths[i])));
    if (++i == n) i = 0;
  }
  g_sink = g_sink + answers;
}

template <typename Body>
double NanosecondsPerCall(Body body) {
  // Calibrates a batch to about 10 ms, then times five runs of whole batches.
  std::size_t batch = 64;
  for (;;) {
    const auto t0 = Clock::now();
    body(batch);
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    if (took > 0.01 || batch > (std::size_t(1) << 28)) break;
    batch *= 2;
  }
  const double per_run = Seconds() / 5;
  std::vector<double> runs;
  for (int r = 0; r < 5; ++r) {
    std::size_t calls = 0;
    const auto t0 = Clock::now();
    double took = 0;
    do {
      body(batch);
      calls += batch;
      took = std::chrono::duration<double>(Clock::now() - t0).count();
    } while (took < per_run);
    runs.push_back(took * 1e9 / double(calls));
  }
  std::sort(runs.begin(), runs.end());
  return runs[2];
}

void Report(const char* label, double ns, const std::string& more) {
  std::printf("%-36s %10.1f  %s\n", label, ns, more.c_str());
  std::fflush(stdout);
}

void RunRow(const Row& row) {
  const Prepared& p = Prepare(row);
  if (p.match == nullptr || p.paths.empty()) {
    std::printf("%-36s %10s  cannot load the library copy or no names\n", row.label, "-");
    return;
  }
  const std::u16string filter = row.filter;
  std::size_t hits = 0;
  for (const std::u16string& path : p.paths) hits += p.match(Arg(filter), Arg(path)) != 0;
  std::size_t i = 0;
  const double ns = NanosecondsPerCall([&](std::size_t count) { Calls(p, filter, i, count); });
  char more[96];
  std::snprintf(more, sizeof more, "match%% %5.1f  names %zu", 100.0 * double(hits) / double(p.paths.size()),
                p.paths.size());
  Report(row.label, ns, more);
}

}  // namespace

int main(int argc, char** argv) {
  const char* only = argc > 1 ? argv[1] : "";
  std::printf("library %s\n%-36s %10s\n", SourceLibrary().string().c_str(), "row", "ns/call");
  std::vector<Row> rows = Rows();
  rows.push_back(Row{"exports/empty_filter", u"", Names::corpus, {{"siftkit.ini", Ini(kBothOff)}}});
  for (const Row& row : rows)
    if (std::strstr(row.label, only) != nullptr) RunRow(row);
  if (std::strstr("lock/uncontended", only) != nullptr) {
    const double ns = NanosecondsPerCall([](std::size_t count) {
      for (std::size_t k = 0; k < count; ++k) {
        siftkit::platform::AcquireLibraryLock();
        siftkit::platform::ReleaseLibraryLock();
      }
    });
    Report("lock/uncontended", ns, "");
  }
  return 0;
}
