// Windows: the console's key records as the picker's keys. Apart from the
// terminal so that the tests feed it scripted input records.
#pragma once

#include <windows.h>

#include <vector>

#include "interactive_terminal.h"

namespace siftkit::host {

// Turns console key records into keys, a surrogate pair (two records) into
// one character.
class ConsoleKeys {
 public:
  // Appends the keys the record stands for (none for a key release, a lone
  // Shift, Ctrl or Alt; as many as it repeats).
  void Translate(const KEY_EVENT_RECORD& record, std::vector<Key>& out);

 private:
  char16_t high_ = 0;  // the first half of a surrogate pair
};

}  // namespace siftkit::host
