// Calls per second of MatchFileW from 1, 2, 4 and 8 threads at once, each
// taking its share of the names as a host that splits a pass over its cores
// does. Simple, anchored and in-order filters run side by side; the regex
// row takes the library's lock for every call and shows what that costs.
//
// Per row and thread count: two calls make the plan, then the threads start
// together and cycle through their shares for SIFTKIT_BENCH_SECONDS (1 s by
// default); the figure is all calls made divided by the time.
//
// Usage: siftkit_thread_bench [ROW-SUBSTRING]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "match_rows.h"

namespace {

using namespace siftkit::bench;
using Clock = std::chrono::steady_clock;

double Seconds() {
  const char* v = std::getenv("SIFTKIT_BENCH_SECONDS");
  const double s = v != nullptr ? std::atof(v) : 0.0;
  return s > 0 ? s : 1.0;
}

// Where the answers go, so that no call can be left out.
std::atomic<std::size_t> g_sink{0};

double CallsPerSecond(const Prepared& p, const std::u16string& filter, int thread_count) {
  const std::size_t n = p.paths.size();
  for (int k = 0; k < 2; ++k) p.match(Arg(filter), Arg(p.paths[0]));
  std::atomic<bool> go{false}, stop{false};
  std::atomic<std::size_t> calls{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      const std::size_t first = n * std::size_t(t) / std::size_t(thread_count);
      const std::size_t last = n * std::size_t(t + 1) / std::size_t(thread_count);
      std::size_t made = 0, answers = 0, i = first;
      while (!go.load()) std::this_thread::yield();
      // Blocks of calls between looks at the flag.
      while (!stop.load(std::memory_order_relaxed)) {
        for (int k = 0; k < 4096; ++k) {
          answers += std::size_t(p.match(Arg(filter), Arg(p.paths[i])));
          if (++i == last) i = first;
        }
        made += 4096;
      }
      calls += made;
      g_sink += answers;
    });
  }
  const auto t0 = Clock::now();
  go.store(true);
  std::this_thread::sleep_for(std::chrono::duration<double>(Seconds()));
  stop.store(true);
  for (std::thread& thread : threads) thread.join();
  const double took = std::chrono::duration<double>(Clock::now() - t0).count();
  return double(calls.load()) / took;
}

}  // namespace

int main(int argc, char** argv) {
  const char* only = argc > 1 ? argv[1] : "";
  const char* const labels[] = {"simple/rep", "anchored/^rep", "in_order/**rpt", "regex/?r.p"};
  const int counts[] = {1, 2, 4, 8};
  std::printf("%-16s %8s %14s %8s\n", "row", "threads", "calls/s", "x 1");
  for (const Row& row : Rows()) {
    bool wanted = false;
    for (const char* label : labels) wanted = wanted || std::strcmp(row.label, label) == 0;
    if (!wanted || std::strstr(row.label, only) == nullptr) continue;
    const Prepared& p = Prepare(row);
    if (p.match == nullptr || p.paths.empty()) {
      std::fprintf(stderr, "siftkit_thread_bench: %s could not be prepared\n", row.label);
      return 2;
    }
    const std::u16string filter(row.filter);
    double one = 0;
    for (const int count : counts) {
      const double rate = CallsPerSecond(p, filter, count);
      if (count == 1) one = rate;
      std::printf("%-16s %8d %14.0f %8.2f\n", row.label, count, rate, rate / one);
      std::fflush(stdout);
    }
  }
  return 0;
}
