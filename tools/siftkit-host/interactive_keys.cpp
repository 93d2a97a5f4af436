/*
 * Decides what a key does and reads keys and bindings from option text. ParseKeyName turns one
 * name into a Key; ParseBindings and ParseKeyList split their text and call it for each item. The
 * bindings so made go to ActionFor, which looks through them before the built-in table and
 * compares with SameKey, so that a key matches whether it comes as a named key or as its control
 * character. ParseSgrMouse stands apart and reads mouse reports. The tables are constant and no
 * state is kept between calls.
 */
#include "interactive_keys.h"

#include "platform/platform.h"
#include "platform/utf.h"

namespace siftkit::host {

namespace {

// Takes a lower case letter only: 'a' gives 1, 'h' 8, 'z' 26.
constexpr char32_t Ctrl(char letter) { return char32_t(letter - 'a' + 1); }

struct Binding {
  KeyCode code;
  char32_t ch;  // for KeyCode::character
  bool alt;
  Action action;
};

constexpr KeyCode kChar = KeyCode::character;

// Searched from the top, the first match wins. Ctrl-H has rows of its own because Plain folds only
// 0x7F into Backspace, not 8.
constexpr Binding kBindings[] = {
    {KeyCode::enter, 0, false, Action::accept},
    {kChar, U'\r', false, Action::accept},
    {KeyCode::escape, 0, false, Action::quit},
    {kChar, Ctrl('c'), false, Action::quit},
    {kChar, Ctrl('g'), false, Action::quit},
    {KeyCode::backspace, 0, false, Action::delete_before},
    {kChar, Ctrl('h'), false, Action::folder_up_or_delete},
    {KeyCode::del, 0, false, Action::delete_at},
    {kChar, Ctrl('u'), false, Action::delete_to_start},
    {kChar, Ctrl('w'), false, Action::delete_blank_word_before},
    {KeyCode::backspace, 0, true, Action::delete_word_before},
    {kChar, Ctrl('h'), true, Action::delete_word_before},
    {kChar, U'd', true, Action::delete_word_after},
    {KeyCode::left, 0, false, Action::folder_up_or_left},
    {kChar, Ctrl('b'), false, Action::left},
    {KeyCode::right, 0, false, Action::folder_in_or_right},
    {kChar, Ctrl('f'), false, Action::right},
    {kChar, U'b', true, Action::word_left},
    {kChar, U'f', true, Action::word_right},
    {KeyCode::home, 0, false, Action::start},
    {kChar, Ctrl('a'), false, Action::start},
    {KeyCode::end, 0, false, Action::end},
    {kChar, Ctrl('e'), false, Action::end},
    {KeyCode::up, 0, false, Action::up},
    {kChar, Ctrl('p'), false, Action::history_back_or_up},
    {kChar, Ctrl('k'), false, Action::up},
    {KeyCode::down, 0, false, Action::down},
    {kChar, Ctrl('n'), false, Action::history_on_or_down},
    {kChar, Ctrl('j'), false, Action::down},
    {KeyCode::page_up, 0, false, Action::page_up},
    {KeyCode::page_down, 0, false, Action::page_down},
    {KeyCode::tab, 0, false, Action::mark_down},
    {kChar, U'\t', false, Action::mark_down},
    {KeyCode::back_tab, 0, false, Action::mark_up},
    {kChar, Ctrl('l'), false, Action::folder_in_or_redraw},
    {kChar, Ctrl('z'), false, Action::suspend},
    {KeyCode::paste_begin, 0, false, Action::paste_begin},
    {KeyCode::paste_end, 0, false, Action::paste_end},
};

struct NamedKey {
  std::u16string_view name;
  KeyCode code;
};

constexpr NamedKey kNamedKeys[] = {
    {u"enter", KeyCode::enter},    {u"tab", KeyCode::tab},
    {u"btab", KeyCode::back_tab},  {u"bspace", KeyCode::backspace},
    {u"del", KeyCode::del},        {u"home", KeyCode::home},
    {u"end", KeyCode::end},        {u"pgup", KeyCode::page_up},
    {u"pgdn", KeyCode::page_down}, {u"up", KeyCode::up},
    {u"down", KeyCode::down},      {u"left", KeyCode::left},
    {u"right", KeyCode::right},    {u"esc", KeyCode::escape},
};

struct NamedAction {
  std::u16string_view name;
  Action action;
};

// Named as the pickers users know name them, where the meaning is the same.
constexpr NamedAction kNamedActions[] = {
    {u"accept", Action::accept},
    {u"abort", Action::quit},
    {u"ignore", Action::none},
    {u"up", Action::up},
    {u"down", Action::down},
    {u"page-up", Action::page_up},
    {u"page-down", Action::page_down},
    {u"first", Action::first},
    {u"last", Action::last},
    {u"toggle", Action::mark},
    {u"toggle+down", Action::mark_down},
    {u"toggle+up", Action::mark_up},
    {u"toggle-all", Action::mark_all},
    {u"clear-query", Action::clear_filter},
    {u"backward-char", Action::left},
    {u"forward-char", Action::right},
    {u"backward-word", Action::word_left},
    {u"forward-word", Action::word_right},
    {u"beginning-of-line", Action::start},
    {u"end-of-line", Action::end},
    {u"backward-delete-char", Action::delete_before},
    {u"delete-char", Action::delete_at},
    {u"backward-kill-word", Action::delete_word_before},
    {u"kill-word", Action::delete_word_after},
    {u"unix-word-rubout", Action::delete_blank_word_before},
    {u"unix-line-discard", Action::delete_to_start},
    {u"kill-line", Action::delete_to_end},
    {u"previous-history", Action::history_back},
    {u"next-history", Action::history_on},
    {u"enter-folder", Action::folder_in},
    {u"parent-folder", Action::folder_up},
    {u"clear-screen", Action::redraw},
};

// The control characters that are the keys of their own names.
Key Plain(Key key) {
  // Alt is kept throughout: Alt with 0x7F becomes Alt-Backspace and finds that key's row.
  if (key.code != kChar) return key;
  switch (key.ch) {
    case U'\r': key.code = KeyCode::enter; break;
    case U'\t': key.code = KeyCode::tab; break;
    case 0x1B: key.code = KeyCode::escape; break;
    case 0x7F: key.code = KeyCode::backspace; break;
    default: return key;
  }
  key.ch = 0;
  return key;
}

}  // namespace

bool ParseKeyName(std::u16string_view name, Key& key) {
  // Key is overwritten even when the name turns out to be unknown, so callers use it only after
  // true.
  key = Key{};
  if (name.size() == 6 && name.substr(0, 5) == u"ctrl-" && name[5] >= u'a' && name[5] <= u'z') {
    key.ch = Ctrl(char(name[5]));
    return true;
  }
  if (name.size() > 4 && name.substr(0, 4) == u"alt-") {
    key.alt = true;
    name.remove_prefix(4);
    if (name == u"bspace") {
      key.code = KeyCode::backspace;
      return true;
    }
    std::size_t i = 0;
    key.ch = platform::NextCodePoint(name, i);
    // The whole rest must be one code point: a surrogate pair passes, while "alt-ab" stops with i
    // at 1 of 2 and fails.
    return i == name.size() && key.ch > 0x20 && key.ch != 0x7F;
  }
  // A lone "f" is too short for this and falls through to the single character below.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == u'f' && name[1] != u'0') {
    int n = 0;
    // A character that is no digit sets n to 100, and later digits only raise it: "fx1" ends at
    // 1001 and is refused, "f12" goes 1, 12 and passes.
    for (char16_t c : name.substr(1)) n = c >= u'0' && c <= u'9' ? n * 10 + (c - u'0') : 100;
    if (n < 1 || n > 12) return false;
    key.code = KeyCode::function;
    // For a function key ch holds its number, which SameKey compares to tell f1 from f2.
    key.ch = char32_t(n);
    return true;
  }
  for (const NamedKey& k : kNamedKeys)
    if (k.name == name) {
      key.code = k.code;
      return true;
    }
  if (name == u"space") {
    key.ch = U' ';
    return true;
  }
  std::size_t i = 0;
  if (name.empty()) return false;
  key.ch = platform::NextCodePoint(name, i);
  // A blank is refused here as it has the name "space"; half a surrogate pair is no character.
  return i == name.size() && key.ch > 0x20 && key.ch != 0x7F && !(key.ch >= 0xD800 && key.ch <= 0xDFFF);
}

bool ParseBindings(std::u16string_view text, std::vector<KeyBinding>& bound, std::string& why) {
  if (text.empty()) {
    why = "needs KEY:ACTION";
    return false;
  }
  while (!text.empty()) {
    // The key ends at the first colon after its first character, the action
    // at the next comma.
    const std::size_t colon = text.find(u':', 1);
    // Looking for the comma only after the colon lets a comma be the key. In "ctrl-a:up,f1:down"
    // the colon is at 6 and the comma at 9, so the item is "ctrl-a:up". Without a colon the comma
    // is sought from the start, to quote just the first item in the message.
    const std::size_t comma = colon == std::u16string_view::npos ? text.find(u',') : text.find(u',', colon);
    const std::u16string_view item = text.substr(0, comma);
    if (colon == std::u16string_view::npos || colon > item.size()) {
      why = "'" + platform::NameToBytes(item) + "' is not KEY:ACTION";
      return false;
    }
    const std::u16string_view name = item.substr(0, colon), action = item.substr(colon + 1);
    KeyBinding b;
    if (!ParseKeyName(name, b.key)) {
      why = "unknown key '" + platform::NameToBytes(name) + "'";
      return false;
    }
    const NamedAction* found = nullptr;
    for (const NamedAction& a : kNamedActions)
      if (a.name == action) found = &a;
    if (found == nullptr) {
      why = "unknown action '" + platform::NameToBytes(action) + "'";
      return false;
    }
    b.action = found->action;
    // Bindings appended before a later item fails stay in bound.
    bound.push_back(b);
    text = comma == std::u16string_view::npos ? std::u16string_view() : text.substr(comma + 1);
  }
  return true;
}

// Keys and names grow together, so the same index in both is one key and its spelling. An empty
// list gives true and adds nothing.
bool ParseKeyList(std::u16string_view list, std::vector<Key>& keys, std::vector<std::u16string>& names,
                  std::u16string& bad) {
  while (!list.empty()) {
    // Here a comma only separates and cannot be a key: "a,,b" fails at the empty second name,
    // leaving bad empty.
    const std::size_t comma = list.find(u',');
    const std::u16string_view name = list.substr(0, comma);
    Key key;
    if (!ParseKeyName(name, key)) {
      bad = name;
      return false;
    }
    keys.push_back(key);
    names.emplace_back(name);
    list = comma == std::u16string_view::npos ? std::u16string_view() : list.substr(comma + 1);
  }
  return true;
}

// Mouse is written only once the report has been accepted. "0;5;3M" gives a press at column 4, row
// 2, as cells count from 0 here.
bool ParseSgrMouse(std::string_view rest, Mouse& mouse) {
  if (rest.empty() || (rest.back() != 'M' && rest.back() != 'm')) return false;
  const bool press = rest.back() == 'M';
  rest.remove_suffix(1);
  long fields[3] = {};
  for (long& f : fields) {
    std::size_t digits = 0;
    // Six digits at most keep the number well within a long; a seventh is left in rest and fails
    // the check for the separator or the end.
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 6)
      f = f * 10 + (rest[digits++] - '0');
    if (digits == 0) return false;
    rest.remove_prefix(digits);
    if (&f != &fields[2]) {
      if (rest.empty() || rest[0] != ';') return false;
      rest.remove_prefix(1);
    }
  }
  if (!rest.empty() || fields[1] < 1 || fields[2] < 1 || !press) return false;
  // Shift, Alt and Ctrl are 4, 8 and 16; a motion adds 32.
  const long button = fields[0] & ~28L;
  // Ctrl with the wheel up arrives as 80 and becomes 64 without its 16. A drag keeps its 32, so it
  // matches none of these.
  if (button == 0)
    mouse.kind = MouseKind::press;
  else if (button == 64)
    mouse.kind = MouseKind::wheel_up;
  else if (button == 65)
    mouse.kind = MouseKind::wheel_down;
  else
    return false;
  mouse.column = int(fields[1] - 1);
  mouse.row = int(fields[2] - 1);
  return true;
}

bool SameKey(const Key& x, const Key& y) {
  const Key a = Plain(x), b = Plain(y);
  // Ch counts only for characters and function keys. As both sides go through Plain, a binding for
  // ctrl-m (13) also takes Enter, and one for ctrl-i (9) takes Tab.
  return a.code == b.code && a.alt == b.alt && ((a.code != kChar && a.code != KeyCode::function) || a.ch == b.ch);
}

Action ActionFor(const Key& key, const std::vector<KeyBinding>& bound) {
  // From the back, so that a later binding of the same key overrides an earlier one. A key bound
  // to "ignore" returns none here and never reaches the table, which is how a built-in key is
  // switched off.
  for (auto b = bound.rbegin(); b != bound.rend(); ++b)
    if (SameKey(b->key, key)) return b->action;
  for (const Binding& b : kBindings)
    if (SameKey(Key{b.code, b.ch, b.alt}, key)) return b.action;
  // Reached only by keys without a binding or a row, so a letter bound to an action no longer
  // types itself.
  if (key.code == kChar && !key.alt && key.ch >= 0x20 && key.ch != 0x7F) return Action::insert;
  return Action::none;
}

}  // namespace siftkit::host
