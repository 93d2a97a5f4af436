// A fresh directory for the files a test lays down, removed afterwards: the
// one way every test program makes its temporary files.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "support/target_system.h"

namespace siftkit::testing {

class ScratchDir {
 public:
  // The root is siftkit-LABEL-RUN in the temporary directory, made afresh:
  // the label keeps apart the directories of one program, RUN those of
  // programs running at once (two checkouts' tests, say). leaf may hold
  // several levels below it; path() is the deepest.
  explicit ScratchDir(std::string_view label, const std::u16string& leaf = {}) {
    root_ = std::filesystem::temp_directory_path() / ("siftkit-" + std::string(label) + "-" + RunTag());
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
  // Differs between processes: the clock at the first call, mixed with the
  // system's random source.
  static const std::string& RunTag() {
    static const std::string tag = std::to_string(
        (std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ std::random_device{}()) %
        1000000007u);
    return tag;
  }

  // Windows needs the extended-length form for deep paths.
  static std::filesystem::path Extended(const std::filesystem::path& p) {
    if (!kIsWindows) return p;
    return std::filesystem::path(u"\\\\?\\" + p.u16string());
  }

  std::filesystem::path root_;
  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace siftkit::testing
