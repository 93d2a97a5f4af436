// Cuts a fuzzer's bytes into the pieces a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace siftkit::fuzzing {

// Reads the bytes front to back.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
  explicit FuzzInput(std::string_view bytes) : rest_(bytes) {}

  // The bytes up to the next occurrence of the separator (or the end).
  std::string_view Piece(std::string_view separator) {
    const std::size_t at = rest_.find(separator);
    const std::string_view piece = rest_.substr(0, at);
    rest_ = at == std::string_view::npos ? std::string_view() : rest_.substr(at + separator.size());
    return piece;
  }

  // One byte, 0 when none is left.
  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const std::uint8_t b = std::uint8_t(rest_[0]);
    rest_.remove_prefix(1);
    return b;
  }

  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// Pairs of bytes as UTF-16 code units (little-endian), so every code unit,
// unpaired surrogates included, can be reached.
inline std::u16string Units(std::string_view bytes) {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(char16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8));
  return out;
}

}  // namespace siftkit::fuzzing
