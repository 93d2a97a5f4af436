// Runs the conformance case tables against a built siftkit library through
// its exports, the way a host does. Each scenario gets a fresh directory with
// a fresh copy of the library and the files it lays beside it.
//
// Case file syntax, one command a line ('#' starts a comment line):
//   scenario NAME              starts a scenario
//   only posix|windows         runs the scenario on that kind of system only
//   file REL                   writes the lines up to "end" (LF line ends)
//   file16 REL                 writes the lines up to "end" as UTF-16 LE with a
//                              byte order mark and CR LF line ends
//   ini REL                    writes the lines up to "end" in the encoding the
//                              system's settings functions read beyond ASCII:
//                              UTF-8 on POSIX, UTF-16 LE with a byte order
//                              mark (as file16) on Windows
//   bytes REL HEX              writes raw bytes
//   remove REL                 deletes a file
//   size REL N                 cuts or extends the file to N bytes (zeros,
//                              sparse where the system allows)
//   beside NAME                copies the file NAME that lies beside the built
//                              library (e.g. the generated siftkit.tbl)
//   mkdir REL                  creates a directory
//   touch REL                  gives a file a new modification time, content
//                              unchanged
//   keeptime REL               remembers the file's modification time
//   restoretime REL            gives the file the time remembered, so the
//                              library cannot tell that it was rewritten
//   nudgetime REL              gives the file the time remembered plus a
//                              microsecond or less: a rewrite within the
//                              same second
//   program REL                copies the companion probe there: started, it
//                              writes its arguments to companion.txt beside
//                              itself
//   library REL                the next load copies the library into the
//                              directory REL ("." at the start)
//   env NAME VALUE             sets a variable (VALUE may be empty)
//   unenv NAME                 removes a variable
//   reload                     unloads the library; the next call loads it anew
//   options N                  MatchGetSetOptions(0) answers N
//   match FILTER<TAB>PATH -> N MatchFileW(FILTER, PATH) answers N; on POSIX
//                              every backslash of PATH is given as a slash,
//                              so that one case serves both systems
//   repeat N match ...         the match line N times, as a listing of N
//                              entries asks it
//   paths as written           from here on PATH reaches the library exactly
//                              as written, backslashes too
//   expect REL contains TEXT   the file holds TEXT (CR LF read as LF)
//   expect REL lacks TEXT      the file does not hold TEXT (CR LF read as LF)
//   expect REL missing         there is no such file
//   expect REL appears         the file exists within 30 seconds (for files
//                              another process writes)
//   expect REL bytes HEX       the file holds exactly these bytes
//   expect REL begins TEXT     the file's first bytes are TEXT
//   expect REL containsbytes HEX  the file holds these bytes somewhere
//   expect REL size N          the file is N bytes long
// (In an expectation's REL, \u{20} stands for a blank.)
//   expect REL equals          the file holds exactly the lines up to "end"
//                              (CR LF read as LF)
// In FILTER, PATH, TEXT and VALUE: ${DIR} is the scenario directory, ${SEP}
// the system's path separator, ${PART} the filter-part separator a new
// settings file gets (';' on POSIX, '/' on Windows), ${BIN} the directory of the library under test
// (where the fixture plug-ins are), ${DLL} the extension of a library,
// \u{XXXX} one UTF-16 code unit (\u{9} for a TAB inside a filter; a plain
// backslash is always just a backslash), \rep{N}{TEXT} the TEXT (without
// braces) N times; in file lines too.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/export_abi.h"
#include "platform/platform.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;
namespace platform = siftkit::platform;
namespace testing = siftkit::testing;

namespace {

struct Line {
  std::string file;
  int number = 0;
  std::string text;
};

struct Scenario {
  std::string name;
  std::vector<Line> lines;
};

std::vector<Scenario> ReadCases(const std::string& path) {
  std::vector<Scenario> scenarios;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.rfind("scenario ", 0) == 0) {
      scenarios.push_back({text.substr(9), {}});
      continue;
    }
    if (scenarios.empty()) {
      if (text.empty() || text[0] == '#') continue;
      std::fprintf(stderr, "%s:%d: command before the first scenario\n", path.c_str(), number);
      std::exit(2);
    }
    scenarios.back().lines.push_back({path, number, text});
  }
  return scenarios;
}

class Run {
 public:
  Run(const fs::path& library, const Scenario& scenario, const fs::path& dir)
      : library_(library), scenario_(scenario), dir_(dir) {}

  // Returns the number of failed checks.
  int Execute() {
    const std::vector<Line>& lines = scenario_.lines;
    for (at_ = 0; at_ < lines.size(); ++at_) {
      const Line& line = lines[at_];
      const std::string& t = line.text;
      if (t.empty() || t[0] == '#') continue;
      if (Dispatch(line, t, 1) == Next::stop) break;
    }
    return failures_;
  }

  ~Run() {
    Unload();
    for (const std::string& name : set_env_) platform::SetEnvironment(platform::Utf8ToUtf16(name), u"", true);
  }

  bool skipped() const { return skipped_; }

 private:
  enum class Next { go_on, stop };
  using Args = std::vector<std::string>;
  // A command of the case files: its word, how many arguments it takes (at
  // least, at most; the last runs to the end of the line, blanks and all)
  // and what it does.
  struct Command {
    std::string_view name;
    int least;
    int most;
    Next (Run::*run)(const Line& line, const Args& args);
  };
  static const Command kCommands[];

  static const Command* FindCommand(std::string_view word);

  // At most `most` words of rest, cut at blanks; the last is all that is left.
  static Args Words(const std::string& rest, int most) {
    Args words;
    if (rest.empty() || most == 0) return words;
    std::size_t start = 0, blank = 0;
    while (int(words.size()) + 1 < most && (blank = rest.find(' ', start)) != std::string::npos) {
      words.push_back(rest.substr(start, blank - start));
      start = blank + 1;
    }
    words.push_back(rest.substr(start));
    return words;
  }

  // Runs the command of text times times.
  Next Dispatch(const Line& line, const std::string& t, int times) {
    const std::string word = t.substr(0, t.find(' '));
    const std::string rest = t.size() > word.size() ? t.substr(word.size() + 1) : std::string();
    const Command* command = FindCommand(word);
    if (command == nullptr) {
      Fail(line, "unknown command " + word);
      return Next::go_on;
    }
    const Args args = Words(rest, command->most);
    if (int(args.size()) < command->least) {
      Fail(line, "too few arguments for " + word);
      return Next::go_on;
    }
    for (int i = 0; i < times; ++i)
      if ((this->*command->run)(line, args) == Next::stop) return Next::stop;
    return Next::go_on;
  }

  Next Repeat(const Line& line, const Args& a) {
    const int times = std::atoi(a[0].c_str());
    if (times <= 0 || a[1].rfind("match ", 0) != 0) {
      Fail(line, "malformed repeat line");
      return Next::go_on;
    }
    return Dispatch(line, a[1], times);
  }

  // The lines after the command up to "end"; the run goes on after "end".
  std::vector<std::string> Block() {
    std::vector<std::string> block;
    const std::vector<Line>& lines = scenario_.lines;
    for (++at_; at_ < lines.size() && lines[at_].text != "end"; ++at_) block.push_back(lines[at_].text);
    return block;
  }

  Next Only(const Line&, const Args& a) {
    if (a[0] != SystemKind()) {
      skipped_ = true;
      return Next::stop;
    }
    return Next::go_on;
  }

  Next File(const Line&, const Args& a) {
    std::string content;
    for (const std::string& text : Block()) content += Expand(text) + "\n";
    Write(a[0], content);
    return Next::go_on;
  }

  Next File16(const Line&, const Args& a) {
    std::u16string content = u"\uFEFF";
    for (const std::string& text : Block()) content += Decode(text) + u"\r\n";
    std::string bytes;
    for (char16_t c : content) {
      bytes.push_back(char(c & 0xFF));
      bytes.push_back(char(c >> 8));
    }
    Write(a[0], bytes);
    return Next::go_on;
  }

  Next Ini(const Line& line, const Args& a) { return testing::kIsWindows ? File16(line, a) : File(line, a); }

  Next Bytes(const Line&, const Args& a) {
    Write(a[0], Hex(a.size() > 1 ? a[1] : ""));
    return Next::go_on;
  }

  Next Beside(const Line& line, const Args& a) {
    std::error_code ec;
    fs::copy_file(library_.parent_path() / Rel(a[0]), dir_ / Rel(a[0]), fs::copy_options::overwrite_existing, ec);
    if (ec) Fail(line, "cannot copy " + a[0] + " from beside the library");
    return Next::go_on;
  }

  Next Remove(const Line&, const Args& a) {
    std::error_code ec;
    fs::remove(dir_ / Rel(a[0]), ec);
    return Next::go_on;
  }

  Next Size(const Line& line, const Args& a) {
    std::error_code ec;
    fs::resize_file(dir_ / Rel(a[0]), std::stoull(a[1]), ec);
    if (ec) Fail(line, "cannot resize: " + ec.message());
    return Next::go_on;
  }

  Next Mkdir(const Line&, const Args& a) {
    fs::create_directories(dir_ / Rel(a[0]));
    return Next::go_on;
  }

  Next Touch(const Line&, const Args& a) {
    Stamp(dir_ / Rel(a[0]));
    return Next::go_on;
  }

  Next KeepTime(const Line&, const Args& a) {
    kept_time_ = platform::ModificationTime((dir_ / Rel(a[0])).u16string());
    return Next::go_on;
  }

  Next RestoreTime(const Line&, const Args& a) {
    platform::SetModificationTime((dir_ / Rel(a[0])).u16string(), kept_time_);
    return Next::go_on;
  }

  Next NudgeTime(const Line& line, const Args& a) {
    // 1000 of the system's units: a microsecond of nanoseconds, or 100 of
    // Windows' 100-nanosecond intervals.
    if (!platform::SetModificationTime((dir_ / Rel(a[0])).u16string(), kept_time_ + 1000))
      Fail(line, "cannot set the modification time");
    return Next::go_on;
  }

  Next Program(const Line& line, const Args& a) {
    std::error_code ec;
    fs::copy_file(ProbePath(), dir_ / Rel(a[0]), fs::copy_options::overwrite_existing, ec);
    if (ec) Fail(line, "cannot copy the probe: " + ec.message());
    return Next::go_on;
  }

  Next Library(const Line&, const Args& a) {
    library_dir_ = Rel(a[0]);
    fs::create_directories(dir_ / library_dir_);
    return Next::go_on;
  }

  Next Env(const Line&, const Args& a) {
    platform::SetEnvironment(platform::Utf8ToUtf16(a[0]), Decode(a.size() > 1 ? a[1] : ""));
    set_env_.push_back(a[0]);
    return Next::go_on;
  }

  Next Unenv(const Line&, const Args& a) {
    platform::SetEnvironment(platform::Utf8ToUtf16(a[0]), u"", true);
    return Next::go_on;
  }

  Next Paths(const Line& line, const Args& a) {
    if (a[0] == "as written")
      paths_as_written_ = true;
    else
      Fail(line, "unknown command paths");
    return Next::go_on;
  }

  Next Reload(const Line&, const Args&) {
    Unload();
    return Next::go_on;
  }

  Next Options(const Line& line, const Args& a) {
    if (!Load(line)) return Next::stop;
    Check(line, options_(0) == std::stoi(a[0]), "MatchGetSetOptions answered " + std::to_string(options_(0)));
    return Next::go_on;
  }

  Next Match(const Line& line, const Args& a) {
    if (!Load(line)) return Next::stop;
    const std::string& rest = a[0];
    const std::size_t tab = rest.find('\t');
    const std::size_t arrow = rest.rfind(" -> ");
    if (tab == std::string::npos || arrow == std::string::npos || arrow < tab) {
      Fail(line, "malformed match line");
      return Next::go_on;
    }
    const std::u16string filter = Decode(rest.substr(0, tab));
    std::u16string path = Decode(rest.substr(tab + 1, arrow - tab - 1));
    if (!testing::kIsWindows && !paths_as_written_) std::replace(path.begin(), path.end(), u'\\', u'/');
    const int expected = std::stoi(rest.substr(arrow + 4));
    const int got = match_(reinterpret_cast<const siftkit_char*>(filter.c_str()),
                           reinterpret_cast<const siftkit_char*>(path.c_str()));
    Check(line, got == expected, "answered " + std::to_string(got));
    return Next::go_on;
  }

  Next Expect(const Line& line, const Args& a) {
    const std::string rel = platform::Utf16ToUtf8(Decode(a[0]));
    const std::string& kind = a[1];
    const std::string raw = a.size() > 2 ? a[2] : "";
    const std::string arg = a.size() > 2 ? platform::Utf16ToUtf8(Decode(Expand(raw))) : std::string();
    std::string held;
    const bool exists = ReadFile(rel, held);
    std::string normalised;
    for (std::size_t k = 0; k < held.size(); ++k)
      if (!(held[k] == '\r' && k + 1 < held.size() && held[k + 1] == '\n')) normalised += held[k];
    if (kind == "missing") {
      Check(line, !exists, "the file exists");
    } else if (kind == "appears") {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      bool there = exists && !held.empty();
      while (!there && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::error_code ec;
        there = fs::exists(dir_ / Rel(rel)) && fs::file_size(dir_ / Rel(rel), ec) > 0;
      }
      Check(line, there, "did not appear");
    } else if (kind == "begins") {
      Check(line, exists && held.rfind(arg, 0) == 0, exists ? "holds:\n" + held : "no file");
    } else if (kind == "bytes") {
      Check(line, exists && held == Hex(raw), exists ? "holds " + ToHex(held) : "no file");
    } else if (kind == "containsbytes") {
      Check(line, exists && held.find(Hex(raw)) != std::string::npos, exists ? "holds " + ToHex(held) : "no file");
    } else if (kind == "size") {
      Check(line, exists && held.size() == std::stoull(arg),
            exists ? "holds " + std::to_string(held.size()) + " bytes" : "no file");
    } else if (kind == "contains") {
      Check(line, exists && normalised.find(arg) != std::string::npos, exists ? "not found in:\n" + held : "no file");
    } else if (kind == "lacks") {
      Check(line, exists && normalised.find(arg) == std::string::npos, exists ? "found in:\n" + held : "no file");
    } else if (kind == "equals") {
      std::string content;
      for (const std::string& text : Block()) content += platform::Utf16ToUtf8(Decode(Expand(text))) + "\n";
      Check(line, exists && normalised == content,
            exists ? "holds:\n" + normalised + "\nexpected:\n" + content : "no file");
    } else {
      Fail(line, "unknown expectation " + kind);
    }
    return Next::go_on;
  }

  static std::string SystemKind() { return testing::kIsWindows ? "windows" : "posix"; }

  fs::path Rel(const std::string& rel) const { return fs::u8path(rel); }

  std::string Expand(const std::string& text) const {
    std::string out = text;
    Replace(out, "${DIR}", platform::Utf16ToUtf8(dir_.u16string()));
    Replace(out, "${SEP}", testing::kIsWindows ? "\\" : "/");
    Replace(out, "${PART}", std::string(1, char(testing::kPartSeparator)));
    Replace(out, "${BIN}", platform::Utf16ToUtf8(platform::AbsolutePath(library_.parent_path().u16string())));
    Replace(out, "${DLL}", testing::kIsWindows ? ".dll" : ".so");
    for (std::size_t at = out.find("\\rep{"); at != std::string::npos; at = out.find("\\rep{", at)) {
      const std::size_t count_end = out.find("}{", at), text_end = out.find('}', count_end + 2);
      if (count_end == std::string::npos || text_end == std::string::npos) break;
      std::string repeated;
      const std::string piece = out.substr(count_end + 2, text_end - count_end - 2);
      for (unsigned long n = std::stoul(out.substr(at + 5, count_end - at - 5)); n > 0; --n) repeated += piece;
      out.replace(at, text_end + 1 - at, repeated);
      at += repeated.size();
    }
    return out;
  }

  static void Replace(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
  }

  // UTF-8 text with the escape \u{XXXX} into UTF-16.
  std::u16string Decode(const std::string& raw) const {
    const std::string text = Expand(raw);
    std::u16string out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\\' || i + 1 >= text.size()) continue;
      if (text[i + 1] == 'u' && i + 2 < text.size() && text[i + 2] == '{') {
        const std::size_t close = text.find('}', i);
        if (close == std::string::npos) continue;
        out += platform::Utf8ToUtf16(text.substr(start, i - start));
        out.push_back(char16_t(std::stoul(text.substr(i + 3, close - i - 3), nullptr, 16)));
        start = close + 1;
        i = close;
      }
    }
    out += platform::Utf8ToUtf16(text.substr(start));
    return out;
  }

  static std::string Hex(const std::string& hex) {
    std::string out;
    std::string digits;
    for (char c : hex)
      if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
      out.push_back(char(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
  }

  static std::string ToHex(const std::string& bytes) {
    std::string out;
    char two[4];
    for (unsigned char c : bytes) {
      std::snprintf(two, sizeof two, "%02X", c);
      out += two;
    }
    return out;
  }

  void Write(const std::string& rel, const std::string& content) {
    const fs::path p = dir_ / Rel(rel);
    fs::create_directories(p.parent_path());
    {
      std::ofstream out(p, std::ios::binary | std::ios::trunc);
      out << content;
    }
    Stamp(p);
  }

  // Every write gets a modification time of its own, so a rewrite within the
  // same second still counts as a change.
  void Stamp(const fs::path& p) {
    static const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
    std::error_code ec;
    fs::last_write_time(p, base + std::chrono::seconds(10 * ++writes_), ec);
  }

  // The probe program is built beside the runner.
  static fs::path ProbePath() {
    return fs::path(platform::ModulePath()).parent_path() /
           (testing::kIsWindows ? "companion_probe.exe" : "companion_probe");
  }

  bool ReadFile(const std::string& rel, std::string& content) const {
    std::ifstream in(dir_ / Rel(rel), std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    content = ss.str();
    return true;
  }

  bool Load(const Line& line) {
    if (handle_ != nullptr) return true;
    // A copy of its own in the scenario directory, where the files it reads
    // lie beside it; unloaded at "reload" and at the end, so each load is a
    // new instance with its own state.
    const fs::path copy = dir_ / library_dir_ / library_.filename();
    std::error_code ec;
    fs::copy_file(library_, copy, fs::copy_options::overwrite_existing, ec);
    handle_ = platform::OpenLibrary(copy.u16string());
    if (handle_ == nullptr) {
      Fail(line, "cannot load " + copy.string());
      return false;
    }
    match_ = reinterpret_cast<MatchFileWFn>(platform::FindSymbol(handle_, "MatchFileW"));
    options_ = reinterpret_cast<MatchGetSetOptionsFn>(platform::FindSymbol(handle_, "MatchGetSetOptions"));
    if (match_ == nullptr || options_ == nullptr) {
      Fail(line, "exports missing");
      return false;
    }
    return true;
  }

  void Unload() {
    if (handle_ != nullptr) platform::CloseLibrary(handle_);
    handle_ = nullptr;
  }

  void Check(const Line& line, bool ok, const std::string& detail) {
    if (!ok) Fail(line, detail);
  }

  void Fail(const Line& line, const std::string& detail) {
    ++failures_;
    std::fprintf(stderr, "%s:%d: [%s] FAILED: %s\n    %s\n", line.file.c_str(), line.number, scenario_.name.c_str(),
                 line.text.c_str(), detail.c_str());
  }

  fs::path library_;
  const Scenario& scenario_;
  fs::path dir_;
  fs::path library_dir_ = ".";
  std::int64_t kept_time_ = 0;
  platform::LibraryHandle handle_ = nullptr;
  MatchFileWFn match_ = nullptr;
  MatchGetSetOptionsFn options_ = nullptr;
  std::vector<std::string> set_env_;
  int failures_ = 0;
  int writes_ = 0;
  bool skipped_ = false;
  bool paths_as_written_ = false;
  std::size_t at_ = 0;  // the line being run
};

const Run::Command Run::kCommands[] = {
    {"only", 1, 1, &Run::Only},           {"file", 1, 1, &Run::File},
    {"file16", 1, 1, &Run::File16},       {"ini", 1, 1, &Run::Ini},
    {"bytes", 1, 2, &Run::Bytes},         {"remove", 1, 1, &Run::Remove},
    {"size", 2, 2, &Run::Size},           {"beside", 1, 1, &Run::Beside},
    {"mkdir", 1, 1, &Run::Mkdir},         {"touch", 1, 1, &Run::Touch},
    {"keeptime", 1, 1, &Run::KeepTime},   {"restoretime", 1, 1, &Run::RestoreTime},
    {"nudgetime", 1, 1, &Run::NudgeTime}, {"program", 1, 1, &Run::Program},
    {"library", 1, 1, &Run::Library},     {"env", 1, 2, &Run::Env},
    {"unenv", 1, 1, &Run::Unenv},         {"paths", 1, 1, &Run::Paths},  // "paths as written"
    {"reload", 0, 0, &Run::Reload},       {"options", 1, 1, &Run::Options},
    {"match", 1, 1, &Run::Match},         {"repeat", 2, 2, &Run::Repeat},
    {"expect", 2, 3, &Run::Expect},
};

const Run::Command* Run::FindCommand(std::string_view word) {
  for (const Command& c : kCommands)
    if (c.name == word) return &c;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseBinaryStandardStreams();
  const std::vector<std::u16string> args = platform::CommandLineArguments(argc, argv);
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: conformance LIBRARY CASES...\n");
    return 2;
  }
  const fs::path library = fs::path(args[0]);
  testing::ScratchDir scratch("conformance");
  const fs::path& root = scratch.path();
  int passed = 0, failed = 0, skipped = 0, index = 0;
  for (std::size_t a = 1; a < args.size(); ++a) {
    for (const Scenario& scenario : ReadCases(platform::Utf16ToUtf8(args[a]))) {
      const fs::path dir = root / std::to_string(++index);
      fs::create_directories(dir);
      // Nothing from the caller's environment may steer a scenario.
      platform::SetEnvironment(u"PANELDESK_INI", u"", true);
      int failures = 0;
      bool skip = false;
      {
        Run run(library, scenario, dir);
        failures = run.Execute();
        skip = run.skipped();
      }
      if (skip)
        ++skipped;
      else if (failures == 0)
        ++passed;
      else
        ++failed;
      if (failures == 0) {
        std::error_code ec;
        fs::remove_all(dir, ec);
      }
    }
  }
  // The directories of the failed scenarios stay for a look.
  if (failed != 0) scratch.Keep();
  std::printf("conformance: %d passed, %d failed, %d skipped\n", passed, failed, skipped);
  return failed == 0 ? 0 : 1;
}
