// A fresh directory for files a test lays down, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "platform/platform.h"

namespace siftkit::testing {

class ScratchDir {
 public:
  // leaf may hold several levels. The root is named for the running test, as
  // the tests of one binary may run side by side in separate processes, and
  // for this run, as two checkouts' tests may run the same test at once.
  explicit ScratchDir(const std::u16string& leaf) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("siftkit-") + info->test_suite_name() + "." + info->name() + "-" + RunTag();
    for (char& c : name)
      if (c == '/') c = '_';
    root_ = std::filesystem::temp_directory_path() / name;
    path_ = root_ / std::filesystem::path(leaf);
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
  // Differs between processes: the clock at the first call, mixed with the
  // system's random source.
  static const std::string& RunTag() {
    static const std::string tag = std::to_string(
        (std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ std::random_device{}()) %
        1000000007u);
    return tag;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(Extended(root_), ec);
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

  std::filesystem::path root_;
  std::filesystem::path path_;
};

}  // namespace siftkit::testing
