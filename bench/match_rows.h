// The rows of the microbenchmarks of MatchFileW, called the way a file
// manager calls it: through the exported function of a loaded library, once
// per entry, with the same filter for a whole listing. Every row loads its own
// copy of the built library from a directory of its own, so that the files a
// row lays beside it (siftkit.ini, siftkit.dic, descript.ion) shape only that
// row.
//
// Names: the full paths of the corpus file named by SIFTKIT_BENCH_NAMES (one
// UTF-8 path a line, as bench/corpus.sh writes it), and the Chinese and Korean
// names of SIFTKIT_BENCH_CHINESE and SIFTKIT_BENCH_KOREAN; generated names
// stand in for a file that is not given. SIFTKIT_BENCH_LIBRARY names another
// library than the one beside the program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/export_abi.h"

namespace siftkit::bench {

enum class Names { corpus, chinese, korean, described, listed };

struct File {
  std::string name;
  std::string bytes;
};

struct Row {
  const char* label;
  const char16_t* filter;
  Names names;
  std::vector<File> files;  // laid beside the library copy before it loads
  const char* target = "";  // printed beside the figures
};

// Every row states the two equivalence switches: their defaults follow the
// system language, and the figures should not.
extern const std::string kBothOff;
std::string Ini(const std::string& general, const std::string& more = "");

std::vector<Row> Rows();

// The library under test.
std::filesystem::path SourceLibrary();
// The directory of a row's library copy, removed at exit.
std::filesystem::path RowDirectory(const Row& row);
// Copies the library into dir with the files beside it and loads it; the
// first settings load has run. Null when it cannot be loaded.
MatchFileWFn Load(const std::filesystem::path& dir, const std::vector<File>& files);

struct Prepared {
  MatchFileWFn match = nullptr;
  std::vector<std::u16string> paths;
};

// The row's library copy, loaded once, and the paths it is asked about.
const Prepared& Prepare(const Row& row);

inline const siftkit_char* Arg(const std::u16string& s) { return reinterpret_cast<const siftkit_char*>(s.c_str()); }

}  // namespace siftkit::bench
