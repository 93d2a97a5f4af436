// Windows: the console's key records as the picker's keys, and the picker
// driven by scripted input records through that translation.
#include <gtest/gtest.h>

#include "interactive_console_keys.h"
#include "interactive_keys.h"
#include "picker_script.h"

namespace picker_test {
namespace {

// Builds one key record in the console's own layout. The defaults give a single press with no
// modifier held; a release needs down = false. The braces zero the scan code, which no case sets.
KEY_EVENT_RECORD Record(WORD vk, wchar_t ch, DWORD state = 0, bool down = true, WORD repeat = 1) {
  KEY_EVENT_RECORD k{};
  k.bKeyDown = down;
  k.wRepeatCount = repeat;
  k.wVirtualKeyCode = vk;
  k.uChar.UnicodeChar = ch;
  k.dwControlKeyState = state;
  return k;
}

// Takes the place of a loaded plug-in's match function. Case counts, and an empty filter is found
// at position 0, so it matches every path.
std::int32_t SIFTKIT_CALL Holds(const siftkit_char* filter, const siftkit_char* path) {
  return std::wstring(path).find(filter) != std::wstring::npos ? 1 : 0;
}

struct RecordCase {
  const char* name;
  std::vector<KEY_EVENT_RECORD> records;
  // Compared whole and in order: an empty list demands that the records give no key, while
  // Action::none demands a key that is bound to nothing.
  std::vector<Action> actions;  // what the keys do in the picker
  char32_t ch;                  // the character of the last key, where it is one
};

TEST(ConsoleKeys, RecordsBecomeKeys) {
  const RecordCase cases[] = {
      {"a letter", {Record('A', L'a')}, {Action::insert}, U'a'},
      {"a release is nothing", {Record('A', L'a', 0, false)}, {}, 0},
      {"Alt and b moves by a word", {Record('B', L'b', LEFT_ALT_PRESSED)}, {Action::word_left}, U'b'},
      {"Alt and Backspace", {Record(VK_BACK, L'\b', LEFT_ALT_PRESSED)}, {Action::delete_word_before}, 0},
      {"Alt and d", {Record('D', L'd', RIGHT_ALT_PRESSED)}, {Action::delete_word_after}, U'd'},
      {"AltGr types its character", {Record('Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED)}, {Action::insert}, U'@'},
      {"an unknown Alt key does nothing", {Record('Q', L'q', LEFT_ALT_PRESSED)}, {Action::none}, U'q'},
      {"Ctrl-J moves down", {Record('J', L'\n', LEFT_CTRL_PRESSED)}, {Action::down}, U'\n'},
      {"Ctrl-K moves up", {Record('K', 0x0B, RIGHT_CTRL_PRESSED)}, {Action::up}, 0x0B},
      {"Ctrl and a letter without a character",
       {Record('N', 0, LEFT_CTRL_PRESSED)},
       {Action::history_on_or_down},
       0x0E},
      {"Ctrl-C is a key, not a signal", {Record('C', 0x03, LEFT_CTRL_PRESSED)}, {Action::quit}, 0x03},
      {"Enter", {Record(VK_RETURN, L'\r')}, {Action::accept}, 0},
      {"Esc", {Record(VK_ESCAPE, 0x1B)}, {Action::quit}, 0},
      {"Tab marks down", {Record(VK_TAB, L'\t')}, {Action::mark_down}, 0},
      {"Shift-Tab marks up", {Record(VK_TAB, L'\t', SHIFT_PRESSED)}, {Action::mark_up}, 0},
      {"arrows and pages",
       {Record(VK_UP, 0), Record(VK_NEXT, 0), Record(VK_HOME, 0)},
       {Action::up, Action::page_down, Action::start},
       0},
      {"Shift alone is nothing", {Record(VK_SHIFT, 0, SHIFT_PRESSED)}, {}, 0},
      {"a repeated key counts as often",
       {Record('X', L'x', 0, true, 3)},
       {Action::insert, Action::insert, Action::insert},
       U'x'},
      {"a surrogate pair is one character", {Record(0, 0xD83D), Record(0, 0xDE00)}, {Action::insert}, U'\U0001F600'},
      {"a character typed with Alt on the keypad comes on Alt's release",
       {Record(VK_NUMPAD2, 0, LEFT_ALT_PRESSED), Record(VK_MENU, L'\u00e9', 0, false)},
       {Action::insert},
       U'\u00e9'},
  };
  for (const RecordCase& c : cases) {
    // A new translator for each case, since state has to last from one record to the next and must
    // not leak into another case. 0xD83D alone is no character; with 0xDE00 after it the halves
    // 0x3D and 0x200 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    ConsoleKeys translate;
    std::vector<Key> keys;
    // Keys gather over the calls, so one record may add none (a release) or several (a repeat
    // count of 3 adds three).
    for (const KEY_EVENT_RECORD& r : c.records) translate.Translate(r, keys);
    std::vector<Action> actions;
    for (const Key& k : keys) actions.push_back(ActionFor(k));
    EXPECT_EQ(actions, c.actions) << c.name;
    // A release leaves keys empty, where back() would be undefined. A case with ch 0 skips the
    // check, as Enter does although its record carries a carriage return.
    if (!keys.empty() && c.ch != 0) {
      EXPECT_EQ(keys.back().ch, c.ch) << c.name;
    }
  }
}

// Takes x before y, while a Mouse lists row before column: MouseRecord(4, 3, left) is expected as
// {press, 3, 4}. The buttons are those down at the time of the event, so 0 stands for a release.
MOUSE_EVENT_RECORD MouseRecord(SHORT x, SHORT y, DWORD buttons, DWORD flags = 0) {
  MOUSE_EVENT_RECORD m{};
  m.dwMousePosition = COORD{x, y};
  m.dwButtonState = buttons;
  m.dwEventFlags = flags;
  return m;
}

// The wheel's distance rides in the high word of the button state.
DWORD Wheel(int delta) { return DWORD(WORD(SHORT(delta))) << 16; }

TEST(ConsoleKeys, MouseRecordsBecomeReports) {
  constexpr DWORD left = FROM_LEFT_1ST_BUTTON_PRESSED;
  // The edges are inclusive, 80 columns by 25 rows. In the scrolled window the top is buffer row
  // 100, so a record at y 105 must be reported as row 5.
  const SMALL_RECT window{0, 0, 79, 24}, scrolled{0, 100, 79, 124};
  struct Case {
    const char* name;
    SMALL_RECT window;
    std::vector<MOUSE_EVENT_RECORD> records;
    std::vector<Mouse> reports;
  };
  const Case cases[] = {
      {"a press, its release", window, {MouseRecord(4, 3, left), MouseRecord(4, 3, 0)}, {{MouseKind::press, 3, 4}}},
      {"a double click is a second press",
       window,
       {MouseRecord(4, 3, left), MouseRecord(4, 3, 0), MouseRecord(4, 3, left, DOUBLE_CLICK)},
       {{MouseKind::press, 3, 4}, {MouseKind::press, 3, 4}}},
      {"cells counted from the window's top", scrolled, {MouseRecord(2, 105, left)}, {{MouseKind::press, 5, 2}}},
      {"the right button", window, {MouseRecord(4, 3, RIGHTMOST_BUTTON_PRESSED)}, {}},
      // The left button pressed while the right is down is a press still.
      {"the left with the right held",
       window,
       {MouseRecord(4, 3, RIGHTMOST_BUTTON_PRESSED), MouseRecord(4, 3, RIGHTMOST_BUTTON_PRESSED | left)},
       {{MouseKind::press, 3, 4}}},
      {"a drag is one press",
       window,
       {MouseRecord(4, 3, left), MouseRecord(5, 4, left, MOUSE_MOVED)},
       {{MouseKind::press, 3, 4}}},
      {"the wheel forward", window, {MouseRecord(1, 2, Wheel(120), MOUSE_WHEELED)}, {{MouseKind::wheel_up, 2, 1}}},
      {"the wheel back two notches",
       window,
       {MouseRecord(1, 2, Wheel(-240), MOUSE_WHEELED)},
       {{MouseKind::wheel_down, 2, 1}, {MouseKind::wheel_down, 2, 1}}},
      {"less than a notch counts as one",
       window,
       {MouseRecord(1, 2, Wheel(-30), MOUSE_WHEELED)},
       {{MouseKind::wheel_down, 2, 1}}},
      {"the wheel sideways", window, {MouseRecord(1, 2, Wheel(120), MOUSE_HWHEELED)}, {}},
  };
  for (const Case& c : cases) {
    // A record tells which buttons are down, not which one changed, so a press shows only against
    // the record before it. The drag case ends with the left button still down; a translator
    // shared with later cases would carry that over.
    ConsoleKeys translate;
    std::vector<Mouse> reports;
    for (const MOUSE_EVENT_RECORD& r : c.records) translate.Translate(r, c.window, reports);
    // The loop below indexes both lists by the size of one, so a difference in length has to end
    // the test here.
    ASSERT_EQ(reports.size(), c.reports.size()) << c.name;
    for (std::size_t k = 0; k < reports.size(); ++k) {
      EXPECT_EQ(int(reports[k].kind), int(c.reports[k].kind)) << c.name;
      EXPECT_EQ(reports[k].row, c.reports[k].row) << c.name;
      EXPECT_EQ(reports[k].column, c.reports[k].column) << c.name;
    }
  }
}

// Typed as a console user types: "rep", Alt-b, "x", then Enter; the Alt key
// arrives as one record, with no Esc to wait on.
TEST(ConsoleKeys, ScriptedRecordsDriveThePicker) {
  // The filter goes from "rep" through Alt-b, which puts the cursor before the word, to "xrep",
  // and Backspace makes it "rep" again. Without the word move, x would land at the end and
  // Backspace would hide the mistake only in the text.
  const std::vector<KEY_EVENT_RECORD> typed = {
      Record('R', L'r'), Record('E', L'e'),      Record('P', L'p'), Record('B', L'b', LEFT_ALT_PRESSED),
      Record('X', L'x'), Record(VK_BACK, L'\b'), Record(VK_END, 0), Record(VK_RETURN, L'\r'),
  };
  ConsoleKeys translate;
  std::vector<Key> keys;
  for (const KEY_EVENT_RECORD& r : typed) translate.Translate(r, keys);
  std::vector<Step> script;
  // Each step waits for the pass before it to settle, so Enter acts on the list as filtered by the
  // final text.
  for (const Key& k : keys) script.push_back({Pressed(k), true, {}});

  Options o;
  Entries e;
  // Only the first path contains "rep", which leaves a single entry for Enter to accept.
  for (const char16_t* r : {u"C:\\d\\report.txt", u"C:\\d\\readme.md"}) e.Add(r);
  ScriptedTerminal t(e, script);
  // Set before the thread starts, so the worker finds the callback in place from its first pass.
  // It refers to t, which therefore has to outlive the worker.
  e.wake = [&t] { t.Wake(); };
  Plugin plugin{Holds, nullptr};
  std::thread worker([&] { Work(plugin, e); });
  std::vector<std::string> chosen;
  int status;
  {
    // The picker lives in a block of its own and is gone before the worker is stopped; its filter
    // is read while it still exists.
    Picker p(o, e, {});
    status = RunPicker(t, p, e, o, chosen);
    EXPECT_EQ(std::u16string(p.filter()), u"rep");
    EXPECT_EQ(t.last().lines[0].text, u"> rep");
  }
  // The stop request comes before join, which would otherwise wait on a worker that is still
  // running. It is an EXPECT because an ASSERT would return past join, and destroying a joinable
  // thread ends the program.
  EXPECT_TRUE(StopWorker(e, 1000));
  worker.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(chosen, std::vector<std::string>{"C:\\d\\report.txt"});
}

}  // namespace
}  // namespace picker_test
