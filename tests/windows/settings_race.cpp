// The settings file beside other processes on Windows, through the built
// library as two file-manager windows use it: two processes saving presets, a
// program appending lines without a lock (as "echo x >> siftkit.ini" does), an
// editor saving in place while loads run, savers killed in mid-write. Every
// second program is a real process, this program started again in a role.
//
// Usage: settings_race LIBRARY [ROUNDS]   (SIFTKIT_RACE_ROUNDS also sets ROUNDS)
// Prints one line of figures per case; the exit status is 0 when nothing was
// lost and no file was torn.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/export_abi.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSaves = 200;
constexpr int kNames = 16;

std::string Slurp(const fs::path& p) {
  std::ostringstream s;
  s << std::ifstream(p, std::ios::binary).rdbuf();
  return s.str();
}

void Lay(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary | std::ios::trunc) << text; }

// The library copied into dir, loaded from there: its siftkit.ini is dir's.
MatchFileWFn LoadCopy(const fs::path& dir, const fs::path& library) {
  HMODULE module = ::LoadLibraryW((dir / library.filename()).wstring().c_str());
  if (module == nullptr) return nullptr;
  return reinterpret_cast<MatchFileWFn>(reinterpret_cast<void*>(::GetProcAddress(module, "MatchFileW")));
}

int Match(MatchFileWFn match, const std::wstring& filter) { return match(filter.c_str(), L"C:\\entries\\file.txt"); }

// Keys match without regard to case: the two savers' names differ otherwise.
wchar_t PresetName(int who, int n) { return (who == 0 ? L"abcdefghijklmnop" : L"0123456789!#$%&(")[n % kNames]; }
std::string SavedText(int who, int n) {
  std::string text = "s";
  text += std::to_string(who);
  text += '_';
  text += std::to_string(n);
  return text;
}

// ---- the roles of the second processes --------------------------------------

// Saves kSaves presets through the library, then keeps its window open: one
// more call with a filter of its own once the stop file appears.
int Saver(const fs::path& dir, const fs::path& library, int who) {
  const MatchFileWFn match = LoadCopy(dir, library);
  if (match == nullptr) return 2;
  for (int n = 0; n < kSaves; ++n) {
    const std::string text = SavedText(who, n);
    Match(match, std::wstring(text.begin(), text.end()) + L">" + PresetName(who, n));
  }
  return 0;
}

// A line at a time at the end of the file, opened and closed each time, as a
// command shell's ">>" does: no lock, no share of deletion.
int Appender(const fs::path& file, int lines) {
  for (int n = 0; n < lines; ++n) {
    const std::string line = "; appended " + std::to_string(n) + "\r\n";
    for (int tries = 0;; ++tries) {
      HANDLE h = ::CreateFileW(file.wstring().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        DWORD wrote = 0;
        const bool ok = ::WriteFile(h, line.data(), DWORD(line.size()), &wrote, nullptr) && wrote == line.size();
        ::CloseHandle(h);
        if (!ok) return 1;
        break;
      }
      // The shell would report the file busy; the user types the line again.
      if (tries > 2000) return 1;
      ::Sleep(1);
    }
    ::Sleep(n % 3);
  }
  return 0;
}

// Calls the library with a new filter text each time, so each call checks
// the file and loads it when it changed, until the stop file appears.
int Loader(const fs::path& dir, const fs::path& library) {
  const MatchFileWFn match = LoadCopy(dir, library);
  if (match == nullptr) return 2;
  for (int n = 0; !fs::exists(dir / "stop"); ++n) Match(match, n % 2 ? L"a" : L"b");
  Match(match, L"c");
  return 0;
}

// Saves presets until killed.
int EndlessSaver(const fs::path& dir, const fs::path& library) {
  const MatchFileWFn match = LoadCopy(dir, library);
  if (match == nullptr) return 2;
  for (int n = 0;; ++n) Match(match, L"x" + std::to_wstring(n) + L">c");
}

// ---- the cases --------------------------------------------------------------

struct Child {
  PROCESS_INFORMATION info{};
  bool started = false;
};

Child Start(const std::wstring& arguments) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  Child c;
  c.started = ::CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &c.info);
  return c;
}

DWORD Wait(Child& c) {
  if (!c.started) return 99;
  ::WaitForSingleObject(c.info.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(c.info.hProcess, &status);
  ::CloseHandle(c.info.hProcess);
  ::CloseHandle(c.info.hThread);
  return status;
}

std::wstring Quoted(const fs::path& p) { return L"\"" + p.wstring() + L"\""; }

// The lines of a settings file, line ends dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Torn: a section twice, a line that is neither blank, comment, section nor
// key, or a key without a name (what a write into a half-read text leaves).
bool Torn(const std::string& text) {
  std::set<std::string> sections;
  for (const std::string& line : Lines(text)) {
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']' || !sections.insert(line).second) return true;
    } else if (line.find('=') == std::string::npos || line[0] == '=') {
      return true;
    }
  }
  return false;
}

std::string ValueOf(const std::string& text, const std::string& key) {
  for (const std::string& line : Lines(text))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

int Temporaries(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "siftkit.ini" && name.find("siftkit.ini") != std::string::npos) ++n;
  }
  return n;
}

struct Figures {
  int failures = 0;
};

// A directory of its own with a copy of the library, whose siftkit.ini the
// case works on.
struct Scene {
  Scene(const char* label, const fs::path& library) : dir(label) {
    fs::copy_file(library, dir.path() / library.filename());
  }
  // Counts a failed case and keeps its files for a look.
  void Failed(Figures& f) {
    ++f.failures;
    dir.Keep();
    std::printf("  kept %s\n", dir.path().string().c_str());
  }
  siftkit::testing::ScratchDir dir;
  fs::path file = dir.path() / "siftkit.ini";
};

// Comment lines up to 64 KiB, so that a write takes a while.
std::string Filler(const std::string& line) {
  std::string filler;
  for (int i = 0; filler.size() < (64u << 10); ++i) filler += line + std::to_string(i) + "\r\n";
  return filler;
}

// Two savers and an appender at once: every preset must hold the last text
// its saver gave it, every appended line must be there, the file whole.
void TwoSaversAndAnAppender(const fs::path& library, int round, Figures& f) {
  Scene scene("race-savers", library);
  const fs::path& dir = scene.dir.path();
  const fs::path& file = scene.file;
  Lay(file, "; user's notes\r\n[presets]\r\n");
  std::vector<Child> children;
  for (int who = 0; who < 2; ++who)
    children.push_back(Start(L"save " + Quoted(dir) + L" " + Quoted(library) + L" " + std::to_wstring(who)));
  children.push_back(Start(L"append " + Quoted(file) + L" " + std::to_wstring(kSaves)));
  int failed_children = 0;
  for (Child& c : children) failed_children += Wait(c) != 0;
  const std::string text = Slurp(file);
  int stale = 0, lost_lines = 0;
  for (int who = 0; who < 2; ++who)
    for (int k = 0; k < kNames; ++k) {
      const int last = (kSaves - 1 - k) / kNames * kNames + k;
      if (ValueOf(text, std::string(1, char(PresetName(who, k)))) != SavedText(who, last)) ++stale;
    }
  for (int n = 0; n < kSaves; ++n)
    if (text.find("; appended " + std::to_string(n) + "\r\n") == std::string::npos) ++lost_lines;
  const bool torn = Torn(text) || text.rfind("; user's notes\r\n", 0) != 0;
  std::printf("savers round %d: stale presets %d of %d, appended lines lost %d of %d, torn %s, children failed %d\n",
              round, stale, 2 * kNames, lost_lines, kSaves, torn ? "yes" : "no", failed_children);
  if (stale != 0 || lost_lines != 0 || torn || failed_children != 0) scene.Failed(f);
}

// An editor saving in place (truncate, then write in pieces) while another
// process loads at each change: none of its saves may be replaced by a load's
// write-back into a part of it.
void AnEditorSavingWhileLoadsRun(const fs::path& library, int saves, Figures& f) {
  Scene scene("race-editor", library);
  const fs::path& dir = scene.dir.path();
  const fs::path& file = scene.file;
  const std::string filler = Filler("; filler line ");
  // Every key but override_search, so each load has a write-back to make.
  const auto content = [&](int k) {
    return "; save " + std::to_string(k) + "\r\n" + filler +
           "[general]\r\nnegate_char=!\r\ncase_sensitive=0\r\n[mine]\r\nmarker=" + std::to_string(k) + "\r\n";
  };
  Lay(file, content(0));
  Child loader = Start(L"load " + Quoted(dir) + L" " + Quoted(library));
  std::mt19937 random(7);
  int whole_lost = 0, save_lost = 0, torn = 0, busy = 0;
  for (int k = 1; k <= saves; ++k) {
    const std::string text = content(k);
    // The file may be open elsewhere for a moment (a load reading it); an
    // editor says so and the user saves again.
    HANDLE h = INVALID_HANDLE_VALUE;
    for (const DWORD since = ::GetTickCount(); h == INVALID_HANDLE_VALUE && ::GetTickCount() - since < 10000;) {
      h = ::CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) ::Sleep(1);
    }
    if (h == INVALID_HANDLE_VALUE) {
      ++busy;
      continue;
    }
    for (std::size_t at = 0; at < text.size(); at += 16384) {
      DWORD wrote = 0;
      ::WriteFile(h, text.data() + at, DWORD(std::min<std::size_t>(16384, text.size() - at)), &wrote, nullptr);
      ::Sleep(0);
    }
    ::CloseHandle(h);
    ::Sleep(random() % 3);
    // A save counts as lost only when it never shows up at the name.
    const std::string marker = "marker=" + std::to_string(k) + "\r\n";
    std::string held;
    for (const DWORD since = ::GetTickCount(); ::GetTickCount() - since < 2000;) {
      held = Slurp(file);
      if (held.find(marker) != std::string::npos) break;
      ::Sleep(1);
    }
    if (held.find("[mine]\r\n") == std::string::npos)
      ++whole_lost;
    else if (held.find(marker) == std::string::npos)
      ++save_lost;
    if (Torn(held)) ++torn;
  }
  Lay(dir / "stop", "");
  const DWORD loader_status = Wait(loader);
  const std::string last = Slurp(file);
  const bool last_ok = last.rfind("; save " + std::to_string(saves) + "\r\n", 0) == 0 &&
                       last.find("marker=" + std::to_string(saves) + "\r\n") != std::string::npos &&
                       last.find("override_search=1\r\n") != std::string::npos && !Torn(last);
  std::printf(
      "editor: of %d in-place saves, whole file lost %d, save lost %d, torn %d, file busy for 10 s %d; last "
      "save kept with the write-back: %s\n",
      saves, whole_lost, save_lost, torn, busy, last_ok ? "yes" : "no");
  if (whole_lost != 0 || save_lost != 0 || torn != 0 || busy != 0 || !last_ok || loader_status != 0) scene.Failed(f);
}

// A saver killed at any moment leaves the old file or the new one.
void ASaverKilledMidWrite(const fs::path& library, int kills, Figures& f) {
  Scene scene("race-kill", library);
  const fs::path& dir = scene.dir.path();
  const fs::path& file = scene.file;
  const std::string filler = Filler("; line ");
  Lay(file, filler + "[mine]\r\nx=1\r\n");
  std::mt19937 random(11);
  int broken = 0;
  for (int r = 0; r < kills; ++r) {
    Child saver = Start(L"endless " + Quoted(dir) + L" " + Quoted(library));
    // Past the start of the process and the first load, into the saves.
    ::Sleep(150 + random() % 150);
    ::TerminateProcess(saver.info.hProcess, 9);
    Wait(saver);
    const std::string text = Slurp(file);
    if (text.rfind(filler, 0) != 0 || text.find("[mine]\r\nx=1\r\n") == std::string::npos || Torn(text)) ++broken;
  }
  const int left = Temporaries(dir);
  // The next load removes what a killed saver left.
  const MatchFileWFn match = LoadCopy(dir, library);
  if (match != nullptr) Match(match, L"y");
  const int after_load = Temporaries(dir);
  std::printf("kills: %d kills, %d broken files, %d temporary files left, %d after the next load\n", kills, broken,
              left, after_load);
  if (broken != 0 || match == nullptr || after_load != 0) scene.Failed(f);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring role = argv[1];
  if (role == L"save" && argc == 5) return Saver(argv[2], argv[3], std::stoi(argv[4]));
  if (role == L"append" && argc == 4) return Appender(argv[2], std::stoi(argv[3]));
  if (role == L"load" && argc == 4) return Loader(argv[2], argv[3]);
  if (role == L"endless" && argc == 4) return EndlessSaver(argv[2], argv[3]);

  const fs::path library = fs::absolute(argv[1]);
  int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
  if (const char* v = std::getenv("SIFTKIT_RACE_ROUNDS"); v != nullptr && std::atoi(v) > 0) rounds = std::atoi(v);
  Figures f;
  for (int r = 1; r <= rounds; ++r) TwoSaversAndAnAppender(library, r, f);
  AnEditorSavingWhileLoadsRun(library, 20 * rounds, f);
  ASaverKilledMidWrite(library, 10 * rounds, f);
  std::printf("%s: %d of %d cases failed\n", library.filename().string().c_str(), f.failures, rounds + 2);
  std::fflush(stdout);
  return f.failures == 0 ? 0 : 1;
}
