// What a call matches of the entry path the host gives: the name, or with a
// leading "*" in the filter the whole path. Shared by both routes of a call
// (plugin/match_file.cpp, plugin/shared_plan.cpp).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.h"
#include "text/path_text.h"

namespace siftkit {

struct EntryTarget {
  std::u16string_view entry_path;  // without at most one trailing separator
  std::u16string_view target;      // the text after its last separator, or all of it
  std::size_t separator = std::u16string_view::npos;  // that separator, when it was looked for
};

inline EntryTarget TargetOf(std::u16string_view path, bool whole_path) {
  EntryTarget e;
  e.entry_path = path;
  if (!e.entry_path.empty() && platform::IsPathSeparator(e.entry_path.back())) e.entry_path.remove_suffix(1);
  e.target = e.entry_path;
  if (!whole_path) {
    e.separator = LastSeparator(e.entry_path);
    if (e.separator != std::u16string_view::npos) e.target = e.entry_path.substr(e.separator + 1);
  }
  return e;
}

// The parent entry, which never matches a filter.
inline bool IsParentEntry(std::u16string_view target) {
  return target.size() == 2 && target[0] == u'.' && target[1] == u'.';
}

}  // namespace siftkit
