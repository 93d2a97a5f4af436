// Microbenchmarks of MatchFileW with Google Benchmark, over the rows of
// match_rows.h.
//
// Heap allocations are counted by the replaced global operator new below.
// The library links the shared C++ runtime, whose operator new the dynamic
// linker binds to this executable's definition, so allocations made inside
// the library are counted too; main() proves it before the benchmarks run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "match_rows.h"
#include "platform/export_abi.h"
#include "platform/platform.h"

// ---- counting allocations ---------------------------------------------------

namespace {
std::atomic<std::uint64_t> g_allocations{0};

void* Allocate(std::size_t n, std::size_t alignment = 0) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (n == 0) n = 1;
  if (alignment > alignof(std::max_align_t))
    return std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment);
  return std::malloc(n);
}

void* AllocateOrThrow(std::size_t n, std::size_t alignment = 0) {
  if (void* p = Allocate(n, alignment)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return AllocateOrThrow(n); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, std::size_t(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, std::size_t(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
namespace platform = siftkit::platform;
using namespace siftkit::bench;

void RunRow(benchmark::State& state, const Row& row) {
  const Prepared& p = Prepare(row);
  if (p.match == nullptr || p.paths.empty()) {
    state.SkipWithError("cannot load the library copy or no names");
    return;
  }
  const std::u16string filter = row.filter;
  // Warm-up: one pass over the whole set fills the library's buffers and
  // caches, as the first keystroke of a listing does.
  std::size_t hits = 0;
  for (const std::u16string& path : p.paths) hits += p.match(Arg(filter), Arg(path)) != 0;

  const std::size_t n = p.paths.size();
  std::size_t i = 0;
  const std::uint64_t allocations_before = g_allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.match(Arg(filter), Arg(p.paths[i])));
    if (++i == n) i = 0;
  }
  const std::uint64_t allocations = g_allocations.load(std::memory_order_relaxed) - allocations_before;
  state.counters["allocs/call"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
  state.counters["names"] = double(n);
  state.counters["match%"] = 100.0 * double(hits) / double(n);
  state.SetLabel(std::string("target ") + row.target);
}

bool g_settings_read = false;

// A call with a path longer than any before must grow the library's buffers;
// if that growth is not seen here, the library's allocations bypass the
// counter and the allocs/call column would be meaningless.
std::string CheckCounting() {
  const fs::path dir = RowDirectory(Row{"allocation_check", u"", Names::corpus, {}, ""});
  MatchFileWFn match = Load(dir, {{"siftkit.ini", Ini(kBothOff)}});
  if (match == nullptr) return "library not loaded";
  const std::u16string filter = u"rep";
  const std::u16string path = u"/x/" + std::u16string(100000, u'a');
  const std::uint64_t before = g_allocations.load();
  match(Arg(filter), Arg(path));
  const std::uint64_t seen = g_allocations.load() - before;
  // A settings loader writes every missing key back.
  std::ifstream written(dir / "siftkit.ini");
  const std::string ini((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  g_settings_read = ini.find("case_sensitive") != std::string::npos;
  return seen > 0 ? "yes (" + std::to_string(seen) + " in a call with a 100000-unit path)"
                  : "NO: allocs/call misses the library";
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string counted = CheckCounting();
  benchmark::AddCustomContext("library", SourceLibrary().string());
  benchmark::AddCustomContext("library allocations counted", counted);
  benchmark::AddCustomContext("siftkit.ini read by this build",
                              g_settings_read ? "yes" : "no: the settings/ rows ran the default settings");
  for (const Row& row : Rows()) {
    auto* b = benchmark::RegisterBenchmark(row.label, [row](benchmark::State& state) { RunRow(state, row); });
    b->Unit(benchmark::kNanosecond);
  }
  // What the library lock costs a call when no other thread holds it: the
  // lock alone (the same code as in the library), and the shortest call
  // through the export, which answers an empty filter at once.
  benchmark::RegisterBenchmark("lock/uncontended", [](benchmark::State& state) {
    for (auto _ : state) {
      platform::AcquireLibraryLock();
      platform::ReleaseLibraryLock();
    }
  })->Unit(benchmark::kNanosecond);
  static const Row empty_filter{"exports/empty_filter", u"", Names::corpus, {{"siftkit.ini", Ini(kBothOff)}}};
  benchmark::RegisterBenchmark(empty_filter.label, [](benchmark::State& state) {
    RunRow(state, empty_filter);
  })->Unit(benchmark::kNanosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return counted.rfind("yes", 0) == 0 ? 0 : 1;
}
