// What each key does in the picker: one table for every system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interactive_terminal.h"

namespace siftkit::host {

enum class Action : std::uint8_t {
  none,
  insert,  // the key's character goes into the filter
  accept,
  quit,
  delete_before,
  delete_at,
  delete_to_start,
  delete_blank_word_before,  // Ctrl-W: back to the blank before the word
  delete_word_before,        // Alt-Backspace: back to the start of the word
  delete_word_after,         // Alt-d: on to the end of the word
  left,
  right,
  word_left,
  word_right,
  start,
  end,
  up,
  down,
  page_up,
  page_down,
  mark_down,  // Tab with -m
  mark_up,    // Shift-Tab with -m
  redraw,
  suspend,
  paste_begin,
  paste_end,
  // In a directory picker these enter the selected folder or go up (see
  // Picker::Do for when); elsewhere they are the action after "or".
  folder_in_or_right,   // Right
  folder_in_or_redraw,  // Ctrl-L
  folder_up_or_left,    // Left
  folder_up_or_delete,  // Ctrl-H, which is also Backspace on many terminals
  // With a history, the filter before and after; else up and down.
  history_back_or_up,  // Ctrl-P
  history_on_or_down,  // Ctrl-N
  // Only for --bind: no key has them of its own.
  mark,           // with -m, without moving
  mark_all,       // every row shown, each the other way
  first,          // the first row
  last,           // the last row
  clear_filter,   // the whole filter
  delete_to_end,  // from the cursor to the end
  history_back,   // the filter before, with a history
  history_on,     // the filter after
  folder_in,      // a directory picker: the selected folder, at once
  folder_up,      // a directory picker: the folder above, at once
};

// A key given an action by --bind.
struct KeyBinding {
  Key key;
  Action action = Action::none;
};

// The action of a key outside a paste: the last binding of the key, else
// the table's. An Alt key the table does not name does nothing; so does a
// control character it does not name.
Action ActionFor(const Key& key, const std::vector<KeyBinding>& bound = {});

// The same key: code, Alt and, for a character, the character. Enter, Tab,
// Esc and Backspace are the same key as the control characters they send.
bool SameKey(const Key& a, const Key& b);

// A key named as the options name them: ctrl-a .. ctrl-z, alt-X (X a
// character, or alt-bspace), f1 .. f12, enter, esc, tab, btab, bspace, del,
// home, end, pgup, pgdn, up, down, left, right, space, or a single
// character. False for another name.
bool ParseKeyName(std::u16string_view name, Key& key);

// --bind's KEY:ACTION[,KEY:ACTION...], appended to bound in order; false
// with what is wrong in why ("unknown key 'x'", ...). The key may itself be
// ':' or ',' (",:abort").
bool ParseBindings(std::u16string_view text, std::vector<KeyBinding>& bound, std::string& why);

// A comma-separated list of key names, in order; false with the first name
// that is not one in bad.
bool ParseKeyList(std::u16string_view list, std::vector<Key>& keys, std::vector<std::u16string>& names,
                  std::u16string& bad);

// The rest of an SGR mouse report after its "ESC [ <": "B;X;YM" for a
// press, "B;X;Ym" for a release, X and Y counted from 1. True with the report
// for a press of the left button or a notch of the wheel (Shift, Alt or Ctrl
// held or not); false for another button, a release, a motion or what is not
// a report.
bool ParseSgrMouse(std::string_view rest, Mouse& mouse);

// How long a lone Esc waits for the key it may begin (Alt-b arrives as Esc
// and b), in milliseconds.
constexpr int kEscapeWaitMs = 100;

}  // namespace siftkit::host
