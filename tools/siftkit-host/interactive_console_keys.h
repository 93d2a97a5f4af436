// Windows: the console's key records as the picker's keys. Apart from the
// terminal so that the tests feed it scripted input records.
#pragma once

#include <windows.h>

#include <vector>

#include "interactive_terminal.h"

namespace siftkit::host {

// Turns console key records into keys, a surrogate pair (two records) into
// one character, and mouse records into the picker's mouse reports.
class ConsoleKeys {
 public:
  // Appends the keys the record stands for (none for a key release, a lone
  // Shift, Ctrl or Alt; as many as it repeats).
  void Translate(const KEY_EVENT_RECORD& record, std::vector<Key>& out);
  // Appends the reports a mouse record stands for: a press of the left
  // button (the second of a double click too), a notch of the wheel each,
  // at the cell of window (the buffer's visible part) it happened in.
  void Translate(const MOUSE_EVENT_RECORD& record, const SMALL_RECT& window, std::vector<Mouse>& out);

 private:
  char16_t high_ = 0;  // the first half of a surrogate pair
  DWORD buttons_ = 0;  // the buttons down after the last record
};

}  // namespace siftkit::host
