// What the library keeps between calls of its exports.
//
// One instance per loaded library, used without locks: the host calls the
// exports one at a time. Buffers for the values of one call live here too so
// the matching path reuses their storage instead of allocating.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace siftkit {

struct LibraryState {
  // The first settings load has run (it runs at the first call of an export,
  // never inside the loader's attach notification).
  bool loaded = false;

  // The working filter of the most recent call that reached the new-filter
  // step, and whether it holds the part separator (part_separator_char).
  std::u16string last_filter;
  bool filter_has_part_separator = false;

  // The preset cache: the name looked up most recently and its text (or the
  // text last saved under it). A settings reload leaves it alone.
  std::u16string last_preset_name;
  std::u16string preset_text;
  // The preset saved last, so a save repeated for every entry writes once.
  std::u16string last_saved_name;
  std::u16string last_saved_text;

  // The Escape-key query; tests replace it where the system has no key state.
  bool (*escape_pressed)() = &platform::EscapeKeyPressed;

  // Every call takes the general path, as the tests that compare it with the
  // plans of filters ask.
  bool general_path_only = false;

  // Storage reused by every call.
  std::u16string working_filter;
  std::u16string match_target;
};

namespace detail {
inline LibraryState library_state;
}  // namespace detail

inline LibraryState& State() { return detail::library_state; }

// Locates the settings file and runs the first settings load unless that has
// happened already.
void EnsureLoaded();

}  // namespace siftkit
