// The filters accepted before, for Ctrl-P and Ctrl-N: one a line, the last
// 1000, kept in a file of the user's own that is replaced as a whole.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace siftkit::host {

struct History {
  static constexpr std::size_t kMost = 1000;
  std::u16string path;                  // empty: no history
  std::vector<std::u16string> filters;  // oldest first

  // Reads path; a file that is not there is an empty history. False with why
  // when it is there but cannot be used (a link, someone else's).
  bool Load(std::string& why);
  // An accepted filter joins the end, unless it is empty or the last one;
  // the oldest beyond kMost go. Then the file is replaced; false with why.
  bool Add(const std::u16string& filter, std::string& why);
};

// --history's default: FILE "history" in the user's state directory; empty
// with why when there is none.
std::u16string DefaultHistoryPath(std::string& why);

}  // namespace siftkit::host
