// Names kept as one block of units with the end of each, not one allocation
// per name: a directory picker holds every name of the folder for as long as
// it is shown.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace siftkit::host {

class NameBlock {
 public:
  NameBlock() = default;
  NameBlock(std::initializer_list<std::u16string_view> names) {
    for (const std::u16string_view name : names) push_back(name);
  }

  void push_back(std::u16string_view name) {
    units_.append(name);
    ends_.push_back(std::uint32_t(units_.size()));
  }
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::u16string_view view(std::size_t i) const {
    const std::uint32_t from = i == 0 ? 0 : ends_[i - 1];
    return std::u16string_view(units_).substr(from, ends_[i] - from);
  }
  // A name as a string of its own, for the few that are shown or printed.
  std::u16string operator[](std::size_t i) const { return std::u16string(view(i)); }

 private:
  std::u16string units_;
  std::vector<std::uint32_t> ends_;
};

}  // namespace siftkit::host
