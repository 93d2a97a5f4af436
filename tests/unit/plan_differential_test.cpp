// The plans of filters and their searches on the host's units must answer
// every call as the general steps do. Each case runs one sequence of calls
// (filters in turn, each over every name, as listings are filtered while the
// user types) twice from the same starting state, once through the plans and
// once with them disabled, and compares every answer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/config_state.h"
#include "config/replacement_tables.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "content/content_host.h"
#include "platform/platform.h"
#include "plugin/match_file.h"
#include "plugin/shared_plan.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace siftkit {
namespace {

// Pieces of names: ASCII words in mixed case, Latin with accents, Greek,
// Cyrillic, the Turkish dotted and dotless i, the Kelvin sign (which folds
// to ASCII k), ideographs and the ideographic zero, Hangul syllables,
// compatibility and conjoining letters, unpaired surrogates and a pair with
// a case mapping outside the BMP.
const std::u16string kPieces[] = {
    u"rep",
    u"REP",
    u"Report",
    u"rEaDmE",
    u"rpt",
    u"doc",
    u"txt",
    u"a",
    u"b",
    u"ab",
    u"Zz",
    u"_",
    u"-",
    u".",
    u" ",
    u"|",
    u"!",
    u"?",
    u"*",
    u"^",
    u"<",
    u":",
    u">",
    u"1",
    u"2",
    u"0",
    u"(",
    u"[",
    u"\u00E9t\u00E9",
    u"\u00C4rger",
    u"Stra\u00DFe",
    u"\u00D8l",
    u"\u00E0\u00E1",
    u"\u03A3\u03C3\u03C2",
    u"\u03A9mega",
    u"\u0414\u043E\u043A",
    u"\u0401\u0451",
    u"\u0130stanbul",
    u"\u0131s\u0131k",
    u"D\u0130R",
    u"\u212Aelvin",
    u"\u4E2D\u6587",
    u"\u5F20\u4E09",
    u"\u738B",
    u"\u3007",
    u"\u7AD3",
    u"\uD55C\uAE00",
    u"\uAC00",
    u"\u3131\u314E",
    u"\u1100\u1161",
    u"\u11A8",
    u"\xD800",
    u"\xDC00",
    u"\xD801\xDC00",
    u"\xD801\xDC28",
};

const std::u16string kDirectories[] = {u"",      u"/home/user/", u"C:\\Data\\", u"/srv/REP/", u"/x/\u00C9t\u00E9/",
                                       u"/a b/", u"/\u4E2D/",    u"/\xDC00/"};

// described: a directory (ending in a separator) whose descript.ion the test
// writes; some names are drawn in it.
std::vector<std::u16string> Names(const std::u16string& described) {
  std::mt19937 rng(15);
  std::vector<std::u16string> names = {u"..", u"/a/..", u"/a/rep/", u"/a/rep\\",         u"/a//",
                                       u"/",  u"",      u"rep",     u"C:\\x\\REPORT.TXT"};
  while (names.size() < 2500) {
    std::u16string name;
    const std::size_t d = rng() % (std::size(kDirectories) + 1);
    name.append(d < std::size(kDirectories) ? kDirectories[d] : described);
    for (std::size_t n = 1 + rng() % 4; n > 0; --n) name += kPieces[rng() % std::size(kPieces)];
    if (rng() % 8 == 0) name += u'/';
    names.push_back(name);
  }
  return names;
}

const std::u16string kFilters[] = {u"rep",
                                   u"REP",
                                   u"^rep",
                                   u"*rep",
                                   u"*/srv",
                                   u"**rpt",
                                   u"*rpt",
                                   u"**/a",
                                   u"?r.p",
                                   u"?^re",
                                   u"?rep|doc",
                                   u"?(unbalanced",
                                   u"?[",
                                   u"?a\\",
                                   u"?\u00C9t",
                                   u"?s",
                                   u"<report",
                                   u"<2raport",
                                   u"<0",
                                   u"<",
                                   u"<9x",
                                   u"!rep",
                                   u"!",
                                   u"!*rep",
                                   u"!?r.p",
                                   u"rep|doc",
                                   u"rep doc",
                                   u"rep txt|ab",
                                   u"|rep",
                                   u"rep|",
                                   u"a/b",
                                   u"/rep",
                                   u"rep/",
                                   u"rep//",
                                   u"a /",
                                   u"\u00E9t\u00E9",
                                   u"\u00C9T\u00C9",
                                   u"i",
                                   u"I",
                                   u"\u0131",
                                   u"\u0130",
                                   u"k",
                                   u"\u03C3",
                                   u"\u0434\u043E\u043A",
                                   u"zw",
                                   u"w",
                                   u"l",
                                   u"ys",
                                   u"\u3131",
                                   u"\u3131\u314E",
                                   u"\u1100",
                                   u"\xDC00",
                                   u"\xD801",
                                   u"\xDC28",
                                   u"*",
                                   u"**",
                                   u":rep",
                                   u">a",
                                   u">",
                                   u"rep>b",
                                   u">zz",
                                   u"=rep",
                                   u"~rep",
                                   u"rep&doc",
                                   u"rep+doc",
                                   u"-rep",
                                   u"rep",
                                   u"..",
                                   u".",
                                   u"^",
                                   u"^.",
                                   u" ",
                                   u"^\u4E2D",
                                   u":doc",
                                   u":REP",
                                   u"!:rep",
                                   u"*:rep",
                                   u":rep|x"};

struct Case {
  const char* label;
  std::function<void(Settings&)> settings;
  bool char_table = false;
  bool dictionary = false;
};

std::string Utf16Le(std::u16string_view text) {
  std::string bytes("\xFF\xFE");
  for (char16_t c : text) {
    bytes.push_back(char(c & 0xFF));
    bytes.push_back(char(c >> 8));
  }
  return bytes;
}

// Describes every other name of the directory (those a descript.ion can
// hold), half of them with "rep" in their line; the file is UTF-16 with a
// byte order mark.
std::string DescriptionFile(const std::vector<std::u16string>& names, const std::u16string& described) {
  std::u16string text;
  int k = 0;
  for (const std::u16string& name : names) {
    if (name.size() <= described.size() || name.compare(0, described.size(), described) != 0) continue;
    const std::u16string base = name.substr(described.size());
    bool representable = base.find_first_of(u"/\\\"") == std::u16string::npos;
    for (char16_t c : base) representable = representable && !(c >= 0xD800 && c <= 0xDFFF);
    if (!representable || ++k % 2 != 0) continue;
    text += u"\"" + base + (k % 4 == 0 ? u"\" a Report on Docs\r\n" : u"\" other\r\n");
  }
  return Utf16Le(text);
}

std::vector<Case> Cases() {
  return {
      {"defaults", [](Settings&) {}},
      {"case_sensitive", [](Settings& s) { s.case_sensitive = 1; }},
      {"match_beginning", [](Settings& s) { s.match_beginning = 1; }},
      {"override_search=0", [](Settings& s) { s.override_search = 0; }},
      {"override_search=2", [](Settings& s) { s.override_search = 2; }},
      {"override_search=3", [](Settings& s) { s.override_search = 3; }},
      {"override_search=4", [](Settings& s) { s.override_search = 4; }},
      {"invert_result", [](Settings& s) { s.invert_result = 1; }},
      {"allow_empty_result=0", [](Settings& s) { s.allow_empty_result = 0; }},
      {"pinyin", [](Settings& s) { s.use_pinyin = 1; }},
      {"korean", [](Settings& s) { s.use_korean = 1; }},
      {"pinyin+korean+case_sensitive", [](Settings& s) { s.use_pinyin = s.use_korean = s.case_sensitive = 1; }},
      {"activation characters changed",
       [](Settings& s) {
         // Moved in whole: GCC 12 warns wrongly about assigning a literal.
         s.simple_search_activate_char = std::u16string(u"=");
         s.regex_search_activate_char = std::u16string(u"~");
         s.levenshtein_search_activate_char.clear();
         s.and_separator_char = std::u16string(u"&");
         s.or_separator_char = std::u16string(u"+");
         s.negate_char = std::u16string(u"-");
         s.part_separator_char = std::u16string(u"|");
       }},
      {"character table", [](Settings&) {}, true},
      {"dictionary", [](Settings& s) { s.use_pinyin = 1; }, false, true},
  };
}

// A freshly loaded library under the case's settings and tables.
void Begin(const Case& c, const std::u16string& settings_path, bool general) {
  testing::ResetLibrary();
  // Anew for each run: the preset saves of the one before are gone.
  std::ofstream(std::filesystem::path(settings_path), std::ios::binary) << "[general]\n[presets]\na=rep\nb=x\n";
  SettingsFile().location.settings_path = settings_path;
  SettingsFile().settings_mtime = platform::ModificationTime(settings_path);
  if (c.char_table)
    ActiveCharReplaceTable() = BuildCharReplaceTable([](int n) {
      return n == 1 ? std::u16string(u"_-.|") : n == 2 ? std::u16string(u"\u00E4\u00E0\u00E1|a") : std::u16string();
    });
  if (c.dictionary)
    ActiveDictionary() = ParseDictionary(Utf16Le(u"report\trpt\r\nREADME\tdoc\r\n\u00E9\te\r\nab\t\u4E2D\r\n"));
  c.settings(ActiveSettings());
  SettingsChanged();
  Library().fast_steps_off = general;
}

std::vector<int> Answers(const Case& c, const std::vector<std::u16string>& names, const std::u16string& settings_path,
                         bool general) {
  Begin(c, settings_path, general);
  std::vector<int> answers;
  answers.reserve(std::size(kFilters) * names.size());
  for (const std::u16string& filter : kFilters)
    for (const std::u16string& name : names) answers.push_back(MatchFileUnits(filter.c_str(), name.c_str()));
  return answers;
}

std::string Hex(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    char unit[8];
    std::snprintf(unit, sizeof unit, c < 0x80 && c >= 0x20 ? "%c" : "<%04X>", unsigned(c));
    out += unit;
  }
  return out;
}

// The names, the settings file's path, and the folder that holds both with
// the descript.ion of the names in it.
struct Listing {
  testing::TestScratchDir dir{u"plans"};
  std::u16string settings_path = dir.File(u"siftkit.ini");
  std::u16string described = dir.File(u"");
  std::vector<std::u16string> names = Names(described);
  Listing() {
    std::ofstream(std::filesystem::path(dir.File(u"descript.ion")), std::ios::binary)
        << DescriptionFile(names, described);
  }
};

TEST(PlanDifferential, EveryAnswerEqualsTheGeneralSteps) {
  const Listing listing;
  const std::u16string& settings_path = listing.settings_path;
  const std::vector<std::u16string>& names = listing.names;
  for (const Case& c : Cases()) {
    const std::vector<int> general = Answers(c, names, settings_path, true);
    const std::vector<int> planned = Answers(c, names, settings_path, false);
    ASSERT_EQ(planned.size(), general.size());
    int reported = 0;
    std::size_t matches = 0;
    for (std::size_t i = 0; i < general.size(); ++i) {
      matches += general[i] != 0;
      if (planned[i] == general[i] || ++reported > 5) continue;
      const std::u16string& filter = kFilters[i / names.size()];
      ADD_FAILURE() << c.label << ": filter \"" << Hex(filter) << "\" name \"" << Hex(names[i % names.size()])
                    << "\": planned " << planned[i] << ", general " << general[i];
    }
    // The sequence is no test if it answers one way only.
    EXPECT_GT(matches, general.size() / 20) << c.label;
    EXPECT_LT(matches, general.size() - general.size() / 20) << c.label;
  }
  testing::ResetLibrary();
}

// Filters whose answers depend on nothing but the filter and the name: no
// preset saved or recalled, no Levenshtein digit (which stays in force for
// the filters after it).
bool OrderFree(std::u16string_view filter) { return filter.find_first_of(u">0123456789") == std::u16string_view::npos; }

// The threads of a pass meet here before the next filter.
class SpinBarrier {
 public:
  explicit SpinBarrier(int threads) : threads_(threads) {}
  void ArriveAndWait() {
    const int round = round_.load();
    if (arrived_.fetch_add(1) + 1 == threads_) {
      arrived_.store(0);
      round_.fetch_add(1);
      return;
    }
    while (round_.load() == round) std::this_thread::yield();
  }

 private:
  const int threads_;
  std::atomic<int> arrived_{0};
  std::atomic<int> round_{0};
};

// The same filters through the exports' route from several threads at once,
// with the plans on: first all threads on one filter, its names split among
// them, as a host splits a pass over its cores; then each thread on other
// filters at the same time. Every answer must be the one the general steps
// gave from one thread.
TEST(PlanDifferential, FromSeveralThreadsEveryAnswerEqualsOneThreads) {
  constexpr int kThreads = 4;
  const Listing listing;
  const std::u16string& settings_path = listing.settings_path;
  const std::vector<std::u16string>& names = listing.names;
  std::vector<const std::u16string*> filters;
  for (const std::u16string& filter : kFilters)
    if (OrderFree(filter)) filters.push_back(&filter);
  const std::size_t n_names = names.size(), n_filters = filters.size();

  for (const Case& c : Cases()) {
    Begin(c, settings_path, true);
    std::vector<int> expected;
    for (const std::u16string* filter : filters)
      for (const std::u16string& name : names) expected.push_back(MatchFileUnits(filter->c_str(), name.c_str()));

    Begin(c, settings_path, false);
    SpinBarrier barrier(kThreads);
    std::vector<std::vector<std::size_t>> wrong(kThreads);
    std::atomic<std::size_t> together_calls{0}, together_without_lock{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        std::size_t calls = 0, without_lock = 0;
        // As MatchFileW does, counting the answers given without the lock.
        const auto ask = [&](std::size_t f, std::size_t n) {
          const char16_t* filter = filters[f]->c_str();
          int answer = AnswerWithoutLock(filter, names[n].c_str());
          if (answer == kNotAnswered)
            answer = MatchFileFromAnyThread(filter, names[n].c_str());
          else
            ++without_lock;
          ++calls;
          if (answer != expected[f * n_names + n]) wrong[std::size_t(t)].push_back(f * n_names + n);
        };
        for (std::size_t f = 0; f < n_filters; ++f) {
          for (std::size_t n = std::size_t(t); n < n_names; n += kThreads) ask(f, n);
          barrier.ArriveAndWait();
        }
        together_calls += calls;
        together_without_lock += without_lock;
        for (std::size_t k = 0; k < n_filters; ++k) {
          const std::size_t f = (k + std::size_t(t) * n_filters / kThreads) % n_filters;
          for (std::size_t n = std::size_t(t); n < n_names; n += kThreads) ask(f, n);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();

    int reported = 0;
    for (const std::vector<std::size_t>& of_thread : wrong)
      for (const std::size_t i : of_thread)
        if (++reported <= 5)
          ADD_FAILURE() << c.label << ": filter \"" << Hex(*filters[i / n_names]) << "\" name \""
                        << Hex(names[i % n_names]) << "\": from several threads " << (1 - expected[i])
                        << ", from one " << expected[i];
    // Under the defaults most of these filters are simple searches, so a
    // good share of their calls, shared by all threads, needs no lock (not
    // most: most names hold units outside ASCII, whose "no" the fast steps
    // leave to the general evaluation), or the route was not tried at all.
    if (std::string_view(c.label) == "defaults") {
      EXPECT_GT(together_without_lock.load(), together_calls.load() / 10);
    }
  }
  testing::ResetLibrary();
}

}  // namespace
}  // namespace siftkit
