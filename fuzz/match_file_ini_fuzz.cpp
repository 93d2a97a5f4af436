// MatchFileW with an arbitrary filter and path under an arbitrary siftkit.ini:
// every mode reachable through the activation characters the file sets.
//
// Input: a flags byte (bit 0: allow_empty_result, which only the first load
// reads; bit 1: lay the text down alone, see below), the ini text up to the
// byte 0x01, then the filter and the path as
// UTF-16 code units, cut at "\n\n". Both reach MatchFileW zero-terminated, as
// a host hands them over.
//
// The settings location is fixed at the first load, so one scratch directory
// serves every run. When the ini text changes, or the library wrote the file
// (write-back of missing keys, a saved preset), the file is laid down anew
// with a modification time of its own and the library's memory is put back
// to the initial values; the filter then counts as new, and the reload it
// causes reads the file. So an input's answer does not depend on the ones run
// before it.
//
// Every key the file lacks is written back, one atomic replace each, which
// would make nearly every run a score of file replacements. So unless bit 1
// asks for the text alone, every key follows it with a value of its own, in
// sections of the same names after the text's: a key the text holds is found
// there first, a key it lacks is found after it.
#include <chrono>
#include <filesystem>
#include <fstream>

#include "config/config_state.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "fuzz_input.h"
#include "match/levenshtein.h"
#include "match/match_state.h"
#include "platform/export_abi.h"
#include "platform/platform.h"
#include "plugin/library_state.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace siftkit;

struct Scratch {
  fs::path ini;
  fs::path log;
  std::string last_text;
  bool last_alone = false;
  std::int64_t laid_down_at = -1;
  int rewrites = 0;
};

Scratch& TheScratch() {
  static Scratch scratch = [] {
    Scratch s;
    const fs::path& dir = fuzzing::ScratchDirectory("match_file_ini");
    s.ini = dir / "siftkit.ini";
    s.log = dir / "siftkit.log";
    platform::SetEnvironment(u"PANELDESK_INI", u"", true);
    // The library's own location as the host would load it from the scratch
    // directory; the first load itself happens at the first reload, below.
    Library().loaded = true;
    LocateSettings((dir / "siftkit.so").u16string());
    return s;
  }();
  return scratch;
}

constexpr std::string_view kEveryKey =
    "[general]\nsimple_search_activate_char=\nregex_search_activate_char=?\nleven_search_activate_char=<\n"
    "srch_activate_char=*\npreset_activate_char=>\nsimple_search_match_beginning_activate_char=^\n"
    "srch_description_activate_char=:\nand_separator_char=\" \"\nor_separator_char=|\nwdx_separator_char=/\n"
    "negate_char=!\ncase_sensitive=0\nallow_empty_result=1\nfilter_files_and_folders=3\nmatch_beginning=0\n"
    "use_pinyin=0\nuse_korean=0\n[wdx]\ndebug_output=1\nwdx_cache=1000\n[gui]\noverride_search=1\ninvert_result=0\n";

void LayDown(Scratch& s, std::string_view text, bool alone) {
  std::string file(text);
  if (!alone) {
    if (!file.empty() && file.back() != '\n') file.push_back('\n');
    file.append(kEveryKey);
  }
  std::ofstream(s.ini, std::ios::binary | std::ios::trunc).write(file.data(), std::streamsize(file.size()));
  // Seconds apart and long past, so never the time a write of the library
  // gives the file.
  static const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  std::error_code ec;
  fs::last_write_time(s.ini, base + std::chrono::seconds(++s.rewrites), ec);
  s.last_text.assign(text);
  s.last_alone = alone;
  s.laid_down_at = platform::ModificationTime(s.ini.u16string());
  SetDefaults(ActiveSettings(), platform::SystemDefaultLanguage());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FuzzInput in(data, size);
  Scratch& s = TheScratch();
  const std::uint8_t flags = in.Byte();
  const std::string_view text = in.Piece("\x01");
  const std::u16string filter = fuzzing::Units(in.Piece("\n\n"));
  const std::u16string path = fuzzing::Units(in.Rest());

  const bool alone = flags & 2;
  if (text != s.last_text || alone != s.last_alone || platform::ModificationTime(s.ini.u16string()) != s.laid_down_at)
    LayDown(s, text, alone);
  ActiveSettings().allow_empty_result = flags & 1;
  LibraryState& state = Library();
  state.last_filter.assign(u"\x01not a filter");
  state.last_preset_name.clear();
  state.preset_text.clear();
  state.last_saved_name.clear();
  state.last_saved_text.clear();
  Match().levenshtein_limit = 1;
  std::error_code ec;
  fs::remove(s.log, ec);  // debug_output 2 and up logs every call

  const int answer = MatchFileW(reinterpret_cast<const siftkit_char*>(filter.c_str()),
                                reinterpret_cast<const siftkit_char*>(path.c_str()));
  if (answer != 0 && answer != 1) __builtin_trap();
  return 0;
}
