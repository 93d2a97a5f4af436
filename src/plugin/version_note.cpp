// The library's version as an ELF note (owner "siftkit", type 1), so that the
// file itself says what it is: `readelf -n`, `strings`, and siftkit-host
// --version, which reads it from the loaded library. The export table stays
// the two functions: the note is data in its own section, not a symbol.
#include <cstdint>

#include "siftkit_version.h"

namespace {

#define SIFTKIT_NOTE_TEXT "siftkit_version " SIFTKIT_VERSION
constexpr char kText[] = SIFTKIT_NOTE_TEXT;

struct VersionNote {
  std::uint32_t name_size;
  std::uint32_t desc_size;
  std::uint32_t type;
  char name[8];
  char desc[(sizeof kText + 3) / 4 * 4];  // padded to 4 bytes, as notes are
};

[[gnu::used, gnu::section(".note.siftkit_version"), gnu::aligned(4)]] const VersionNote kVersionNote = {
    8, sizeof kText, 1, "siftkit", SIFTKIT_NOTE_TEXT};

}  // namespace
