// A field value as a plug-in may leave it: any type number and any bytes in
// the value buffer, terminated or not. The buffer is exactly the size the
// plug-in is given, so a read past it is caught by the sanitizer.
#include <cstring>
#include <vector>

#include "content/value_text.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace siftkit;
  fuzzing::FuzzInput in(data, size);
  // Mostly the known types, sometimes any number at all.
  const std::uint8_t pick = in.Byte();
  const std::int32_t type = pick < 0xF0 ? std::int32_t(pick % 13) : std::int32_t(std::int8_t(in.Byte()) * 1000);
  const bool fill = (in.Byte() & 1) != 0;  // no terminator anywhere
  std::vector<unsigned char> buffer(kValueBufferBytes, fill ? 'x' : 0);
  const std::string_view rest = in.Rest();
  std::memcpy(buffer.data(), rest.data(), std::min(rest.size(), buffer.size()));

  const std::u16string text = ValueText(FieldType(type), buffer.data());
  // No text is longer than the buffer could hold.
  if (text.size() > kValueBufferBytes) __builtin_trap();
  return 0;
}
