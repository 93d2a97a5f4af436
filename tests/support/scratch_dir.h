// A fresh directory for the files a test lays down, removed afterwards: the
// one way every test program makes its temporary files.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "support/target_system.h"

namespace siftkit::testing {

class ScratchDir {
 public:
  // The root is siftkit-LABEL in the temporary directory, made afresh; the
  // label must keep it apart from the roots of programs running side by
  // side. leaf may hold several levels below it; path() is the deepest.
  explicit ScratchDir(std::string_view label, const std::u16string& leaf = {}) {
    root_ = std::filesystem::temp_directory_path() / ("siftkit-" + std::string(label));
    path_ = leaf.empty() ? root_ : root_ / std::filesystem::path(leaf);
    std::error_code ec;
    std::filesystem::remove_all(Extended(root_), ec);
    // Level by level: the recursive call does not cope with the
    // extended-length form on Windows.
    std::filesystem::path level = root_;
    std::filesystem::create_directory(Extended(level), ec);
    for (const std::filesystem::path& part : std::filesystem::path(leaf)) {
      level /= part;
      std::filesystem::create_directory(Extended(level), ec);
    }
  }
  ~ScratchDir() {
    if (kept_) return;
    std::error_code ec;
    std::filesystem::remove_all(Extended(root_), ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The path of a file in the directory, in the form the library uses.
  std::u16string File(std::u16string_view name) const {
    return path_.u16string() + platform::PathSeparator() + std::u16string(name);
  }

  // Leaves the files in place, for a look after a failure.
  void Keep() { kept_ = true; }

 private:
  // Windows needs the extended-length form for deep paths.
  static std::filesystem::path Extended(const std::filesystem::path& p) {
    if (!kIsWindows) return p;
    return std::filesystem::path(u"\\\\?\\" + p.u16string());
  }

  std::filesystem::path root_;
  std::filesystem::path path_;
  bool kept_ = false;
};

// A label no other run of the program shares: WHAT and the time of the call.
inline std::string UniqueLabel(std::string_view what) {
  return std::string(what) + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace siftkit::testing
