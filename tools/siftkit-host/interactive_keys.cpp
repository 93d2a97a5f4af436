#include "interactive_keys.h"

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
    {kChar, Ctrl('h'), false, Action::delete_before},
    {KeyCode::del, 0, false, Action::delete_at},
    {kChar, Ctrl('u'), false, Action::delete_to_start},
    {kChar, Ctrl('w'), false, Action::delete_blank_word_before},
    {KeyCode::backspace, 0, true, Action::delete_word_before},
    {kChar, Ctrl('h'), true, Action::delete_word_before},
    {kChar, U'd', true, Action::delete_word_after},
    {KeyCode::left, 0, false, Action::left},
    {kChar, Ctrl('b'), false, Action::left},
    {KeyCode::right, 0, false, Action::right},
    {kChar, Ctrl('f'), false, Action::right},
    {kChar, U'b', true, Action::word_left},
    {kChar, U'f', true, Action::word_right},
    {KeyCode::home, 0, false, Action::start},
    {kChar, Ctrl('a'), false, Action::start},
    {KeyCode::end, 0, false, Action::end},
    {kChar, Ctrl('e'), false, Action::end},
    {KeyCode::up, 0, false, Action::up},
    {kChar, Ctrl('p'), false, Action::up},
    {kChar, Ctrl('k'), false, Action::up},
    {KeyCode::down, 0, false, Action::down},
    {kChar, Ctrl('n'), false, Action::down},
    {kChar, Ctrl('j'), false, Action::down},
    {KeyCode::page_up, 0, false, Action::page_up},
    {KeyCode::page_down, 0, false, Action::page_down},
    {KeyCode::tab, 0, false, Action::mark_down},
    {kChar, U'\t', false, Action::mark_down},
    {KeyCode::back_tab, 0, false, Action::mark_up},
    {kChar, Ctrl('l'), false, Action::redraw},
    {kChar, Ctrl('z'), false, Action::suspend},
    {KeyCode::paste_begin, 0, false, Action::paste_begin},
    {KeyCode::paste_end, 0, false, Action::paste_end},
};

}  // namespace

Action ActionFor(const Key& key) {
  for (const Binding& b : kBindings)
    if (b.code == key.code && b.alt == key.alt && (key.code != kChar || b.ch == key.ch)) return b.action;
  if (key.code == kChar && !key.alt && key.ch >= 0x20 && key.ch != 0x7F) return Action::insert;
  return Action::none;
}

}  // namespace siftkit::host
