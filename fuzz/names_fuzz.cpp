// Names as bytes: any bytes become UTF-16 and come back exactly, and the
// UTF-16 is one unit per byte at most (the decoder sizes its output so).
#include <string>

#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace siftkit;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string name = platform::BytesToName(bytes);
  if (name.size() > bytes.size()) __builtin_trap();
  if (platform::NameToBytes(name) != bytes) __builtin_trap();
  // Well-formed UTF-8 reads as the ordinary conversion reads it.
  std::u16string strict;
  if (platform::Utf8ToUtf16Strict(bytes, strict) && strict != name) __builtin_trap();
  return 0;
}
