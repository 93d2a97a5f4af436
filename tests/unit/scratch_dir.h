// A fresh directory for files a test lays down, removed afterwards.
#pragma once

#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace siftkit::testing {

class ScratchDir {
 public:
  explicit ScratchDir(const std::u16string& leaf) {
    path_ = std::filesystem::temp_directory_path() / ("siftkit-" + std::to_string(counter_++));
    path_ /= std::filesystem::path(leaf);
    std::filesystem::remove_all(path_.parent_path());
    std::filesystem::create_directories(Extended(path_));
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(Extended(path_.parent_path()), ec);
  }

  // The path of a file in the directory, in the form the library uses.
  std::u16string File(std::u16string_view name) const {
    return path_.u16string() + platform::PathSeparator() + std::u16string(name);
  }

 private:
  // Windows needs the extended-length form for deep paths.
  static std::filesystem::path Extended(const std::filesystem::path& p) {
    if (platform::PathSeparator() != u'\\') return p;
    return std::filesystem::path(u"\\\\?\\" + p.u16string());
  }

  static inline int counter_ = 0;
  std::filesystem::path path_;
};

}  // namespace siftkit::testing
