// The parts of a path as text: where its last separator is, its directory,
// a file beside a library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace siftkit {

// The position of the last path separator (platform::IsPathSeparator), or npos.
std::size_t LastSeparator(std::u16string_view text);

// An entry path as the matching splits it: the text as given, the path once
// at most one trailing separator is dropped, and the position of the last separator in that (npos
// when it has none, or when it was not asked for). The name is what follows
// that separator.
struct EntryPath {
  std::u16string_view given;
  std::u16string_view path;
  std::size_t separator = std::u16string_view::npos;
  std::u16string_view Name() const {
    return separator == std::u16string_view::npos ? path : path.substr(separator + 1);
  }
};

// The entry path of a given text; its last separator only when asked for
// (inline: a call that asks none tests no more than the last unit).
inline EntryPath SplitEntry(std::u16string_view given, bool find_separator) {
  EntryPath entry{given, given};
  if (!entry.path.empty() && platform::IsPathSeparator(entry.path.back())) entry.path.remove_suffix(1);
  if (find_separator) entry.separator = LastSeparator(entry.path);
  return entry;
}
// The size of a text ended by a 0 (null: empty) and the position of its last
// separator (npos: none), found in one pass.
struct UnitsEnd {
  std::size_t size = 0;
  std::size_t separator = std::u16string_view::npos;
};
UnitsEnd EndAndLastSeparator(const char16_t* units);

// The entry path of a text ended by a 0, from that one pass.
inline EntryPath SplitEntryUnits(const char16_t* units) {
  const UnitsEnd end = EndAndLastSeparator(units);
  const std::u16string_view given(units, end.size);
  // A trailing separator is dropped, and the one before it looked for.
  if (end.separator != std::u16string_view::npos && end.separator + 1 == end.size) return SplitEntry(given, true);
  return {given, given, end.separator};
}

// The parent entry, which never matches a filter.
inline bool IsParentEntry(std::u16string_view name) {
  return name.size() == 2 && name[0] == u'.' && name[1] == u'.';
}

// The text up to and including the last separator; the whole text without
// one.
std::u16string UpToLastSeparator(std::u16string_view path);

// The text after the last separator; the whole text without one.
std::u16string_view AfterLastSeparator(std::u16string_view path);

// The path of a file in the directory of the library at library_path (taken
// as the library's own wide path, so a long or non-ASCII folder name is no
// obstacle); empty when library_path names no directory.
std::u16string FileBesideLibrary(std::u16string_view library_path, std::u16string_view file_name);

}  // namespace siftkit
