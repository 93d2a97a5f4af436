// siftkit-host: filters a directory listing, or paths from standard input,
// through the siftkit library exactly as a file manager does; interactively
// on a terminal.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "host_setup.h"
#include "interactive_keys.h"
#include "interactive_worker.h"
#include "platform/export_abi.h"
#include "platform/platform.h"
#include "plugin/plugin_report.h"
#include "terminal.h"

namespace {

namespace platform = siftkit::platform;
using namespace siftkit::host;

// Adjacent literals join into one string, which --help writes as it stands. Nothing ties it to the
// option chain in main: a new option needs a branch there and a line here.
constexpr const char* kUsage =
    "usage: siftkit-host [OPTIONS] [--] FILTER [DIR]    entries of DIR (default .) that FILTER matches\n"
    "       siftkit-host [OPTIONS] --stdin [--] FILTER  lines of standard input that FILTER matches\n"
    "       siftkit-host [OPTIONS] -i [DIR]         type a filter and pick entries of DIR\n"
    "       ... | siftkit-host [OPTIONS] [-i]       type a filter and pick lines of standard input\n"
    "\n"
    "Without FILTER, and with standard output or standard error on a terminal, the\n"
    "interactive mode starts: over standard input when it is not a terminal (or with\n"
    "--stdin), else over DIR. Its screen is drawn on the terminal (/dev/tty, or the\n"
    "Windows console); the chosen entries go to standard output.\n"
    "\n"
    "options:\n"
    "  --library PATH   load the siftkit library PATH instead of the one beside the host\n"
    "  --stdin          filter the lines of standard input instead of a directory\n"
    "  -i, --interactive  start the interactive mode\n"
    "  -0, --print0     end each output entry with a NUL instead of a line feed\n"
    "  --read0          read NUL-separated entries from standard input\n"
    "  -m, --multi      interactive: Tab marks entries; Enter prints the marked ones\n"
    "                   in the order they were marked\n"
    "  --query TEXT     interactive: start with TEXT as the filter\n"
    "  --prompt TEXT    interactive: the prompt before the filter (default \"> \")\n"
    "  --header TEXT    interactive: TEXT (its lines) shown above the list\n"
    "  --print-query    interactive: print the filter as the first line\n"
    "  --expect KEYS    interactive: the comma-separated KEYS (names below) also\n"
    "                   choose; the key that chose is printed first, an empty line\n"
    "                   for Enter\n"
    "  --bind KEY:ACTION[,KEY:ACTION...]\n"
    "                   interactive: KEY does ACTION (actions below); repeatable,\n"
    "                   the last binding of a key counts\n"
    "  --no-mouse       interactive: leave the mouse to the terminal (its own\n"
    "                   selection of text); by default a click selects a row, a\n"
    "                   double click chooses it, the wheel scrolls 3 rows\n"
    "  --history FILE   interactive: keep accepted filters in FILE (default\n"
    "                   $XDG_STATE_HOME/siftkit/history, else\n"
    "                   ~/.local/state/siftkit/history); Ctrl-P, Ctrl-N go through\n"
    "                   them, Up, Down, Ctrl-K, Ctrl-J move the selection\n"
    "  --no-history     interactive: no history; Ctrl-P, Ctrl-N move the selection\n"
    "  --threads N      interactive: split each pass over N threads (default\n"
    "                   $SIFTKIT_THREADS, else one for each core); 1 calls the\n"
    "                   library for one entry after another, in their order\n"
    "  --select-1       interactive: when exactly one entry matches the first filter,\n"
    "                   print it without showing the screen\n"
    "  --exit-0         interactive: when nothing matches the first filter, exit 1\n"
    "                   without showing the screen\n"
    "  --version        print the version of the host and of the library it loads\n"
    "  --plugins        report the settings the library uses, the content plug-ins\n"
    "                   they name (loaded, or why not), their fields and the groups\n"
    "                   a filter addresses\n"
    "  -h, --help       show this text\n"
    "  --               end of the options: what follows is the FILTER (and DIR),\n"
    "                   even when it begins with -\n"
    "\n"
    "interactive keys: typing or pasting edits the filter; Backspace, Delete, Ctrl-U\n"
    "(clear to start), Ctrl-W, Alt-Backspace, Alt-d (delete a word), Left, Right,\n"
    "Alt-b, Alt-f (by a word), Home/Ctrl-A, End/Ctrl-E; Up/Ctrl-K, Down/Ctrl-J,\n"
    "PgUp, PgDn move the selection; Ctrl-P, Ctrl-N the history; Tab, Shift-Tab\n"
    "mark (with -m) and move down, up; Enter prints the selected or marked entries; Esc,\n"
    "Ctrl-C, Ctrl-G quit. Over a directory: Right (at the end of the filter) and\n"
    "Ctrl-L enter the selected folder, Left and Ctrl-H (with an empty filter) go up.\n"
    "\n"
    "key names: ctrl-a .. ctrl-z, alt-X (X a character), alt-bspace, f1 .. f12,\n"
    "enter, esc, tab, btab, bspace, del, home, end, pgup, pgdn, up, down, left,\n"
    "right, space, or a single character.\n"
    "actions: accept, abort, ignore, up, down, page-up, page-down, first, last,\n"
    "toggle, toggle+down, toggle+up, toggle-all (with -m), clear-query,\n"
    "backward-char, forward-char, backward-word, forward-word, beginning-of-line,\n"
    "end-of-line, backward-delete-char, delete-char, backward-kill-word, kill-word,\n"
    "unix-word-rubout, unix-line-discard, kill-line, previous-history,\n"
    "next-history, enter-folder, parent-folder (over a directory), clear-screen.\n"
    "\n"
    "interactive screen: the count line gives the selected row's place, the matches\n"
    "and the entries (12/4,700 of 180,000); a bar at the right edge of the list shows\n"
    "where the screen stands when the list is longer. The prompt, the marks and the\n"
    "selected row are coloured where the terminal has colours; with NO_COLOR set to\n"
    "anything only bold and reverse video stay.\n"
    "\n"
    "exit status: 0 something matched (interactive: entries chosen), 1 nothing\n"
    "matched (interactive: nothing chosen), 2 error, 130 interrupted.\n";

// A filter given up goes to stderr once, after the call that gave it up.
void NoteGiveUp(const Plugin& plugin, std::uint32_t& seen) {
  // Null means there is nothing new to tell. The caller owns seen, starts it at 0 and passes the
  // same variable after each entry of a run.
  if (const char16_t* message = plugin.NewGiveUp(seen))
    std::fprintf(Streams().err, "siftkit-host: %s\n", platform::NameToBytes(message).c_str());
}

// A wrong command line: one line naming what is wrong, and where to look.
int UsageError(const std::string& what) { return Fail(what + "; try --help"); }

// Lists o.dir, asks the library about each entry and returns the exit status: 0 when at least one
// matched, 1 when none did, 2 when the directory can't be read.
int FilterDirectory(const Plugin& plugin, const Options& o) {
  Listing listing;
  std::string why;
  if (!ListEntries(o.dir, listing, why))
    return Fail("cannot read directory " + platform::NameToBytes(o.dir) + ": " + why);
  Output out(o.print0);
  std::string bytes;
  std::uint32_t seen = 0;
  bool matched = false;
  for (std::size_t i = 0; i < listing.names.size(); ++i) {
    // names and paths run in parallel: the library is asked about the full path, while the output
    // shows the bare name at the same index.
    const bool matches = plugin.Matches(o.filter, listing.paths[i]);
    // Stands before the skip below, so a filter given up on an entry that doesn't match is still
    // reported.
    NoteGiveUp(plugin, seen);
    if (!matches) continue;
    platform::NameToBytes(listing.names[i], bytes);
    out.Entry(bytes);
    matched = true;
  }
  return matched ? 0 : 1;
}

// ReadNames pulls blocks through the first callback and hands each entry to the second, which
// matches and prints it. The flags live out here because the callbacks can only pass results back
// through captured variables.
int FilterStdin(const Plugin& plugin, const Options& o) {
  Output out(o.print0);
  bool matched = false;
  std::string why;
  std::uint32_t seen = 0;
  const bool ok = ReadNames(
      [&](char* buffer, std::size_t n) -> long {
        // fread waits until n bytes have come or the input ends, so entries from a slow pipe are
        // matched a block at a time, not as each line arrives.
        const std::size_t got = std::fread(buffer, 1, n, stdin);
        // Bytes read before an error are passed on first; the error counts once a call brings
        // nothing. Then -1 tells it apart from the 0 of a normal end.
        if (got == 0 && std::ferror(stdin)) {
          why = std::strerror(errno);
          return -1;
        }
        return long(got);
      },
      o.read0,
      [&](std::string_view line, const char16_t* path) {
        // The library gets the UTF-16 path, but what is printed is line, the bytes as they were
        // read, so no conversion can alter an entry on its way through.
        const bool matches = plugin.Matches(o.filter, path);
        NoteGiveUp(plugin, seen);
        if (!matches) return;
        out.Entry(line);
        matched = true;
      },
      // A line's bytes come back exactly: on POSIX a CR before the line feed
      // is part of the name; Windows lines end with CR LF.
      !platform::LinesEndWithCrLf());
  // A read error gives status 2 even when entries matched before it, so a caller can't take a
  // partial list for a full one.
  if (!ok) return Fail("cannot read standard input: " + why);
  return matched ? 0 : 1;
}

}  // namespace

// Works in a fixed order: parse and check the whole command line, settle the mode, set the
// standard streams aside, load the library, then run one mode and return its status. Mistakes in
// the options are therefore reported before any library code runs.
int main(int argc, char** argv) {
  // Comes before anything is read or written, the help text included, since the mode of a standard
  // stream has to be settled before its first use.
  platform::UseBinaryStandardStreams();
  // The program name isn't in this list: the loop below takes args[0] as the first option or
  // argument.
  const std::vector<std::u16string> args = platform::CommandLineArguments(argc, argv);

  Options o;
  bool show_version = false;
  std::vector<std::u16string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::u16string& a = args[i];
    // Takes the next argument whatever it looks like and moves i past it, so --query --stdin makes
    // --stdin the filter text instead of an option. At the end of the list it returns false and
    // leaves into unchanged.
    auto value = [&](std::u16string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (a == u"--library") {
      if (!value(o.library)) return UsageError("--library needs a path");
    } else if (a == u"--query") {
      if (!value(o.query)) return UsageError("--query needs a text");
    } else if (a == u"--prompt") {
      if (!value(o.prompt)) return UsageError("--prompt needs a text");
    } else if (a == u"--header") {
      if (!value(o.header)) return UsageError("--header needs a text");
    } else if (a == u"--history") {
      // value() has to run first, as the second test looks at what it stored. An empty name is
      // refused like a missing one.
      if (!value(o.history) || o.history.empty()) return UsageError("--history needs a file");
    } else if (a == u"--threads") {
      unsigned threads = 0;
      std::string why;
      if (!value(o.threads) || o.threads.empty()) return UsageError("--threads needs a count");
      // Parsed here just to refuse a bad count early: the number is dropped and o.threads keeps
      // the text.
      if (!PassThreads(o.threads, threads, why)) return UsageError(why);
    } else if (a == u"--no-history") {
      o.no_history = true;
    } else if (a == u"--print-query") {
      o.print_query = true;
    } else if (a == u"--expect") {
      if (!value(o.expect)) return UsageError("--expect needs a list of keys");
      std::vector<Key> keys;
      std::vector<std::u16string> names;
      std::u16string bad;
      // As with --threads, this is a check and the parsed keys are dropped. A second --expect
      // replaces the first, because value() assigns.
      if (!ParseKeyList(o.expect, keys, names, bad))
        return UsageError("--expect: unknown key '" + platform::NameToBytes(bad) + "'");
    } else if (a == u"--bind") {
      // Each --bind adds an element, so earlier ones are kept in order. The element is made first
      // because value() needs a string to write into; if no value follows, the run ends here
      // anyway.
      o.bind.emplace_back();
      if (!value(o.bind.back())) return UsageError("--bind needs KEY:ACTION");
      std::vector<KeyBinding> bound;
      std::string why;
      if (!ParseBindings(o.bind.back(), bound, why)) return UsageError("--bind: " + why);
    } else if (a == u"--no-mouse") {
      o.no_mouse = true;
    } else if (a == u"--stdin") {
      o.from_stdin = true;
    } else if (a == u"--version") {
      // Just noted, because the library must be loaded before its version can be read. The
      // remaining arguments are still checked for unknown options.
      show_version = true;
    } else if (a == u"--plugins") {
      o.plugins = true;
    } else if (a == u"-i" || a == u"--interactive") {
      o.interactive = true;
    } else if (a == u"-0" || a == u"--print0") {
      o.print0 = true;
    } else if (a == u"--read0") {
      o.read0 = true;
    } else if (a == u"-m" || a == u"--multi") {
      o.multi = true;
    } else if (a == u"--select-1") {
      o.select_1 = true;
    } else if (a == u"--exit-0") {
      o.exit_0 = true;
    } else if (a == u"--help" || a == u"-h") {
      // Acts at once: later arguments are not looked at, while a mistake earlier on the line has
      // already ended the run with status 2.
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == u"--") {
      // Adds to the arguments already collected. For -- -x src the list becomes -x and src; with
      // nothing after -- the range is empty and nothing is added.
      positional.insert(positional.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == u'-') {
      // The size test lets a lone - through as an ordinary argument. Values are not split from
      // names, so --library=PATH ends up here as an unknown option.
      return UsageError("unknown option " + platform::NameToBytes(a));
    } else {
      positional.push_back(a);
    }
  }

  // This branch skips the argument count too, so --version with a stray argument still prints the
  // version.
  if (show_version || o.plugins) {
    // Only the version or the report: no filter, no screen.
  } else {
    // No filter, and someone at a terminal to type one: the interactive mode.
    if (!o.interactive && positional.empty() && (IsTerminal(1) || IsTerminal(2))) o.interactive = true;
    // The most arguments each mode takes: none for interactive over standard input, one DIR for
    // interactive, one FILTER with --stdin, else FILTER and DIR. With --stdin a b the limit is 1,
    // so the message names positional[1], which is b.
    const std::size_t most = o.interactive ? (o.from_stdin ? 0u : 1u) : (o.from_stdin ? 1u : 2u);
    if (positional.size() > most) return UsageError("unexpected argument " + platform::NameToBytes(positional[most]));
    if (o.interactive) {
      // A DIR given wins over piped input: with -i src the entries of src are listed even when
      // standard input is a pipe. With neither, o.dir keeps its default.
      if (!positional.empty())
        o.dir = positional[0];
      else if (!o.from_stdin && !IsTerminal(0))
        o.from_stdin = true;
    } else {
      // Without -i this is reached only when neither output is a terminal, as in a script. An
      // empty string given as FILTER counts as given.
      if (positional.empty()) return UsageError(o.from_stdin ? "--stdin needs a FILTER" : "no FILTER given");
      o.filter = positional[0];
      if (positional.size() > 1) o.dir = positional[1];
    }
  }

  // From here on the library and its content plug-ins may run: what they
  // write to descriptors 1 and 2 goes nowhere, the host's own output and
  // messages to the descriptors they had.
  const platform::OwnStreams own = platform::SetStandardStreamsAside();
  // Fail, Output::Flush and PrintVersion ask Streams() at each use, so this one assignment moves
  // them all to the saved streams. It must come before the load.
  Streams() = {own.out, own.err};

  // A library named on the command line is a file, also when named without a
  // directory (the loader would search its own places for a bare name).
  const std::u16string library_file =
      o.library.empty() ? siftkit::host::DefaultLibraryPath() : platform::AbsolutePath(o.library);
  // From here o.library is never empty. A path from the command line stays as typed for the
  // messages and the version line, while the load uses library_file.
  if (o.library.empty()) o.library = library_file;
  siftkit::host::ReportSettingsPlace(o.library);
  // Before the load: the library looks for it once.
  static siftkit::HostNotices notices;
  platform::SetEnvironment(siftkit::kHostNoticesVariable, siftkit::HostNoticesValue(notices));
  std::string why;
  platform::LibraryHandle handle = platform::OpenLibrary(library_file, &why);
  if (handle == nullptr) return Fail("cannot load library " + platform::NameToBytes(o.library) + ": " + why);
  Plugin plugin;
  // notices is static because the library outlives this function: its detach handling runs after
  // the locals of main are gone.
  plugin.notices = &notices;
  // The casts are unchecked: a symbol is found by name alone, so these function types must agree
  // with what the library exports.
  plugin.match_file = reinterpret_cast<MatchFileWFn>(platform::FindSymbol(handle, "MatchFileW"));
  plugin.options = reinterpret_cast<MatchGetSetOptionsFn>(platform::FindSymbol(handle, "MatchGetSetOptions"));
  // A file can load well and still be some other library; both exports are required before either
  // is called.
  if (plugin.match_file == nullptr || plugin.options == nullptr)
    return Fail("not a siftkit library: " + platform::NameToBytes(o.library));
  // Stands after the load and the export check, so --version fails with status 2 when the library
  // can't be used. Given together with --plugins, it wins.
  if (show_version) return siftkit::host::PrintVersion(o.library, handle);
  if (o.plugins) {
    const std::string report = siftkit::ContentPluginReport(library_file);
    std::fwrite(report.data(), 1, report.size(), Streams().out);
    return std::fflush(Streams().out) == 0 ? 0 : Fail("cannot write the report");
  }

  // Runs once before the first match, and just in the filtering modes, since --version and
  // --plugins have returned by now.
  plugin.options(0);
  int status;
  if (o.interactive)
    status = RunInteractive(plugin, o);
  else
    status = o.from_stdin ? FilterStdin(plugin, o) : FilterDirectory(plugin, o);
  // The library stays loaded until exit, as in a file manager; its detach
  // handling runs then.
  return status;
}
