#include "interactive_keys.h"

#include "platform/utf.h"

namespace siftkit::host {

namespace {

constexpr char32_t Ctrl(char letter) { return char32_t(letter - 'a' + 1); }

struct Binding {
  KeyCode code;
  char32_t ch;  // for KeyCode::character
  bool alt;
  Action action;
};

constexpr KeyCode kChar = KeyCode::character;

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
    {u"right", KeyCode::right},
};

}  // namespace

bool ParseKeyName(std::u16string_view name, Key& key) {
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
    return i == name.size() && key.ch > 0x20 && key.ch != 0x7F;
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == u'f' && name[1] != u'0') {
    int n = 0;
    for (char16_t c : name.substr(1)) n = c >= u'0' && c <= u'9' ? n * 10 + (c - u'0') : 100;
    if (n < 1 || n > 12) return false;
    key.code = KeyCode::function;
    key.ch = char32_t(n);
    return true;
  }
  for (const NamedKey& k : kNamedKeys)
    if (k.name == name) {
      key.code = k.code;
      return true;
    }
  return false;
}

bool ParseKeyList(std::u16string_view list, std::vector<Key>& keys, std::vector<std::u16string>& names,
                  std::u16string& bad) {
  while (!list.empty()) {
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

bool SameKey(const Key& a, const Key& b) {
  return a.code == b.code && a.alt == b.alt && ((a.code != kChar && a.code != KeyCode::function) || a.ch == b.ch);
}

Action ActionFor(const Key& key) {
  for (const Binding& b : kBindings)
    if (SameKey(Key{b.code, b.ch, b.alt}, key)) return b.action;
  if (key.code == kChar && !key.alt && key.ch >= 0x20 && key.ch != 0x7F) return Action::insert;
  return Action::none;
}

}  // namespace siftkit::host
