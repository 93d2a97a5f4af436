// What each key does in the picker: one table for every system.
#pragma once

#include <cstdint>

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
};

// The action of a key outside a paste. An Alt key the table does not name
// does nothing; so does a control character it does not name.
Action ActionFor(const Key& key);

// How long a lone Esc waits for the key it may begin (Alt-b arrives as Esc
// and b), in milliseconds.
constexpr int kEscapeWaitMs = 100;

}  // namespace siftkit::host
