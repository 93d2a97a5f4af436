// Wall time of whole listings for filters that ask the most work of the
// engines: each row loads its own copy of the library, as a host does, and
// calls MatchFileW once per entry with one filter. Figures are seconds for
// the whole listing and the entries that matched; nothing is checked.
//
// Paths come from SIFTKIT_BENCH_NAMES (bench/corpus.sh); SIFTKIT_BENCH_LIBRARY
// names another library than the one beside this program, e.g. an older build
// to compare with.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/export_abi.h"
#include "platform/platform.h"

namespace fs = std::filesystem;
namespace platform = siftkit::platform;

namespace {

const siftkit_char* Arg(const std::u16string& s) { return reinterpret_cast<const siftkit_char*>(s.c_str()); }

fs::path SourceLibrary() {
  if (const char* given = std::getenv("SIFTKIT_BENCH_LIBRARY")) return fs::path(given);
  return fs::path(platform::Utf16ToUtf8(platform::ModulePath())).parent_path() /
         platform::Utf16ToUtf8(platform::PluginFileName());
}

MatchFileWFn Load(const fs::path& dir) {
  fs::create_directories(dir);
  const fs::path copy = dir / SourceLibrary().filename();
  fs::copy_file(SourceLibrary(), copy, fs::copy_options::overwrite_existing);
  std::ofstream(dir / "siftkit.ini", std::ios::binary) << "[general]\r\nuse_pinyin=0\r\nuse_korean=0\r\n";
  platform::LibraryHandle handle = platform::OpenLibrary(platform::Utf8ToUtf16(copy.string()));
  if (handle == nullptr) return nullptr;
  auto options = reinterpret_cast<MatchGetSetOptionsFn>(platform::FindSymbol(handle, "MatchGetSetOptions"));
  if (options != nullptr) options(0);
  return reinterpret_cast<MatchFileWFn>(platform::FindSymbol(handle, "MatchFileW"));
}

std::vector<std::u16string> CorpusPaths(std::size_t count) {
  std::vector<std::u16string> paths;
  if (const char* file = std::getenv("SIFTKIT_BENCH_NAMES")) {
    std::ifstream in(file, std::ios::binary);
    for (std::string line; paths.size() < count && std::getline(in, line);)
      if (!line.empty()) paths.push_back(platform::Utf8ToUtf16(line));
  }
  return paths;
}

// Names of 30 to 60 "a" and a last character that no "$" accepts.
std::vector<std::u16string> LongNames(std::size_t count) {
  std::mt19937 rng(11);
  std::vector<std::u16string> paths;
  for (std::size_t i = 0; i < count; ++i) paths.push_back(u"/d/" + std::u16string(30 + rng() % 31, u'a') + u"!");
  return paths;
}

// Names of sixteen "a" and a number: ^(?:a?){16}a{16} tries some 2^16 ways
// on each before it finds the one that matches.
std::vector<std::u16string> SixteenA(std::size_t count) {
  std::vector<std::u16string> paths;
  for (std::size_t i = 0; i < count; ++i)
    paths.push_back(u"/d/" + std::u16string(16, u'a') + u"_" + platform::Utf8ToUtf16(std::to_string(i)));
  return paths;
}

// Names two edits away from the 300-unit term.
std::vector<std::u16string> TwoEditsFrom(const std::u16string& term, std::size_t count) {
  std::mt19937 rng(12);
  std::vector<std::u16string> paths;
  for (std::size_t i = 0; i < count; ++i) {
    std::u16string name = term;
    name[rng() % name.size()] = u'Z';
    name[rng() % name.size()] = u'Q';
    paths.push_back(u"/d/" + name);
  }
  return paths;
}

void Row(const char* label, const fs::path& dir, const std::u16string& filter,
         const std::vector<std::u16string>& paths) {
  MatchFileWFn match = Load(dir);
  if (match == nullptr || paths.empty()) {
    std::printf("%-40s skipped (no library or no paths)\n", label);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  std::size_t hits = 0;
  for (const std::u16string& path : paths) hits += match(Arg(filter), Arg(path)) != 0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-40s %8zu entries %10.3f s  %zu matched\n", label, paths.size(), seconds, hits);
  std::fflush(stdout);
}

}  // namespace

int main() {
  std::random_device entropy;
  const fs::path root = fs::temp_directory_path() / ("siftkit-budget-bench-" + std::to_string(entropy()));
  std::printf("library: %s\n", SourceLibrary().string().c_str());

  Row("regex ?(a+)+$ over long names", root / "1", u"?(a+)+$", LongNames(2000));
  Row("regex ?(a+)+$ over 200,000 long names", root / "1b", u"?(a+)+$", LongNames(200000));
  Row("regex ?^(?:a?){16}a{16}, 10,000 names", root / "1c", u"?^(?:a?){16}a{16}", SixteenA(10000));
  std::u16string term;
  for (int i = 0; i < 30; ++i) term += u"abcdefghij";
  Row("levenshtein <2 300 units, 10,000 names", root / "1d", u"<2" + term, TwoEditsFrom(term, 10000));
  Row("regex *?(\\w*)*\\d$ over corpus paths", root / "2", u"*?(\\w*)*\\d$", CorpusPaths(200000));

  std::u16string alternatives = u"<";
  for (int i = 0; i < 200; ++i) {
    if (i > 0) alternatives += u'|';
    alternatives += std::u16string(4000, char16_t(u'b' + i % 20));
  }
  Row("levenshtein 200 x 4000-unit alternatives, 1 call", root / "3", alternatives,
      {u"/d/" + std::u16string(4000, u'a')});

  std::u16string long_terms = u"*<";
  for (int i = 0; i < 20; ++i) {
    if (i > 0) long_terms += u'|';
    long_terms += std::u16string(100, char16_t(u'b' + i));
  }
  Row("levenshtein *< 20 x 100-unit alternatives", root / "4", long_terms, CorpusPaths(200000));

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
