// The picker's shared logic through the terminal seam, on every target:
// filter editing, the Esc wait, selection and marks, lines cut by display
// width, the paths a directory picker prints, and the way out while a call
// is stuck.
#include <gtest/gtest.h>

#include <clocale>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "interactive_history.h"
#include "interactive_keys.h"
#include "interactive_screen.h"
#include "picker_script.h"
#include "platform/host_notices.h"
#include "platform/platform.h"
#include "support/scratch_dir.h"

namespace picker_test {
namespace {

namespace platform = siftkit::platform;

// Widths as the terminal's locale gives them, as the POSIX terminal sets it.
const bool kLocale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;

// Stands in for the library: a filter matches the entries that hold it. The
// filter "stuck" never returns until released, as a plug-in blocked on a
// named pipe. An entry in /slow/ takes a millisecond, so that the chunk that
// holds it ends after those behind it.
std::mutex g_stuck_m;
// Serves both ways: a stuck call uses it to say that it has begun, and Release uses it to let the
// calls go. Waiters of both kinds can sleep on it at once, so it is signalled with notify_all, and
// each waiter has its own condition to check.
std::condition_variable g_stuck_cv;
// Guarded by g_stuck_m. Every PickerRun ends by setting it, so a test that wants calls to be held
// must set it back to false first; otherwise "stuck" returns at once.
bool g_released = false;
// Raised under g_stuck_m, so that a wait on g_stuck_cv cannot miss it. It is atomic because a test
// also reads it without the lock once the worker is joined.
std::atomic<int> g_stuck_calls{0};

// The filter "boom" is given up at its first call, told as the library tells.
siftkit::HostNotices g_notices;
// Atomic because a script step polls it without a lock while the matching threads run; a "boom"
// call signals no condition variable.
std::atomic<int> g_boom_calls{0};

// Runs on the worker's matching threads, several at a time when a pass is split. Returns 1 for a
// match and 0 for none. An empty filter is found at position 0 of any path, so it matches every
// entry.
std::int32_t SIFTKIT_CALL FakeMatch(const siftkit_char* filter, const siftkit_char* path) {
  const std::u16string f(reinterpret_cast<const char16_t*>(filter)), p(reinterpret_cast<const char16_t*>(path));
  if (f == u"boom") {
    const std::u16string_view message = u"Filter given up: boom";
    // string_view's copy brings no terminator, so the zero is written after it. The count goes up
    // only once the text is whole.
    std::copy(message.begin(), message.end(), g_notices.message);
    g_notices.message[message.size()] = 0;
    ++g_notices.given_up;
    ++g_boom_calls;
    return 0;
  }
  if (f == u"stuck") {
    // The wait gives the mutex up while it sleeps. That lets several threads be held in this call
    // together, which the tests that count four stuck calls need.
    std::unique_lock lock(g_stuck_m);
    // Counted before the wait, so a call is seen while it is still held, and a call made after the
    // release is counted as well.
    ++g_stuck_calls;
    g_stuck_cv.notify_all();
    g_stuck_cv.wait(lock, [] { return g_released; });
    return 0;
  }
  // Sleeps without any lock, so slow entries delay only the thread that has them.
  if (p.find(u"/slow/") != std::u16string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return p.find(f) != std::u16string::npos ? 1 : 0;
}

// Sets the flag under the mutex, so that a call between checking the flag and going to sleep
// cannot miss the signal. Calling it again, or with no call held, does no harm.
void Release() {
  std::lock_guard guard(g_stuck_m);
  g_released = true;
  g_stuck_cv.notify_all();
}

// The tests count on this order and on these names: "re" matches report, readme and recipe, "o"
// matches report, other and notes, and "zzz" matches none.
const std::vector<std::u16string> kFive = {u"/d/report.txt", u"/d/readme.md", u"/d/other.txt", u"/d/notes.txt",
                                           u"/d/recipe.txt"};

// The picker over records (or a directory's entries) with a worker, driven
// by a script.
struct PickerRun {
  Options o;
  Entries e;
  Plugin plugin{FakeMatch, nullptr, &g_notices};
  std::thread worker;
  std::vector<std::string> chosen;
  // A value that no test expects, so a run that never set it would show.
  int status = -2;
  // What StopWorker returned: true if the worker ended within its limit, false if it was still
  // held in a call.
  bool worker_left = false;

  // The whole run happens in here, from adding the records to joining the worker. Once the
  // constructor has returned no other thread touches the members, so the tests read e and the rest
  // without a lock.
  PickerRun(std::vector<std::u16string> records, std::vector<Step> script, DirectoryEntries dir = {},
            bool multi = false, int columns = 40, const Options& with = {}, unsigned threads = 1,
            const std::function<void(Entries&)>& before = {}) {
    o = with;
    o.multi = multi || with.multi;
    // No worker runs yet, so the records go in without e.m.
    for (const std::u16string& r : records) e.Add(r);
    // The last moment to change the entries without a lock, such as setting e.reading when more
    // are to come during the run.
    if (before) before(e);
    ScriptedTerminal t(e, std::move(script), 8, columns);
    // Set before the worker starts, since it is shared with that thread. It refers to the local t,
    // which is why it is replaced at the end.
    e.wake = [&t] { t.Wake(); };
    worker = std::thread([this, threads] { Work(plugin, e, threads); });
    {
      // The picker lives only in this block, so it is gone before the worker is stopped, as when
      // the program leaves while a call is stuck.
      Picker p(o, e, std::move(dir));
      status = RunPicker(t, p, e, o, chosen);
      // Copied out because t ends with the constructor. A script that leaves before anything is
      // drawn gives an empty frame, so tests check or rely on the number of lines.
      frame = t.drawn() ? t.last() : Frame{};
    }
    EXPECT_TRUE(t.closed());
    // Asked before Release: after it a stuck call would return and the worker would always seem
    // able to leave by itself.
    worker_left = StopWorker(e, 100);
    // Without this, join would wait for ever on a worker held in a "stuck" call.
    Release();
    worker.join();
    // t is about to go out of scope, so the entries must not keep a wake that refers to it.
    e.wake = [] {};
  }
  Frame frame;
};

// Lets a script mix typed text, which is a list of steps already, with single keys in braces. The
// parts are copied in the order given.
std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// ---- editing: keys straight into the picker ----------------------------

struct EditCase {
  const char* name;
  std::vector<Step> keys;
  std::u16string filter;
  std::size_t cursor;
};

TEST(PickerEditing, KeysEditTheFilter) {
  // Traced for the first case: "one two" leaves the cursor at 7, Alt-b takes it to 4, and the x
  // goes in there, giving "one xtwo" with the cursor at 5. The last one goes "ab", "a1b", "2a1b",
  // "2a1b3". Alt-Backspace stops at the dot of "src.main", while Ctrl-W goes on to the blank.
  const EditCase cases[] = {
      {"Alt-b moves back a word", Join({Text(u"one two"), {Alt(U'b'), Char(U'x')}}), u"one xtwo", 5},
      {"Alt-b twice, Alt-d deletes the word after", Join({Text(u"one two"), {Alt(U'b'), Alt(U'b'), Alt(U'd')}}),
       u" two", 0},
      {"Alt-f moves to the end of the word", Join({Text(u"one two"), {Press(KeyCode::home), Alt(U'f'), Char(U'!')}}),
       u"one! two", 4},
      {"Alt-Backspace deletes the word before", Join({Text(u"one two"), {Press(KeyCode::backspace, true)}}), u"one ",
       4},
      {"a word ends at punctuation", Join({Text(u"src.main"), {Press(KeyCode::backspace, true)}}), u"src.", 4},
      {"Ctrl-W deletes back to the blank", Join({Text(u"a src.main"), {Ctrl('w')}}), u"a ", 2},
      {"Ctrl-U deletes to the start", Join({Text(u"abcd"), {Press(KeyCode::left), Ctrl('u')}}), u"d", 0},
      {"an unknown Alt key does nothing", Join({Text(u"ab"), {Alt(U'q'), Press(KeyCode::left, true)}}), u"ab", 2},
      {"a pair is one character to Left and Backspace",
       Join({Text(u"x\U0001F600y"), {Press(KeyCode::left), Press(KeyCode::left), Press(KeyCode::backspace)}}),
       u"\U0001F600y", 0},
      {"Backspace takes a whole pair", Join({Text(u"x\U0001F600"), {Press(KeyCode::backspace)}}), u"x", 1},
      {"Delete takes a whole pair", Join({Text(u"\U0001F600z"), {Press(KeyCode::home), Press(KeyCode::del)}}), u"z", 0},
      {"a paste's line end and tab are blanks",
       Join({{Press(KeyCode::paste_begin)},
             Text(u"a"),
             {Press(KeyCode::enter), Char(U'\t')},
             Text(u"b"),
             {Press(KeyCode::paste_end)}}),
       u"a  b", 4},
      {"Ctrl-B, Ctrl-F, Ctrl-A, Ctrl-E move",
       Join({Text(u"ab"), {Ctrl('b'), Ctrl('b'), Ctrl('f'), Char(U'1'), Ctrl('a'), Char(U'2'), Ctrl('e'), Char(U'3')}}),
       u"2a1b3", 5},
  };
  for (const EditCase& c : cases) {
    Options o;
    Entries e;
    // An empty std::function throws when called, so wake gets a body that does nothing. There is
    // no worker here: only the filter and the cursor are looked at.
    e.wake = [] {};
    Picker p(o, e, {});
    // Every key has to leave the picker running, which also shows that an Enter inside a paste
    // does not choose.
    for (const Step& s : c.keys) EXPECT_EQ(p.OnKey(s.event.key, 5), Picker::Outcome::go_on) << c.name;
    EXPECT_EQ(std::u16string(p.filter()), c.filter) << c.name;
    EXPECT_EQ(p.cursor(), c.cursor) << c.name;
  }
}

// ---- lines cut by display width -----------------------------------------

struct FitCase {
  std::u16string text;
  // In terminal cells, not characters: a wide character counts two and a combining mark none.
  int max;
  std::u16string shown;
};

TEST(PickerFit, LongLinesKeepTheirEnd) {
  // In the first case 38 cells hold the two of the marker and the last 36 of the path. In the wide
  // ones a limit of 18 leaves 16 beside the marker, six wide characters and ".txt"; a limit of 17
  // leaves 15, where only five of them fit.
  const FitCase cases[] = {
      {u"/usr/share/doc/some/very/deep/folder/structure/with/many/levels/report-final.txt", 38,
       u"..re/with/many/levels/report-final.txt"},
      {u"short.txt", 38, u"short.txt"},
      {u"exactly10!", 10, u"exactly10!"},
      // Wide characters take two cells: 16 beside the marker.
      {u"/d/一二三四五六七八九十.txt", 18, u"..五六七八九十.txt"},
      // A wide character that would straddle the cut is left out.
      {u"/d/一二三四五六七八九十.txt", 17, u"..六七八九十.txt"},
      // A combining mark cut off from its letter goes with it.
      {u"abcde\u0301fg", 4, u"..fg"},
      {u"abcde\u0301fg", 5, u"..e\u0301fg"},
      // What cannot be shown is a "?".
      {u"\x01"
       u"bad",
       10, u"?bad"},
      // Too narrow for a marker: only the end.
      {u"abcdef", 2, u"ef"},
  };
  for (const FitCase& c : cases) EXPECT_EQ(FitEnd(c.text, c.max).text, c.shown) << c.max;
  // The width is what was used, not the limit: 2 for the marker, 10 for five wide characters and 4
  // for ".txt" make 16 of 17, so a caller that pads the row has one cell to fill.
  EXPECT_EQ(FitEnd(u"/d/一二三四五六七八九十.txt", 17).width, 16);
}

// ---- the whole picker through the seam ----------------------------------

TEST(Picker, DeepPathAtFortyColumns) {
  const std::u16string deep = u"/usr/share/doc/some/very/deep/folder/structure/with/many/levels/report-final.txt";
  // Forty columns less the two of the margin leave 38 for the name. Quiet lets the pass settle, so
  // that the list is on the screen before Enter.
  PickerRun r({deep, u"/d/short.txt"}, {Quiet(), Press(KeyCode::enter)});
  ASSERT_GE(r.frame.lines.size(), 4u);
  EXPECT_EQ(r.frame.lines[0].text, u"> ");
  EXPECT_EQ(r.frame.lines[1].text, u"  1/2 of 2");
  EXPECT_EQ(r.frame.lines[2].text, u"> ..re/with/many/levels/report-final.txt");
  EXPECT_TRUE(r.frame.lines[2].reverse);
  EXPECT_EQ(r.frame.lines[3].text, u"  /d/short.txt");
  EXPECT_EQ(r.status, 0);
  // The cut is for the screen only: what is chosen is the full path.
  EXPECT_EQ(r.chosen, std::vector<std::string>{platform::NameToBytes(deep)});
}

TEST(PickerScroll, TheThumbStandsForTheRowsOnScreen) {
  // A length of 0 means no bar, as when all rows fit or none are visible. With 20 rows and 6 on
  // screen the thumb is 6 * 6 / 20 = 1.8, shown as 2, which leaves 4 cells to travel: top 14, the
  // last one, puts it at 4 and top 7 at 2. With a million rows it still keeps one cell.
  struct Case {
    std::size_t rows, visible, top, from, length;
  } cases[] = {
      {5, 6, 0, 0, 0},  {6, 6, 0, 0, 0},       {20, 6, 0, 0, 2},           {20, 6, 14, 4, 2},
      {20, 6, 7, 2, 2}, {1000000, 6, 0, 0, 1}, {1000000, 6, 999994, 5, 1}, {7, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ScrollBar bar = Bar(c.rows, c.visible, c.top);
    EXPECT_EQ(bar.length, c.length) << c.rows << " rows, " << c.visible << " on screen from " << c.top;
    EXPECT_EQ(bar.from, c.from) << c.rows << " rows, " << c.visible << " on screen from " << c.top;
  }
}

// The count line gives the selected row's place; a list longer than the
// screen has a bar in the last column, and names, wide ones too, are cut
// before it.
TEST(PickerScroll, PositionAndBar) {
  std::vector<std::u16string> many;
  for (int k = 0; k < 19; ++k) many.push_back(u"/d/file" + platform::Utf8ToUtf16(std::to_string(k)) + u".txt");
  // The twentieth row is 3 + 40 + 4 = 47 cells wide, too long for the screen, and its wide
  // characters test the cut just before the bar.
  many.push_back(u"/d/一二三四五六七八九十一二三四五六七八九十.txt");
  // Nineteen moves take the selection from the first row to the twentieth.
  std::vector<Step> down(19, Press(KeyCode::down));
  // Measures a line in cells: the limit is so large that nothing is cut.
  const auto width = [](const ScreenLine& line) { return FitStart(line.text, 1 << 30).width; };
  PickerRun top(many, {Quiet(), Ctrl('c')});
  EXPECT_EQ(top.frame.lines[1].text, u"  1/20 of 20");
  for (std::size_t y = 2; y < 8; ++y) EXPECT_EQ(top.frame.lines[y].text.back() == u'\u2502', y < 4) << y;
  PickerRun bottom(many, Join({{Quiet()}, down, {Quiet(), Ctrl('c')}}));
  EXPECT_EQ(bottom.frame.lines[1].text, u"  20/20 of 20");
  for (std::size_t y = 2; y < 8; ++y) EXPECT_EQ(bottom.frame.lines[y].text.back() == u'\u2502', y >= 6) << y;
  EXPECT_EQ(bottom.frame.lines[7].text.substr(0, 4), u"> ..");
  // The bar only lines up when every row fills the screen exactly, whether its name was cut or
  // padded.
  EXPECT_EQ(width(bottom.frame.lines[7]), 40);
  EXPECT_EQ(width(bottom.frame.lines[6]), 40);
  // A list that fits has no bar.
  PickerRun fits(kFive, {Quiet(), Press(KeyCode::down), Ctrl('c')});
  EXPECT_EQ(fits.frame.lines[1].text, u"  2/5 of 5");
  // The selected row is padded to the full width, 14 cells of text and 26 blanks, though the list
  // has no bar.
  EXPECT_EQ(fits.frame.lines[3].text, u"> /d/readme.md" + std::u16string(26, u' '));
  // Nothing matches: no place.
  PickerRun none(kFive, Join({Text(u"zzz"), {Quiet(), Ctrl('c')}}));
  EXPECT_EQ(none.frame.lines[1].text, u"  0/0 of 5");
}

// A script and how it must end: status 0 with something chosen, 1 for Enter with nothing matching,
// 130 for leaving without a choice.
struct WayCase {
  const char* name;
  std::vector<Step> script;
  int status;
  std::vector<std::string> chosen;
};

TEST(Picker, KeysChooseAndLeave) {
  // Now marks a key that comes without waiting for the pass; right after Esc it makes the two one
  // Alt key. "xme" matches nothing, hence status 1. The Ctrl keys go through rows 1, 2, 1, 2, 1,
  // 2, 1 and end on readme. In the last case, taking the list as it stood before "recip" was
  // matched would choose report.
  const WayCase cases[] = {
      {"a lone Esc quits once nothing follows", {Press(KeyCode::escape), Quiet()}, 130, {}},
      {"Esc Esc quits", {Press(KeyCode::escape), Now(Press(KeyCode::escape))}, 130, {}},
      {"Ctrl-C quits", {Ctrl('c')}, 130, {}},
      {"Ctrl-G quits", {Ctrl('g')}, 130, {}},
      // Esc and b is Alt-b: the cursor moves before "me", the x goes there.
      {"Esc and a key is an Alt key",
       Join({Text(u"me"), {Press(KeyCode::escape), Now(Char(U'b')), Char(U'x'), Press(KeyCode::enter)}}),
       1,
       {}},
      {"Esc and an unknown key does nothing",
       Join({Text(u"me"), {Press(KeyCode::escape), Now(Char(U'q')), Press(KeyCode::enter)}}),
       0,
       {"/d/readme.md"}},
      {"Ctrl-J and Ctrl-N move down, Ctrl-K and Ctrl-P up",
       {Ctrl('j'), Ctrl('j'), Ctrl('k'), Ctrl('n'), Ctrl('p'), Ctrl('j'), Ctrl('k'), Press(KeyCode::enter)},
       0,
       {"/d/readme.md"}},
      {"Down stops at the last entry",
       {Press(KeyCode::page_down), Press(KeyCode::down), Press(KeyCode::enter)},
       0,
       {"/d/recipe.txt"}},
      {"Enter with nothing matching", Join({Text(u"zzz"), {Press(KeyCode::enter)}}), 1, {}},
      {"Enter waits for the pass of the filter typed",
       Join({Text(u"recip"), {Now(Press(KeyCode::enter))}}),
       0,
       {"/d/recipe.txt"}},
  };
  for (const WayCase& c : cases) {
    PickerRun r(kFive, c.script);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.chosen, c.chosen) << c.name;
    // No call is held here, so the worker must be able to end by itself.
    EXPECT_TRUE(r.worker_left) << c.name;
  }
}

TEST(Picker, TabAndShiftTabMark) {
  // Tab marks the row and then moves down: row 0 is marked, Tab goes to 1, Down to 2, and the
  // second Tab marks 2.
  PickerRun down(kFive, {Press(KeyCode::tab), Press(KeyCode::down), Press(KeyCode::tab), Press(KeyCode::enter)}, {},
                 true);
  EXPECT_EQ(down.chosen, (std::vector<std::string>{"/d/report.txt", "/d/other.txt"}));
  // Shift-Tab marks and moves up; the marked ones come out in the order
  // they were marked.
  PickerRun up(kFive,
               {Press(KeyCode::down), Press(KeyCode::down), Press(KeyCode::back_tab), Press(KeyCode::back_tab),
                Press(KeyCode::enter)},
               {}, true);
  EXPECT_EQ(up.chosen, (std::vector<std::string>{"/d/other.txt", "/d/readme.md"}));
  // A mark taken back leaves the order; marked again it comes last.
  PickerRun again(
      kFive,
      {Press(KeyCode::tab), Press(KeyCode::tab), Press(KeyCode::tab), Press(KeyCode::up), Press(KeyCode::up),
       Press(KeyCode::up), Press(KeyCode::tab), Press(KeyCode::up), Press(KeyCode::tab), Press(KeyCode::enter)},
      {}, true);
  // Three Tabs mark rows 0, 1 and 2, three Ups return to row 0, and the next Tab takes its mark
  // back and moves on to row 1. Up and Tab mark row 0 again, now behind the other two.
  EXPECT_EQ(again.chosen, (std::vector<std::string>{"/d/readme.md", "/d/other.txt", "/d/report.txt"}));
  EXPECT_EQ(up.frame.lines[1].text, u"  1/5 of 5  (2 marked)");
  EXPECT_EQ(up.frame.lines[2].text.substr(0, 15), u"> /d/report.txt");
  // The mark has the second cell of the margin and the selection the first, so a row can show
  // both.
  EXPECT_EQ(up.frame.lines[3].text, u" */d/readme.md");
  // The terminal colours the prompt and the marks.
  EXPECT_EQ(up.frame.lines[0].spans, (std::vector<Span>{{0, 2, Paint::prompt}}));
  EXPECT_EQ(up.frame.lines[3].spans, (std::vector<Span>{{1, 2, Paint::mark}}));
  EXPECT_TRUE(up.frame.lines[5].spans.empty());
  // Without -m Tab marks nothing.
  PickerRun single(kFive, {Press(KeyCode::tab), Press(KeyCode::enter)});
  // Report is printed, so without marking Tab does not move the selection either.
  EXPECT_EQ(single.chosen, std::vector<std::string>{"/d/report.txt"});
}

TEST(Picker, DirectoryEntriesArePrintedAsPathsToOpen) {
  const std::u16string sep(1, platform::PathSeparator());
  struct Case {
    std::u16string dir;
    std::string printed;
  };
  // A separator is added only where the folder does not end in one: "dir/" gives "dir/passwd",
  // with the slash as it was typed even where the platform's own separator differs.
  const Case cases[] = {
      {u"/etc", platform::NameToBytes(u"/etc" + sep + u"passwd")},
      {u".", platform::NameToBytes(u"." + sep + u"passwd")},
      {u"dir/", "dir/passwd"},
  };
  for (const Case& c : cases) {
    // The names and the folder flags run side by side: ".." and "ssh" are folders, "passwd" is a
    // file.
    DirectoryEntries dir{c.dir, {u"..", u"passwd", u"ssh"}, {true, false, true}};
    // For "dir/" the record holds a doubled separator, yet the path printed has one: it is made
    // from the folder and the name, not from the record.
    PickerRun r({c.dir + sep + u"..", c.dir + sep + u"passwd", c.dir + sep + u"ssh"},
                {Quiet(), Press(KeyCode::down), Press(KeyCode::enter)}, dir);
    EXPECT_EQ(r.chosen, std::vector<std::string>{c.printed});
    // The folder above the list; folders carry a slash.
    EXPECT_EQ(r.frame.lines[2].text.substr(0, 5), u"  in ");
    EXPECT_EQ(r.frame.lines[3].text, u"  ../");
    EXPECT_EQ(r.frame.lines[4].text.substr(0, 8), u"> passwd");
    EXPECT_EQ(r.frame.lines[5].text, u"  ssh/");
  }
}

// ---- what is printed: --print-query, --expect -----------------------------

TEST(PickerKeys, NamesOfKeys) {
  struct Case {
    std::u16string name;
    bool known;
    Key key;
  };
  // A Ctrl key is the control character of its letter, so ctrl-o is 0x0F. "esc" stands here twice,
  // as a key code and as 0x1B, because SameKey has to treat both forms as one key. Names are
  // matched as written, in lower case, and a single character other than a blank names itself.
  const Case cases[] = {
      {u"ctrl-o", true, Key{KeyCode::character, 0x0F}},
      {u"alt-x", true, Key{KeyCode::character, U'x', true}},
      {u"alt-\u00e9", true, Key{KeyCode::character, U'\u00e9', true}},
      {u"alt-bspace", true, Key{KeyCode::backspace, 0, true}},
      {u"f2", true, Key{KeyCode::function, 2}},
      {u"f12", true, Key{KeyCode::function, 12}},
      {u"pgdn", true, Key{KeyCode::page_down}},
      {u"esc", true, Key{KeyCode::escape}},
      {u"space", true, Key{KeyCode::character, U' '}},
      {u"j", true, Key{KeyCode::character, U'j'}},
      {u":", true, Key{KeyCode::character, U':'}},
      {u"\u00e9", true, Key{KeyCode::character, U'\u00e9'}},
      // Enter, Tab, Esc and Backspace as the control characters terminals send.
      {u"enter", true, Key{KeyCode::character, U'\r'}},
      {u"tab", true, Key{KeyCode::character, U'\t'}},
      {u"esc", true, Key{KeyCode::character, 0x1B}},
      {u"bspace", true, Key{KeyCode::character, 0x7F}},
      {u"jk", false, {}},
      {u" ", false, {}},
      {u"f13", false, {}},
      {u"f0", false, {}},
      {u"ctrl-", false, {}},
      {u"ctrl-1", false, {}},
      {u"alt-xy", false, {}},
      {u"", false, {}},
      {u"Enter", false, {}},
  };
  for (const Case& c : cases) {
    Key key;
    EXPECT_EQ(ParseKeyName(c.name, key), c.known) << platform::NameToBytes(c.name);
    // For a name that is refused the test asks nothing of key.
    if (c.known) {
      EXPECT_TRUE(SameKey(key, c.key)) << platform::NameToBytes(c.name);
    }
  }
  std::vector<Key> keys;
  std::vector<std::u16string> names;
  std::u16string bad;
  // An empty name between two commas is an error, not skipped, and bad holds the very piece that
  // failed, here an empty one.
  EXPECT_FALSE(ParseKeyList(u"ctrl-o,,f2", keys, names, bad));
  EXPECT_EQ(bad, u"");
  EXPECT_FALSE(ParseKeyList(u"ctrl-o,ctrl-ö", keys, names, bad));
  EXPECT_EQ(bad, u"ctrl-ö");
}

TEST(PickerKeys, Bindings) {
  struct Case {
    std::u16string text;
    // Serves as the message expected and as the sign of the outcome: if it is empty, parsing must
    // succeed and the binding is looked up.
    std::string why;  // empty: parsed
    Key key;          // a key bound, and its action
    Action action;
  };
  const Key ctrl_a{KeyCode::character, 0x01};
  // A comma or a colon can be the key itself: ",:abort" binds the comma, and in
  // "a:up,::clear-query" the second binding is for the colon. The action is all that follows the
  // key's colon, hence "accept:abort" as one unknown name. Of two bindings for one key the later
  // wins, and one bad piece fails the whole text.
  const Case cases[] = {
      {u"ctrl-a:accept", "", ctrl_a, Action::accept},
      {u"ctrl-a:first,ctrl-e:last", "", Key{KeyCode::character, 0x05}, Action::last},
      {u"enter:toggle+down", "", Key{KeyCode::character, U'\r'}, Action::mark_down},
      {u"j:down", "", Key{KeyCode::character, U'j'}, Action::down},
      {u"alt-x:kill-line", "", Key{KeyCode::character, U'x', true}, Action::delete_to_end},
      {u",:abort", "", Key{KeyCode::character, U','}, Action::quit},
      {u"a:up,::clear-query", "", Key{KeyCode::character, U':'}, Action::clear_filter},
      {u"x:up,x:down", "", Key{KeyCode::character, U'x'}, Action::down},
      {u"esc:ignore", "", Key{KeyCode::escape}, Action::none},
      {u"ctrl-l:parent-folder", "", Key{KeyCode::character, 0x0C}, Action::folder_up},
      {u"", "needs KEY:ACTION", {}, Action::none},
      {u"ctrl-a", "'ctrl-a' is not KEY:ACTION", {}, Action::none},
      {u"ctrl-a:accept,ctrl-b", "'ctrl-b' is not KEY:ACTION", {}, Action::none},
      {u"ctrl-1:accept", "unknown key 'ctrl-1'", {}, Action::none},
      {u"ctrl-a:", "unknown action ''", {}, Action::none},
      {u"ctrl-a:bogus", "unknown action 'bogus'", {}, Action::none},
      {u"ctrl-a:accept:abort", "unknown action 'accept:abort'", {}, Action::none},
      {u"ctrl-a:Accept", "unknown action 'Accept'", {}, Action::none},
  };
  for (const Case& c : cases) {
    std::vector<KeyBinding> bound;
    std::string why;
    const std::string name = platform::NameToBytes(c.text);
    EXPECT_EQ(ParseBindings(c.text, bound, why), c.why.empty()) << name;
    EXPECT_EQ(why, c.why) << name;
    if (c.why.empty()) {
      EXPECT_EQ(ActionFor(c.key, bound), c.action) << name;
    }
  }
  // A key not bound keeps its own action.
  std::vector<KeyBinding> bound;
  std::string why;
  ASSERT_TRUE(ParseBindings(u"ctrl-a:accept", bound, why));
  // Ctrl-E is 0x05. It still moves to the end of the filter, since only Ctrl-A was bound.
  EXPECT_EQ(ActionFor(Key{KeyCode::character, 0x05}, bound), Action::end);
}

TEST(PickerMouse, SgrReports) {
  struct Case {
    // What follows the start of an SGR mouse report: button, column and row, then M for a press or
    // m for a release.
    std::string_view rest;
    bool used;
    Mouse mouse;
  };
  // The report gives the column first and counts from 1, while Mouse holds the row first and
  // counts from 0: "0;5;3M" becomes row 2, column 4. A column of 0 is therefore refused, as is a
  // number far too large for a screen.
  const Case cases[] = {
      {"0;5;3M", true, {MouseKind::press, 2, 4}},
      {"0;1;1M", true, {MouseKind::press, 0, 0}},
      {"4;12;7M", true, {MouseKind::press, 6, 11}},  // with Shift
      {"16;120;40M", true, {MouseKind::press, 39, 119}},
      {"64;1;2M", true, {MouseKind::wheel_up, 1, 0}},
      {"65;3;4M", true, {MouseKind::wheel_down, 3, 2}},
      {"0;5;3m", false, {}},   // the release
      {"2;5;3M", false, {}},   // the right button
      {"1;5;3M", false, {}},   // the middle one
      {"32;5;3M", false, {}},  // a drag
      {"0;0;3M", false, {}},
      {"0;5M", false, {}},
      {"0;5;3", false, {}},
      {"0;5;3;M", false, {}},
      {"x;5;3M", false, {}},
      {"0;5;3x", false, {}},
      {"", false, {}},
      {"0;9999999;3M", false, {}},
  };
  for (const Case& c : cases) {
    Mouse mouse;
    EXPECT_EQ(ParseSgrMouse(c.rest, mouse), c.used) << c.rest;
    if (c.used) {
      // Compared as int so that a failure prints a readable number.
      EXPECT_EQ(int(mouse.kind), int(c.mouse.kind)) << c.rest;
      EXPECT_EQ(mouse.row, c.mouse.row) << c.rest;
      EXPECT_EQ(mouse.column, c.mouse.column) << c.rest;
    }
  }
}

// The names have no blanks and no extension, so a test can find where a name ends on a padded
// screen line.
std::vector<std::u16string> Files(int n) {
  std::vector<std::u16string> files;
  for (int k = 0; k < n; ++k) files.push_back(u"/d/file" + platform::Utf8ToUtf16(std::to_string(k)));
  return files;
}

// On eight rows the list starts on the third line (the first with a header
// of one line) and has six rows.
TEST(PickerMouse, ClicksSelectAndChoose) {
  Options header;
  header.header = u"pick";
  const MouseKind up = MouseKind::wheel_up, down = MouseKind::wheel_down;
  const WayCase cases[] = {
      {"a click selects", {MouseAt(3, 5), Press(KeyCode::enter)}, 0, {"/d/readme.md"}},
      {"a double click chooses", {MouseAt(4, 5), MouseAt(4, 20)}, 0, {"/d/other.txt"}},
      // The second click chose nothing: Up moves from it.
      {"two clicks on two rows",
       {MouseAt(3, 5), MouseAt(4, 5), Press(KeyCode::up), Press(KeyCode::enter)},
       0,
       {"/d/readme.md"}},
      {"a click elsewhere between two is no double click",
       {MouseAt(3, 5), MouseAt(0, 5), MouseAt(3, 5), Press(KeyCode::down), Press(KeyCode::enter)},
       0,
       {"/d/other.txt"}},
      {"the prompt and the count line are no rows",
       Join(
           {Text(u"re"),
            {MouseAt(0, 1), MouseAt(0, 1), MouseAt(1, 3), MouseAt(1, 3), Press(KeyCode::down), Press(KeyCode::enter)}}),
       0,
       {"/d/readme.md"}},
      {"below the last row is no row", {MouseAt(7, 3), MouseAt(7, 3), Press(KeyCode::enter)}, 0, {"/d/report.txt"}},
      {"beyond the right edge is no row", {MouseAt(3, 40), Press(KeyCode::enter)}, 0, {"/d/report.txt"}},
      {"a double click on a filtered list", Join({Text(u"o"), {MouseAt(3, 2), MouseAt(3, 2)}}), 0, {"/d/other.txt"}},
      {"the wheel where nothing scrolls moves the selection",
       {MouseAt(2, 5, down), Press(KeyCode::enter)},
       0,
       {"/d/notes.txt"}},
      {"the wheel up at the top",
       {MouseAt(2, 5, down), MouseAt(5, 5, up), MouseAt(5, 5, up), Press(KeyCode::enter)},
       0,
       {"/d/report.txt"}},
  };
  for (const WayCase& c : cases) {
    PickerRun r(kFive, c.script);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.chosen, c.chosen) << c.name;
  }
  PickerRun below_header(kFive, {MouseAt(2, 5), MouseAt(3, 5), Press(KeyCode::enter)}, {}, false, 40, header);
  EXPECT_EQ(below_header.chosen, std::vector<std::string>{"/d/report.txt"});
}

TEST(PickerMouse, TheWheelScrollsThreeRows) {
  const MouseKind up = MouseKind::wheel_up, down = MouseKind::wheel_down;
  struct Case {
    const char* name;
    std::vector<Step> script;
    std::u16string top;  // the first row shown
    std::string chosen;
  };
  const Case cases[] = {
      {"a notch down", {MouseAt(4, 5, down)}, u"/d/file3", "/d/file3"},
      {"two down, one up", {MouseAt(4, 5, down), MouseAt(4, 5, down), MouseAt(4, 5, up)}, u"/d/file3", "/d/file3"},
      // Twenty rows, six on screen: the last page starts at 14, the
      // selection goes on to the end.
      {"down to the end", std::vector<Step>(7, MouseAt(4, 5, down)), u"/d/file14", "/d/file19"},
      {"the selection keeps its line",
       {Press(KeyCode::down), Press(KeyCode::down), MouseAt(4, 5, down)},
       u"/d/file3",
       "/d/file5"},
      // A click after scrolling is on the rows shown.
      {"a click on a scrolled list",
       {MouseAt(4, 5, down), MouseAt(4, 5, down), MouseAt(3, 5)},
       u"/d/file6",
       "/d/file7"},
  };
  for (const Case& c : cases) {
    std::vector<Step> script = c.script;
    // Quiet has the scrolled list drawn before Enter leaves, so that the last frame is the one to
    // look at.
    script.push_back(Quiet());
    script.push_back(Press(KeyCode::enter));
    PickerRun r(Files(20), script);
    // The name on the list's first line, without the margin, the padding and the bar.
    const std::u16string& line = r.frame.lines[2].text;
    // The name runs from behind the two cells of the margin to the first blank or bar.
    EXPECT_EQ(line.substr(2, line.find_first_of(u" \u2502", 2) - 2), c.top) << c.name;
    EXPECT_EQ(r.chosen, std::vector<std::string>{c.chosen}) << c.name;
  }
}

// Two presses on a row are a double click only within the time.
TEST(PickerMouse, DoubleClickTime) {
  struct Case {
    int gap_ms;
    int second_row;
    Picker::Outcome outcome;
  };
  // The limit itself still counts as a double click and one millisecond more does not. A second
  // press on another row never does, however soon it comes.
  const Case cases[] = {
      {0, 2, Picker::Outcome::accept},
      {kDoubleClickMs, 2, Picker::Outcome::accept},
      {kDoubleClickMs + 1, 2, Picker::Outcome::go_on},
      {100, 3, Picker::Outcome::go_on},
  };
  Options o;
  Entries e;
  for (const std::u16string& r : kFive) e.Add(r);
  e.wake = [] {};
  Plugin plugin{FakeMatch, nullptr};
  std::thread worker([&] { Work(plugin, e); });
  {
    Picker p(o, e, {});
    // The clicks go straight to the picker, with no terminal to wait for the pass, so the test
    // waits until the rows are there. Running is asked under e.m because the worker changes the
    // entries.
    for (;;) {
      {
        std::lock_guard guard(e.m);
        if (!e.Running()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    p.Render(8, 40);
    // The times are passed in, so the test is exact and does not depend on how fast it runs.
    const Picker::Clock::time_point t0{};
    for (const Case& c : cases) {
      EXPECT_EQ(p.OnMouse({MouseKind::press, 2, 3}, 8, 40, t0), Picker::Outcome::go_on) << c.gap_ms;
      EXPECT_EQ(p.OnMouse({MouseKind::press, c.second_row, 3}, 8, 40, t0 + std::chrono::milliseconds(c.gap_ms)),
                c.outcome)
          << c.gap_ms << " ms, row " << c.second_row;
      // The next case starts afresh.
      p.OnMouse({MouseKind::press, 0, 0}, 8, 40, t0);
    }
  }
  StopWorker(e, 1000);
  worker.join();
}

TEST(Picker, BindingsApply) {
  struct Case {
    const char* name;
    std::vector<std::u16string> bind;
    std::vector<Step> script;
    int status;
    std::vector<std::string> chosen;
  };
  // Each case ends differently if its binding is not applied. Enter bound to down moves to readme
  // and Ctrl-Y then accepts it; "previous-history" replaces Ctrl-P's move up, so the selection
  // stays on readme instead of going back to report.
  const Case cases[] = {
      {"last and first",
       {u"ctrl-o:last,ctrl-t:first"},
       {Ctrl('o'), Ctrl('t'), Ctrl('o'), Press(KeyCode::enter)},
       0,
       {"/d/recipe.txt"}},
      // The last --bind of a key counts.
      {"two --bind of one key",
       {u"ctrl-o:first", u"ctrl-o:last"},
       {Ctrl('o'), Press(KeyCode::enter)},
       0,
       {"/d/recipe.txt"}},
      {"Enter bound elsewhere", {u"enter:down,ctrl-y:accept"}, {Press(KeyCode::enter), Ctrl('y')}, 0, {"/d/readme.md"}},
      {"a character bound is not typed", {u"j:down"}, {Char(U'j'), Press(KeyCode::enter)}, 0, {"/d/readme.md"}},
      {"ignore takes a key's action away",
       {u"ctrl-g:ignore"},
       {Ctrl('g'), Press(KeyCode::enter)},
       0,
       {"/d/report.txt"}},
      {"clear-query",
       {u"ctrl-q:clear-query"},
       Join({Text(u"zz"), {Ctrl('q'), Press(KeyCode::enter)}}),
       0,
       {"/d/report.txt"}},
      // Without the binding Ctrl-K moves up and "notesxx" matches nothing.
      {"kill-line",
       {u"ctrl-k:kill-line"},
       Join({Text(u"notesxx"), {Press(KeyCode::left), Press(KeyCode::left), Ctrl('k'), Press(KeyCode::enter)}}),
       0,
       {"/d/notes.txt"}},
      {"previous-history without a history does nothing",
       {u"ctrl-p:previous-history"},
       {Press(KeyCode::down), Ctrl('p'), Press(KeyCode::enter)},
       0,
       {"/d/readme.md"}},
      {"abort", {u"q:abort"}, {Char(U'q')}, 130, {}},
  };
  for (const Case& c : cases) {
    Options o;
    o.bind = c.bind;
    PickerRun r(kFive, c.script, {}, false, 40, o);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.chosen, c.chosen) << c.name;
  }
  // toggle marks without moving; toggle-all turns every row's mark.
  Options o;
  o.bind = {u"ctrl-x:toggle,ctrl-a:toggle-all"};
  // Three toggles leave report marked, which also shows that toggle does not move: otherwise three
  // rows would be marked. Toggle-all then unmarks report and marks the other four, in the order of
  // the list.
  PickerRun marks(kFive, {Ctrl('x'), Ctrl('x'), Ctrl('x'), Ctrl('a'), Press(KeyCode::enter)}, {}, true, 40, o);
  EXPECT_EQ(marks.chosen, (std::vector<std::string>{"/d/readme.md", "/d/other.txt", "/d/notes.txt", "/d/recipe.txt"}));
}

TEST(Picker, PrintQueryAndExpect) {
  struct Case {
    const char* name;
    Options o;
    std::vector<Step> script;
    int status;
    std::vector<std::string> printed;
  };
  Options query, expect, both;
  query.print_query = true;
  expect.expect = u"ctrl-o,alt-x,f2";
  both.print_query = true;
  both.expect = expect.expect;
  // The order printed is the filter, then the key, then the choices, each on its own line and the
  // first two only when asked for. With --expect Enter still gives a line, an empty one, so that a
  // reader can count on the position. The filter is printed with status 1 too, but nothing is when
  // the picker is left.
  const Case cases[] = {
      {"the filter first", query, Join({Text(u"recip"), {Press(KeyCode::enter)}}), 0, {"recip", "/d/recipe.txt"}},
      {"the filter also when nothing matches", query, Join({Text(u"zz"), {Press(KeyCode::enter)}}), 1, {"zz"}},
      {"Enter is an empty line", expect, {Press(KeyCode::down), Press(KeyCode::enter)}, 0, {"", "/d/readme.md"}},
      {"an expected key chooses and is named",
       expect,
       {Press(KeyCode::down), Ctrl('o')},
       0,
       {"ctrl-o", "/d/readme.md"}},
      {"an Alt key", expect, {Alt(U'x')}, 0, {"alt-x", "/d/report.txt"}},
      {"the filter, then an empty line for Enter",
       both,
       Join({Text(u"note"), {Press(KeyCode::enter)}}),
       0,
       {"note", "", "/d/notes.txt"}},
      {"the filter, then the key",
       both,
       Join({Text(u"other"), {{Pressed(Key{KeyCode::function, 2}), true, {}}}}),
       0,
       {"other", "f2", "/d/other.txt"}},
      {"a key not expected does its own work",
       expect,
       {Ctrl('n'), Ctrl('p'), Ctrl('o')},
       0,
       {"ctrl-o", "/d/report.txt"}},
      {"Esc prints nothing", both, {Ctrl('g')}, 130, {}},
  };
  for (const Case& c : cases) {
    PickerRun r(kFive, c.script, {}, false, 40, c.o);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.chosen, c.printed) << c.name;
  }
}

TEST(Picker, PromptAndHeader) {
  Options o;
  o.prompt = u"files: ";
  o.header = u"pick one\nor two";
  PickerRun r(kFive, Join({Text(u"re"), {Press(KeyCode::left), Quiet(), Ctrl('c')}}), {}, false, 40, o);
  EXPECT_EQ(r.frame.lines[0].text, u"files: re");
  // Seven cells of prompt and two letters make 9; Left takes the cursor back to 8.
  EXPECT_EQ(r.frame.cursor_column, 8);
  // The three matches of "re" are counted against all five entries.
  EXPECT_EQ(r.frame.lines[1].text, u"  1/3 of 5");
  EXPECT_EQ(r.frame.lines[2].text, u"pick one");
  EXPECT_EQ(r.frame.lines[3].text, u"or two");
  EXPECT_EQ(r.frame.lines[4].text.substr(0, 15), u"> /d/report.txt");
  EXPECT_EQ(r.frame.lines[6].text, u"  /d/recipe.txt");
  // Eight rows leave four for the list: a page is four.
  PickerRun all(kFive, {Press(KeyCode::page_down), Quiet(), Ctrl('c')}, {}, false, 40, o);
  EXPECT_EQ(all.frame.lines[4].text, u"  /d/readme.md");
  EXPECT_EQ(all.frame.lines[7].text.substr(0, 15), u"> /d/recipe.txt");
}

// ---- folders entered and left --------------------------------------------

TEST(PickerFolders, ParentFolder) {
  const std::u16string s(1, platform::PathSeparator());
  // The parent is found from the text alone. Where the name ends in "." or ".." nothing can be cut
  // off, since cutting "dir/.." gives "dir", a folder below and not above; another ".." is added
  // instead. The root is its own parent.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"dir", u"."}, {u"dir/sub", u"dir"},     {u"dir/sub/", u"dir"},      {u"/etc", u"/"},
      {u"/", u"/"},   {u".", u"." + s + u".."}, {u"..", u".." + s + u".."}, {u"dir/..", u"dir/.." + s + u".."},
  };
  for (const auto& [dir, parent] : cases) EXPECT_EQ(ParentFolder(dir), parent) << platform::NameToBytes(dir);
}

TEST(PickerFolders, RightEntersLeftGoesUp) {
  siftkit::testing::ScratchDir scratch("picker-folders", u"top");
  const std::u16string top = scratch.path().u16string(), s(1, platform::PathSeparator());
  std::filesystem::create_directories(scratch.path() / "src" / "deep");
  std::ofstream(scratch.path() / "src" / "main.c").put('x');
  std::ofstream(scratch.path() / "src" / "deep" / "leaf.txt").put('x');
  std::ofstream(scratch.path() / "readme").put('x');
  // Each run reads the folder afresh and starts at top. Two hundred columns leave the paths room
  // to be shown uncut.
  auto run = [&](std::vector<Step> script, const Options& with = {}) {
    DirectoryEntries dir;
    std::vector<std::u16string> paths;
    std::string why;
    EXPECT_TRUE(ReadFolder(top, dir, paths, why)) << why;
    return std::make_unique<PickerRun>(paths, std::move(script), std::move(dir), with.multi, 200, with);
  };
  const std::string in_src = platform::NameToBytes(top + s + u"src" + s);
  struct Case {
    const char* name;
    std::vector<Step> script;
    std::vector<std::string> printed;
  };
  // After Right into src the filter is empty and ".." is selected, so a second Right goes up
  // again. Left goes up only on an empty filter: in the case with "xmain" Ctrl-H deletes the x,
  // and the Left after it, with the cursor already at the start, must stay in src for main.c to be
  // found.
  const Case cases[] = {
      // The filter clears on entering; Enter prints the path joined as typed.
      {"Right enters",
       Join({Text(u"src"), {Press(KeyCode::right), Quiet()}, Text(u"main"), {Press(KeyCode::enter)}}),
       {in_src + "main.c"}},
      {"Ctrl-L enters, twice",
       Join({Text(u"src"),
             {Ctrl('l')},
             Text(u"deep"),
             {Ctrl('l'), Quiet(), Press(KeyCode::down), Press(KeyCode::enter)}}),
       {in_src + platform::NameToBytes(u"deep" + s) + "leaf.txt"}},
      {"Right on .. goes up",
       Join({Text(u"src"), {Press(KeyCode::right), Press(KeyCode::right)}, Text(u"readme"), {Press(KeyCode::enter)}}),
       {platform::NameToBytes(top + s) + "readme"}},
      {"Left on an empty filter goes up",
       Join({Text(u"src"), {Press(KeyCode::right), Press(KeyCode::left)}, Text(u"readme"), {Press(KeyCode::enter)}}),
       {platform::NameToBytes(top + s) + "readme"}},
      // Up, the folder left is the one selected.
      {"Left selects the folder left",
       Join({Text(u"src"), {Press(KeyCode::right), Press(KeyCode::left), Press(KeyCode::enter)}}),
       {platform::NameToBytes(top + s) + "src"}},
      {"Ctrl-H on an empty filter goes up",
       Join({Text(u"src"), {Press(KeyCode::right), Ctrl('h')}, Text(u"readme"), {Press(KeyCode::enter)}}),
       {platform::NameToBytes(top + s) + "readme"}},
      // While typing Left moves the cursor, Right inside the filter too,
      // Ctrl-H deletes.
      {"Left and Right edit while typing",
       Join({Text(u"src"),
             {Press(KeyCode::right)},
             Text(u"xmain"),
             {Press(KeyCode::home), Press(KeyCode::right), Ctrl('h'), Press(KeyCode::left), Press(KeyCode::enter)}}),
       {in_src + "main.c"}},
      {"Right on a file does nothing",
       Join({Text(u"readme"), {Press(KeyCode::right), Press(KeyCode::enter)}}),
       {platform::NameToBytes(top + s) + "readme"}},
  };
  for (const Case& c : cases) {
    const auto r = run(c.script);
    EXPECT_EQ(r->chosen, c.printed) << c.name;
  }
  // The folder entered is shown above the list.
  const auto shown = run(Join({Text(u"src"), {Press(KeyCode::right), Quiet(), Ctrl('c')}}));
  EXPECT_EQ(shown->frame.lines[2].text, u"  in " + top + s + u"src" + s);
  // The three are "..", deep and main.c.
  EXPECT_EQ(shown->frame.lines[1].text, u"  1/3 of 3");
}

// ---- the history ---------------------------------------------------------

TEST(PickerHistory, CtrlPAndCtrlNGoThroughEarlierFilters) {
  History h;
  // The oldest comes first, so Ctrl-P begins at the end of the list.
  h.filters = {u"notes", u"recipe"};
  struct Case {
    const char* name;
    std::vector<Step> script;
    std::u16string filter;
    std::vector<std::string> chosen;
  };
  // Both ends hold: a third Ctrl-P stays on "notes", the oldest, and a third Ctrl-N stays on "re",
  // the text typed before going back, which is kept meanwhile.
  const Case cases[] = {
      {"Ctrl-P: the last", {Ctrl('p'), Press(KeyCode::enter)}, u"recipe", {"/d/recipe.txt"}},
      {"Ctrl-P twice: the one before",
       {Ctrl('p'), Ctrl('p'), Ctrl('p'), Press(KeyCode::enter)},
       u"notes",
       {"/d/notes.txt"}},
      {"Ctrl-N back to what was typed",
       Join({Text(u"re"), {Ctrl('p'), Ctrl('p'), Ctrl('n'), Ctrl('n'), Ctrl('n'), Press(KeyCode::enter)}}),
       u"re",
       {"/d/report.txt"}},
      // Up and Down, Ctrl-K and Ctrl-J still move the list.
      {"Down and Ctrl-J move",
       Join({Text(u"re"), {Press(KeyCode::down), Ctrl('j'), Ctrl('k'), Press(KeyCode::enter)}}),
       u"re",
       {"/d/readme.md"}},
  };
  for (const Case& c : cases) {
    Options o;
    Entries e;
    for (const std::u16string& r : kFive) e.Add(r);
    ScriptedTerminal t(e, c.script);
    e.wake = [&t] { t.Wake(); };
    Plugin plugin{FakeMatch, nullptr};
    std::thread worker([&] { Work(plugin, e); });
    std::vector<std::string> chosen;
    {
      Picker p(o, e, {});
      // Given before the run starts. PickerRun has no place for this, and its picker is gone
      // before its filter could be read, so the steps are spelled out here.
      p.UseHistory(&h);
      EXPECT_EQ(RunPicker(t, p, e, o, chosen), 0) << c.name;
      EXPECT_EQ(std::u16string(p.filter()), c.filter) << c.name;
      EXPECT_TRUE(p.accepted()) << c.name;
    }
    EXPECT_EQ(chosen, c.chosen) << c.name;
    // The same order as in PickerRun: the picker ends first, then the worker is stopped and
    // joined, and only then does wake let go of t.
    StopWorker(e, 1000);
    worker.join();
    e.wake = [] {};
  }
}

TEST(PickerHistory, KeptBoundedWithoutRepeats) {
  siftkit::testing::ScratchDir scratch("picker-history");
  History h{scratch.File(u"history"), {}};
  std::string why;
  ASSERT_TRUE(h.Load(why)) << why;  // not there yet: empty
  EXPECT_TRUE(h.filters.empty());
  // An empty filter is not kept, nor one equal to the last; the final "a" is, because "b" stands
  // between the two.
  for (const char16_t* f : {u"a", u"b", u"b", u"", u"a"}) ASSERT_TRUE(h.Add(f, why)) << why;
  History again{h.path, {}};
  ASSERT_TRUE(again.Load(why));
  EXPECT_EQ(again.filters, (std::vector<std::u16string>{u"a", u"b", u"a"}));
  // Another run's filter, added since this one loaded, stays.
  ASSERT_TRUE(again.Add(u"c", why));
  // h has not seen "c", so Add must take in what the file holds now instead of writing back its
  // own list.
  ASSERT_TRUE(h.Add(u"d", why));
  ASSERT_TRUE(again.Load(why));
  EXPECT_EQ(again.filters, (std::vector<std::u16string>{u"a", u"b", u"a", u"c", u"d"}));
  // With the five already there this makes 1010 filters. The oldest ten go, the five and n0 to n4,
  // which leaves n5 to n1004.
  for (int i = 0; i < 1005; ++i) ASSERT_TRUE(h.Add(u"n" + platform::Utf8ToUtf16(std::to_string(i)), why));
  ASSERT_TRUE(again.Load(why));
  // Has to hold before front and back are used, which an empty list does not allow.
  ASSERT_EQ(again.filters.size(), History::kMost);
  EXPECT_EQ(again.filters.front(), u"n5");
  EXPECT_EQ(again.filters.back(), u"n1004");
  // No temporary is left beside it.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(PickerHistory, ALinkIsNotFollowed) {
  if (siftkit::testing::kIsWindows) GTEST_SKIP() << "links need rights Wine's prefix may lack";
  siftkit::testing::ScratchDir scratch("picker-history-link");
  std::ofstream(scratch.path() / "elsewhere") << "kept\n";
  std::filesystem::create_symlink(scratch.path() / "elsewhere", scratch.path() / "history");
  History h{scratch.File(u"history"), {}};
  std::string why;
  EXPECT_FALSE(h.Load(why));
  EXPECT_NE(why.find("is a link that is not followed"), std::string::npos) << why;
  EXPECT_FALSE(h.Add(u"x", why));
  EXPECT_NE(why.find("is a link that is not followed"), std::string::npos) << why;
  std::string kept;
  std::getline(std::ifstream(scratch.path() / "elsewhere"), kept);
  // The refused Add has neither written through the link nor, as checked next, put a file in the
  // link's place.
  EXPECT_EQ(kept, "kept");
  EXPECT_TRUE(std::filesystem::is_symlink(scratch.path() / "history"));
}

TEST(Picker, LeavesWhileACallIsStuck) {
  // Once with Esc alone and once with Enter first: Enter waits for a pass that will not end, and
  // Esc has to get out of that wait as well.
  for (const bool enter_first : {false, true}) {
    {
      // The run before this one has released the calls, so both are set back before a new script
      // starts.
      std::lock_guard guard(g_stuck_m);
      g_released = false;
      g_stuck_calls = 0;
    }
    // No pass settles once the call is stuck: the keys come at once, the
    // first only once the worker is inside the call.
    std::vector<Step> script = Text(u"stuck");
    for (Step& s : script) s.after_pass = false;
    std::vector<Step> leave;
    if (enter_first) leave.push_back(Now(Press(KeyCode::enter)));
    leave.push_back(Now(Press(KeyCode::escape)));
    // Tells that nothing follows the Esc, which makes it a lone Esc that quits instead of the
    // start of an Alt key.
    leave.push_back(Now(Quiet()));
    // Goes with whichever key comes first, Enter or Esc, so that no key of the way out arrives
    // before the call is really stuck.
    leave.front().before = [] {
      std::unique_lock lock(g_stuck_m);
      g_stuck_cv.wait(lock, [] { return g_stuck_calls > 0; });
    };
    script.insert(script.end(), leave.begin(), leave.end());
    PickerRun r(kFive, script);
    EXPECT_EQ(r.status, 130) << enter_first;
    EXPECT_TRUE(r.chosen.empty());
    // The worker was still inside the call when the picker had left.
    EXPECT_FALSE(r.worker_left) << enter_first;
  }
}

// ---- a pass split over threads ------------------------------------------

// 20,000 entries: the first hundred slow, every thousandth rare.
std::vector<std::u16string> ManyEntries() {
  std::vector<std::u16string> all;
  for (int i = 0; i < 20000; ++i) {
    std::string path = std::string(i < 100 ? "/d/slow/" : "/d/") + "f" + std::to_string(i);
    // The rare ones are 7, 1007 and so on to 19007, twenty in all. Entry 7 is slow too: its chunk
    // ends late, yet its row has to come first.
    if (i % 1000 == 7) path += "-rare";
    all.push_back(platform::Utf8ToUtf16(path + ".txt"));
  }
  return all;
}

// Whatever the threads and the order their chunks end in, the rows are those
// of one thread, in the entries' order, also for entries that come in while
// the pass runs (the last 8,000, added once the filter is typed).
TEST(PickerThreads, TheRowsOfOneThreadInTheirOrder) {
  const std::vector<std::u16string> all = ManyEntries();
  const std::vector<std::u16string> first(all.begin(), all.begin() + 12000), later(all.begin() + 12000, all.end());
  for (const std::u16string filter : {u"rare", u"f1", u"", u"zzz"}) {
    // Worked out with a plain search, so that the result of one thread is checked as well and not
    // only used as the measure.
    std::vector<std::uint32_t> expected;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].find(filter) != std::u16string::npos) expected.push_back(std::uint32_t(i));
    std::vector<std::uint32_t> one_thread;
    Frame one_frame;
    // One thread has to come first: its rows and its frame are what the runs with 4 and 16 threads
    // are compared with.
    for (const unsigned threads : {1u, 4u, 16u}) {
      // Filled in by PickerRun's last argument before the script runs, since the entries do not
      // exist until PickerRun makes them.
      Entries* entries = nullptr;
      std::vector<Step> script;
      for (Step s : Text(filter)) script.push_back(Now(s));
      Step more = Now(Quiet());
      more.before = [&] {
        // The worker is running by now, so the entries are added under e.m. Reading is set to
        // false under the same lock and the worker is told after that, so that it cannot miss that
        // no more will come.
        std::lock_guard guard(entries->m);
        for (const std::u16string& r : later) entries->Add(r);
        entries->reading = false;
        entries->work.notify_all();
      };
      script.push_back(more);
      script.push_back(Quiet());
      script.push_back(Press(KeyCode::escape));
      script.push_back(Quiet());
      Options o;
      PickerRun r(first, script, {}, false, 40, o, threads, [&](Entries& e) {
        entries = &e;
        // Tells the worker that more entries are to come, so a pass over the first 12,000 is not
        // the end of the work.
        e.reading = true;
      });
      const std::string label = platform::Utf16ToUtf8(filter) + " over " + std::to_string(threads) + " threads";
      EXPECT_EQ(r.status, 130) << label;
      EXPECT_EQ(r.e.records.size(), all.size()) << label;
      EXPECT_EQ(r.e.matches, expected) << label;
      if (threads == 1) {
        one_thread = r.e.matches;
        one_frame = r.frame;
        continue;
      }
      EXPECT_EQ(r.e.matches, one_thread) << label;
      ASSERT_EQ(r.frame.lines.size(), one_frame.lines.size()) << label;
      for (std::size_t l = 0; l < one_frame.lines.size(); ++l)
        EXPECT_EQ(r.frame.lines[l].text, one_frame.lines[l].text) << label << ", line " << l;
    }
  }
}

// "stuck" typed, then Ctrl-U once `held` calls of it are held; the stuck
// calls counted from 0.
std::vector<Step> StuckThenCleared(int held) {
  {
    std::lock_guard guard(g_stuck_m);
    g_released = false;
    g_stuck_calls = 0;
  }
  std::vector<Step> script;
  // The keys come at once: once a call is stuck no pass settles, and a key that waited for one
  // would never come.
  for (Step s : Text(u"stuck")) script.push_back(Now(s));
  Step clear = Now(Ctrl('u'));
  // Takes held by value, since the step runs long after this function has returned. The wait has a
  // limit, so if too few threads get held the test goes on and fails on its count instead of
  // hanging.
  clear.before = [held] {
    std::unique_lock lock(g_stuck_m);
    g_stuck_cv.wait_for(lock, std::chrono::seconds(20), [held] { return g_stuck_calls >= held; });
  };
  script.push_back(clear);
  return script;
}

// A key drops every thread's chunk at its next call: with each thread held
// inside a call of the old filter, none makes another once released.
TEST(PickerThreads, ANewKeyCancelsEveryChunk) {
  for (const unsigned threads : {1u, 4u}) {
    std::vector<Step> script = StuckThenCleared(int(threads));
    // Handed out once the key has started the new pass.
    Step release = Now(Quiet());
    // Released only after Ctrl-U has been handed out, so that the calls come back to a filter that
    // is already out of date.
    release.before = Release;
    script.push_back(release);
    script.push_back(Quiet());
    script.push_back(Press(KeyCode::escape));
    script.push_back(Quiet());
    PickerRun r(ManyEntries(), script, {}, false, 40, {}, threads);
    EXPECT_EQ(r.status, 130);
    // One call for each thread and no more: a thread that went on with its old chunk after the
    // release would have raised the count.
    EXPECT_EQ(g_stuck_calls, int(threads)) << "calls of the old filter over " << threads << " threads";
    // The filter is empty again, so the new pass has to find every entry.
    EXPECT_EQ(r.e.matches.size(), 20000u) << "the new pass over " << threads << " threads";
    EXPECT_TRUE(r.worker_left);
  }
}

// A give-up is told of the filter that gave up, also when another thread was
// still inside a call of the filter before it.
TEST(PickerThreads, AGiveUpIsToldOfItsOwnFilter) {
  // One held thread is enough here: the others are free to take up the filter typed next.
  std::vector<Step> script = StuckThenCleared(1);
  for (Step s : Text(u"boom")) script.push_back(Now(s));
  // Released once a free thread has called "boom", or, as it should, has
  // waited half a second for the held call to return first.
  Step release = Now(Quiet());
  release.before = [] {
    for (int i = 0; i < 50 && g_boom_calls == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Release();
  };
  script.push_back(release);
  script.push_back(Quiet());
  script.push_back(Press(KeyCode::escape));
  script.push_back(Quiet());
  // One chunk: one thread held, three free for the next filter.
  const std::vector<std::u16string> all = ManyEntries();
  // Two hundred entries past the slow ones, so that nothing but the held call takes time. Sixty
  // columns leave the count line room for the message.
  PickerRun r({all.begin() + 200, all.begin() + 400}, script, {}, false, 60, {}, 4);
  EXPECT_EQ(r.status, 130);
  ASSERT_GE(r.frame.lines.size(), 2u);
  EXPECT_NE(r.frame.lines[1].text.find(u"Filter given up: boom"), std::u16string::npos)
      << platform::Utf16ToUtf8(r.frame.lines[1].text);
}

// ---- recent results: bounded in texts and in rows -----------------------

TEST(RecentResults, KeepTheNewestWithinTheirBounds) {
  // Only the number of rows matters for the bounds, so each list is just n times the same value.
  auto rows = [](std::size_t n) { return std::make_shared<const std::vector<std::uint32_t>>(n, 7u); };
  RecentResults r;
  // f, g, h, ...: one text more than the bound.
  for (std::size_t i = 0; i <= RecentResults::kTexts; ++i) r.Keep(std::u16string(1, char16_t(u'f' + i)), rows(2));
  EXPECT_EQ(r.Find(u"f"), nullptr) << "the oldest of one text too many goes";
  EXPECT_NE(r.Find(u"g"), nullptr);
  EXPECT_EQ(r.rows, 2 * RecentResults::kTexts);

  r.Keep(u"g", rows(5));
  EXPECT_EQ(r.Find(u"g")->size(), 5u) << "a text kept again holds its new rows";
  // Two rows are replaced by five, so the total grows by 3 and not by 5.
  EXPECT_EQ(r.rows, 2 * RecentResults::kTexts + 3);

  r.Keep(u"g", rows(RecentResults::kRows + 1));
  EXPECT_EQ(r.Find(u"g"), nullptr) << "a result beyond the bound is not kept, nor the one it replaces";

  // With "g" gone there is room for one more text, so it is the bound on rows that pushes older
  // results out here. This one leaves ten rows, enough for five of the small results.
  r.Keep(u"big", rows(RecentResults::kRows - 10));
  EXPECT_NE(r.Find(u"big"), nullptr);
  EXPECT_LE(r.rows, RecentResults::kRows);
  EXPECT_EQ(r.Find(u"h"), nullptr) << "older results make room";
  // The last text of the first loop, 'f' + kTexts, was kept latest of the small ones, so it is
  // among those that still fit.
  EXPECT_NE(r.Find(std::u16string(1, char16_t(u'f' + RecentResults::kTexts))), nullptr) << "the newest stay";
}

}  // namespace
}  // namespace picker_test
