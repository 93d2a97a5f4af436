// The rows of the microbenchmarks and what a row needs before it runs: the
// name sets, the files laid beside a private copy of the library, the copy
// loaded. Shared by the Google Benchmark program and the timing loop.
#include "match_rows.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace siftkit::bench {

namespace fs = std::filesystem;

// Enough names that a row does not run from the cache of a few entries; the
// corpus has more, the rest are left out to keep the set in memory small.
constexpr std::size_t kMaxNames = 100000;
constexpr std::size_t kGeneratedNames = 20000;
// descript.ion of this many lines: large, as in an archive directory.
constexpr std::size_t kDescribedNames = 20000;

// ---- name sets ----------------------------------------------------------------

std::vector<std::u16string> ReadLines(const char* env_name) {
  std::vector<std::u16string> lines;
  const char* path = std::getenv(env_name);
  if (path == nullptr || *path == 0) return lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (lines.size() < kMaxNames && std::getline(in, line))
    if (!line.empty()) lines.push_back(platform::Utf8ToUtf16(line));
  return lines;
}

// Names built from pieces seen in real listings, with a few upper-case
// letters, digits and extensions; a fixed seed keeps every run alike.
std::vector<std::u16string> GeneratedPaths() {
  static const char* const stems[] = {"report", "readme", "photo", "invoice", "draft",  "backup", "notes",    "main",
                                      "config", "Setup",  "index", "todo",    "budget", "thesis", "Makefile", "scan"};
  static const char* const exts[] = {".txt", ".pdf", ".jpg", ".cpp", ".h", ".md", ".zip", ".docx", "", ".tar.gz"};
  static const char* const dirs[] = {"/home/user/docs/", "/srv/share/Projects/2023/", "/usr/share/doc/pkg/", "/tmp/x/"};
  std::mt19937 rng(7);
  std::vector<std::u16string> paths;
  for (std::size_t i = 0; i < kGeneratedNames; ++i) {
    std::string p = dirs[rng() % 4];
    p += stems[rng() % 16];
    if (rng() % 2) {
      p += '_';
      p += std::to_string(rng() % 1000);
    }
    p += exts[rng() % 10];
    paths.push_back(platform::Utf8ToUtf16(p));
  }
  return paths;
}

// Names of 2 to 6 code units drawn from one block (ideographs or syllables).
std::vector<std::u16string> GeneratedScriptPaths(char16_t first, char16_t last) {
  std::mt19937 rng(first);
  std::vector<std::u16string> paths;
  for (std::size_t i = 0; i < kGeneratedNames; ++i) {
    std::u16string p = u"/home/user/docs/";
    for (std::size_t n = 2 + rng() % 5; n > 0; --n) p += char16_t(first + rng() % (last - first + 1));
    p += u".txt";
    paths.push_back(p);
  }
  return paths;
}

std::u16string BaseName(const std::u16string& path) {
  const std::size_t cut = path.find_last_of(u'/');
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

const std::vector<std::u16string>& NameSet(Names which) {
  static std::map<Names, std::vector<std::u16string>> sets;
  auto found = sets.find(which);
  if (found != sets.end()) return found->second;
  std::vector<std::u16string> names;
  switch (which) {
    case Names::corpus:
    case Names::described:
    case Names::listed:
      names = ReadLines("SIFTKIT_BENCH_NAMES");
      if (names.empty()) names = GeneratedPaths();
      break;
    case Names::chinese:
      names = ReadLines("SIFTKIT_BENCH_CHINESE");
      if (names.empty()) names = GeneratedScriptPaths(0x4E00, 0x9FA5);
      break;
    case Names::korean:
      names = ReadLines("SIFTKIT_BENCH_KOREAN");
      if (names.empty()) names = GeneratedScriptPaths(0xAC00, 0xD7A3);
      break;
  }
  if (which == Names::described || which == Names::listed) {
    // Entries of one directory (their full paths are set when the row's
    // directory is known), each named once, as in a real listing.
    std::map<std::u16string, bool> seen;
    std::vector<std::u16string> unique;
    for (const std::u16string& p : names) {
      std::u16string base = BaseName(p);
      if (base.empty() || base.find(u' ') != std::u16string::npos || seen[base]) continue;
      seen[base] = true;
      unique.push_back(base);
      if (unique.size() == kDescribedNames) break;
    }
    names = std::move(unique);
  }
  return sets.emplace(which, std::move(names)).first->second;
}

// ---- rows -------------------------------------------------------------------

std::string Utf16LeWithMark(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  return bytes;
}

std::string Ini(const std::string& general, const std::string& more) { return "[general]\r\n" + general + more; }

// Every row states the two equivalence switches: their defaults follow the
// system language, and the figures should not.
extern const std::string kBothOff = "use_pinyin=0\r\nuse_korean=0\r\n";

std::string DictionaryFile() {
  return Utf16LeWithMark(
      u"report\trpt\r\nreadme\tREAD\r\ndocument\tdoc\r\nphotograph\tphoto\r\n"
      u"colour\tcolor\r\nbackup\tbak\r\n\u00e4\tae\r\n\u00f6\toe\r\n\u00fc\tue\r\n\u00df\tss\r\n");
}

std::string DescriptionFile() {
  std::string text;
  const char* const words[] = {"quarterly report", "scanned receipt", "holiday photos", "draft, do not send",
                               "old backup",       "source code",     "meeting notes"};
  std::size_t i = 0;
  for (const std::u16string& name : NameSet(Names::described))
    text += platform::Utf16ToUtf8(name) + " " + words[i++ % 7] + "\r\n";
  return text;
}

// The content plug-in the tests build beside the library.
std::string FixturePlugin() {
  return (SourceLibrary().parent_path() / ("fixture_typed" + SourceLibrary().extension().string())).string();
}

std::vector<Row> Rows() {
  const std::string plain = Ini(kBothOff);
  return {
      {"simple/rep", u"rep", Names::corpus, {{"siftkit.ini", plain}}, "<= 50 ns, 0 allocs"},
      {"anchored/^rep", u"^rep", Names::corpus, {{"siftkit.ini", plain}}, "<= 50 ns, 0 allocs"},
      {"in_order/**rpt", u"**rpt", Names::corpus, {{"siftkit.ini", plain}}, "<= 50 ns, 0 allocs"},
      {"regex/?r.p", u"?r.p", Names::corpus, {{"siftkit.ini", plain}}, "<= 75 ns, 0 allocs"},
      {"levenshtein/<report", u"<report", Names::corpus, {{"siftkit.ini", plain}}, "<= 200 ns, 0 allocs"},
      // The leading star: the whole path is the match target.
      {"fullpath/*rep", u"*rep", Names::corpus, {{"siftkit.ini", plain}}, "<= 50 ns, 0 allocs"},
      {"fullpath/*?r.p", u"*?r.p", Names::corpus, {{"siftkit.ini", plain}}, "<= 75 ns, 0 allocs"},
      // Rows below need the settings file to differ from the plain ones.
      {"settings/pinyin+korean_ascii/rep",
       u"rep",
       Names::corpus,
       {{"siftkit.ini", Ini("use_pinyin=1\r\nuse_korean=1\r\n")}},
       "<= 1.1x simple/rep, 0 allocs"},
      {"settings/pinyin_chinese/zw",
       u"zw",
       Names::chinese,
       {{"siftkit.ini", Ini("use_pinyin=1\r\nuse_korean=0\r\n")}},
       "0 allocs"},
      {"settings/korean/\u3131\u314e",
       u"\u3131\u314e",
       Names::korean,
       {{"siftkit.ini", Ini("use_pinyin=0\r\nuse_korean=1\r\n")}},
       "0 allocs"},
      {"settings/dictionary/rpt",
       u"rpt",
       Names::corpus,
       {{"siftkit.ini", plain}, {"siftkit.dic", DictionaryFile()}},
       "<= 150 ns, 0 allocs"},
      {"settings/char_table/rep",
       u"rep",
       Names::corpus,
       {{"siftkit.ini", Ini(kBothOff, "[replace]\r\nchars1=_-.|\r\nchars2=\xc3\xa4\xc3\xa0\xc3\xa1|a\r\n")}},
       "<= 150 ns, 0 allocs"},
      {"settings/description/:report",
       u":report",
       Names::described,
       {{"siftkit.ini", plain}, {"descript.ion", DescriptionFile()}},
       "<= 150 ns, 0 allocs"},
      // A filter part for a field of the test plug-in that reports each
      // file's name as its title; the entries exist, as the field needs
      // their attributes, and share one directory, as in a listing. The
      // separator is set, so the row is the same on every system.
      {"content/field/rep",
       u"/rep",
       Names::listed,
       {{"siftkit.ini",
         Ini(kBothOff + "wdx_separator_char=/\r\n",
             "[wdx]\r\nwdx_cache=30000\r\nwdx_text_plugin1=Title@" + FixturePlugin() + "\r\nwdx_groups=|1\r\n")}},
       "<= 2000 ns, <= 1 alloc"},
      // The same plug-in configured, and a filter that asks none of its
      // fields (group 1 is empty): the plain route as without plug-ins.
      {"content/name_only/rep",
       u"rep",
       Names::corpus,
       {{"siftkit.ini", Ini(kBothOff, "[wdx]\r\nwdx_text_plugin1=Title@" + FixturePlugin() + "\r\nwdx_groups=|1\r\n")}},
       "<= 1.1x simple/rep, 0 allocs"},
  };
}

// ---- private library copies ---------------------------------------------------

fs::path SourceLibrary() {
  if (const char* given = std::getenv("SIFTKIT_BENCH_LIBRARY")) return fs::path(given);
  return fs::path(platform::Utf16ToUtf8(platform::ModulePath())).parent_path() /
         platform::Utf16ToUtf8(platform::PluginFileName());
}

// The directories made by this run, removed at exit.
struct Scratch {
  fs::path root;
  Scratch() {
    std::random_device entropy;
    root = fs::temp_directory_path() / ("siftkit-bench-" + std::to_string(entropy()));
    fs::create_directories(root);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

fs::path RowDirectory(const Row& row) {
  static Scratch scratch;
  std::string safe;
  for (char c : std::string(row.label))
    safe += (c == '/' || c == '^' || c == '*' || c == '?' || c == '<' || c == ':') ? '_' : c;
  return scratch.root / safe;
}

MatchFileWFn Load(const fs::path& dir, const std::vector<File>& files) {
  fs::create_directories(dir);
  const fs::path source = SourceLibrary();
  const fs::path copy = dir / source.filename();
  fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
  // The Pinyin table is data prepared outside; use it when the build has one.
  const fs::path table = source.parent_path() / "siftkit.tbl";
  if (fs::exists(table)) fs::copy_file(table, dir / "siftkit.tbl", fs::copy_options::overwrite_existing);
  for (const File& f : files) std::ofstream(dir / f.name, std::ios::binary) << f.bytes;
  platform::LibraryHandle handle = platform::OpenLibrary(copy.u16string());
  if (handle == nullptr) return nullptr;
  auto options = reinterpret_cast<MatchGetSetOptionsFn>(platform::FindSymbol(handle, "MatchGetSetOptions"));
  auto match = reinterpret_cast<MatchFileWFn>(platform::FindSymbol(handle, "MatchFileW"));
  if (options == nullptr || match == nullptr) return nullptr;
  options(0);  // the first settings load, as a host triggers it
  return match;
}

const Prepared& Prepare(const Row& row) {
  static std::map<std::string, std::unique_ptr<Prepared>> done;
  std::unique_ptr<Prepared>& p = done[row.label];
  if (p) return *p;
  p = std::make_unique<Prepared>();
  const fs::path dir = RowDirectory(row);
  p->match = Load(dir, row.files);
  if (row.names == Names::described || row.names == Names::listed) {
    const std::u16string prefix = dir.u16string() + u"/";
    for (const std::u16string& name : NameSet(row.names)) {
      p->paths.push_back(prefix + name);
      // A corpus taken from this machine can hold the names of the files
      // beside the library copy (its table, its settings): those exist
      // already and must not be truncated under the loaded library.
      if (row.names == Names::listed && !fs::exists(fs::path(p->paths.back())))
        std::ofstream(fs::path(p->paths.back()));
    }
  } else {
    p->paths = NameSet(row.names);
  }
  return *p;
}

}  // namespace siftkit::bench
