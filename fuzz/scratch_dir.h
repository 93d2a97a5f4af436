// One directory per fuzzing process for the files a target lays down: in
// memory where the system offers it (an atomic replace syncs the file, which
// on a disk costs milliseconds), removed when the process ends normally.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace siftkit::fuzzing {

inline const std::filesystem::path& ScratchDirectory(const char* target) {
  static const std::filesystem::path dir = [target] {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path made = base / (std::string("siftkit-fuzz-") + target + "-" + std::to_string(::getpid()));
    fs::remove_all(made, ec);
    fs::create_directories(made);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDirectory(nullptr), ignored);
    });
    return made;
  }();
  return dir;
}

}  // namespace siftkit::fuzzing
