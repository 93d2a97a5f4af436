// Calls both exports of a loaded library from eight threads at once, with
// the same and with different filters and with preset saves, the way two
// panels, a search thread or a pass split over the cores of a file manager
// may. Every answer that depends on nothing but the
// filter and the path (plain filters, no presets) must equal the one the same
// call gave from a single thread; so must those of a field of the test
// content plug-in beside the library, whose value is made from the name
// alone, although every save reloads the settings and with them the
// plug-in. The program must not crash (and, in the ThreadSanitizer build,
// not be reported).
//
// Usage: thread_calls LIBRARY
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/export_abi.h"
#include "platform/platform.h"
#include "support/scratch_dir.h"
#include "support/target_system.h"

namespace fs = std::filesystem;
namespace platform = siftkit::platform;
namespace testing = siftkit::testing;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 150;

const siftkit_char* Arg(const std::u16string& s) { return reinterpret_cast<const siftkit_char*>(s.c_str()); }

std::u16string Parted(std::u16string filter) {
  for (char16_t& c : filter)
    if (c == u'/') c = testing::kPartSeparator;
  return filter;
}

// One filter per mode, and parts, alternatives and negation; none holds a
// Levenshtein digit, which would change the limit for later filters. The
// filter-part separator is the system's (Parted() puts it in for '/').
const std::u16string kFilters[] = {
    u"rep",     u"^rep",    u"?r.p",          u"?^[a-z]+\\d",   u"<reprot",        u"**rpt",
    u"rep txt", u"rep|doc", u"!rep",          u"?(a|b)+c$",     u"<rdme",          u"x",
    u"*rep",    u"e",       u"?\\.(txt|md)$", Parted(u"x/tag"), Parted(u"/tag r"), Parted(u"/?tag m")};

std::vector<std::u16string> Paths(const fs::path& dir) {
  const char* const names[] = {"report.txt", "readme.md", "Rpt_2023.pdf", "notes.doc", "abbc",
                               "photo1",     "a.txt",     "rdme",         "x",         "reprot.txt",
                               "main.cpp",   "Makefile",  "budget.xlsx",  "aab",       "zzz"};
  std::vector<std::u16string> paths;
  for (const char* name : names) {
    // Fields are only asked for entries that exist.
    std::ofstream(dir / name, std::ios::binary);
    paths.push_back(platform::Utf8ToUtf16((dir / name).string()));
  }
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::u16string> args = platform::CommandLineArguments(argc, argv);
  if (args.empty()) {
    std::fprintf(stderr, "usage: thread_calls LIBRARY\n");
    return 2;
  }
  const fs::path library(args[0]);
  const siftkit::testing::ScratchDir scratch("threads");
  const fs::path& dir = scratch.path();
  const fs::path copy = dir / library.filename();
  fs::copy_file(library, copy);
  // Group 1 stays empty, so plain filters never ask the plug-in; the parts
  // after "/" ask it for group 2.
  const fs::path plugin = library.parent_path() / ("fixture_typed" + library.extension().string());
  std::ofstream(dir / "siftkit.ini", std::ios::binary)
      << "[general]\nuse_pinyin=0\nuse_korean=0\nfilter_files_and_folders=3\n[presets]\na=rep\n"
      << "[wdx]\nwdx_groups=|1\nwdx_text_plugin1=Title@" << fs::absolute(plugin).string() << "\n";

  platform::LibraryHandle handle = platform::OpenLibrary(copy.u16string());
  if (handle == nullptr) {
    std::fprintf(stderr, "thread_calls: cannot load %s\n", copy.string().c_str());
    return 2;
  }
  auto match = reinterpret_cast<MatchFileWFn>(platform::FindSymbol(handle, "MatchFileW"));
  auto options = reinterpret_cast<MatchGetSetOptionsFn>(platform::FindSymbol(handle, "MatchGetSetOptions"));
  if (match == nullptr || options == nullptr) {
    std::fprintf(stderr, "thread_calls: exports missing\n");
    return 2;
  }

  const std::vector<std::u16string> paths = Paths(dir);
  // The answers from one thread, filter by filter.
  std::vector<std::vector<int>> expected;
  for (const std::u16string& filter : kFilters) {
    std::vector<int>& row = expected.emplace_back();
    for (const std::u16string& path : paths) row.push_back(match(Arg(filter), Arg(path)));
  }
  const int expected_options = options(0);
  // "x/tag" holds for the entry x only through the plug-in's field.
  const std::size_t field_filter = sizeof kFilters / sizeof kFilters[0] - 3;
  if (expected[field_filter][8] != 1) {
    std::fprintf(stderr, "thread_calls: the content plug-in %s gave no field value\n", plugin.string().c_str());
    return 2;
  }

  std::atomic<int> wrong{0};
  std::atomic<int> first_wrong_filter{-1};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      constexpr int kFilterCount = int(sizeof kFilters / sizeof kFilters[0]);
      for (int round = 0; round < kRounds; ++round) {
        if (t >= kThreads - 2) {
          // Preset savers: a filter that saves under a name of its own, then
          // one that recalls it, over the whole listing. Their answers
          // depend on what the other saver did, so only crashes count.
          const std::u16string name(1, char16_t(u'p' + t));
          std::u16string save(u"r");
          save.append(std::size_t(round % 5 + 1), u'e').append(u">").append(name);
          const std::u16string recall = u">" + name;
          for (const std::u16string& path : paths) match(Arg(save), Arg(path));
          for (const std::u16string& path : paths) match(Arg(recall), Arg(path));
          continue;
        }
        // Three threads share one filter at a time, as a host that splits a
        // pass over its cores, so calls run side by side on its plan; the
        // others walk the filters each from another start, so different
        // filters meet at every moment.
        const int f = t < 3 ? (round / 4) % kFilterCount : (round * 7 + t * 3) % kFilterCount;
        for (std::size_t p = 0; p < paths.size(); ++p) {
          if (match(Arg(kFilters[f]), Arg(paths[p])) != expected[std::size_t(f)][p]) {
            wrong.fetch_add(1);
            first_wrong_filter.store(f);
          }
        }
        if (options(0) != expected_options) wrong.fetch_add(1);
      }
    });
  }
  go.store(true);
  for (std::thread& thread : threads) thread.join();

  platform::CloseLibrary(handle);
  if (wrong.load() != 0) {
    std::fprintf(stderr, "thread_calls: %d answers differ from the single-threaded ones (e.g. filter %d)\n",
                 wrong.load(), first_wrong_filter.load());
    return 1;
  }
  std::printf("thread_calls: %d threads x %d rounds, every plain answer as from one thread\n", kThreads, kRounds);
  return 0;
}
