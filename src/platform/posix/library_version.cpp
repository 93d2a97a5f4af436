// The version note of a loaded ELF object, read from its mapped segments.
#include <link.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/library_version.h"
#include "platform/platform.h"

namespace siftkit::platform {
namespace {

// Finds the version text embedded in whichever loaded object contains a given address.
// LibraryVersion hands a Search to dl_iterate_phdr, which calls Visit per object; Visit matches
// the address against the load segments, then has FindInNotes scan that object's note segments.
// The result travels back through Search and stays empty when no note matches.
constexpr std::string_view kOwner = "siftkit";
constexpr std::string_view kPrefix = "siftkit_version ";
constexpr std::uint32_t kVersionType = 1;

struct Search {
  std::uintptr_t address = 0;
  std::string version;
};

// Rounds n up to a multiple of to, which must not be zero: Align(5, 4) is 8 / 4 * 4 = 8.
std::size_t Align(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// Walks the notes of one PT_NOTE segment for ours.
bool FindInNotes(const char* notes, std::size_t size, std::size_t align, std::string& version) {
  std::size_t at = 0;
  while (at + 12 <= size) {
    std::uint32_t name_size, desc_size, type;
    // Copied out with memcpy because a char pointer promises no alignment for a 32-bit read.
    std::memcpy(&name_size, notes + at, 4);
    std::memcpy(&desc_size, notes + at + 4, 4);
    std::memcpy(&type, notes + at + 8, 4);
    const std::size_t name_at = at + 12;
    const std::size_t desc_at = name_at + Align(name_size, align);
    const std::size_t next = desc_at + Align(desc_size, align);
    // Must precede the views below, which trust these sizes; next <= at also catches a wrapped
    // sum, so the loop always advances.
    if (desc_at > size || next > size || next <= at) return false;
    const std::string_view name(notes + name_at, name_size);
    std::string_view desc(notes + desc_at, desc_size);
    // The stored name size counts the terminating NUL: 8 for the 7 letters of kOwner.
    if (type == kVersionType && name_size == kOwner.size() + 1 && name.substr(0, kOwner.size()) == kOwner) {
      desc = desc.substr(0, desc.find('\0'));
      if (desc.substr(0, kPrefix.size()) == kPrefix) {
        version.assign(desc.substr(kPrefix.size()));
        return true;
      }
    }
    at = next;
  }
  return false;
}

int Visit(dl_phdr_info* info, std::size_t, void* data) {
  Search& search = *static_cast<Search*>(data);
  bool holds = false;
  for (int i = 0; i < info->dlpi_phnum && !holds; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    // Program headers hold link-time addresses; adding the load base gives the mapped one.
    const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
    holds = ph.p_type == PT_LOAD && search.address >= begin && search.address < begin + ph.p_memsz;
  }
  // Zero lets dl_iterate_phdr go on to the next object.
  if (!holds) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const char* notes = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
    if (FindInNotes(notes, ph.p_memsz, ph.p_align == 8 ? 8 : 4, search.version)) break;
  }
  return 1;  // the object holding the address: stop here
}

}  // namespace

std::u16string LibraryVersion(const void* address) {
  Search search;
  search.address = reinterpret_cast<std::uintptr_t>(address);
  ::dl_iterate_phdr(Visit, &search);
  return Utf8ToUtf16(search.version);
}

}  // namespace siftkit::platform
