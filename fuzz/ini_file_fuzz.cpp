// The POSIX INI layer on arbitrary file contents: a write is read back, every
// line it does not touch survives byte for byte, and the file on disk is the
// whole new text, never a part of it.
//
// Input: a flags byte, then the file content, section, key and value, cut at
// the byte 0x01. Bit 0 of the flags reads the value as UTF-16 code units (so
// unpaired surrogates reach the writer), else as UTF-8.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz_input.h"
#include "platform/platform.h"
#include "platform/posix/ini_file.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
namespace platform = siftkit::platform;
namespace ini = siftkit::platform::ini;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool HasLineBreak(std::u16string_view s) { return s.find_first_of(u"\r\n") != std::u16string_view::npos; }

// A name the file can hold as it is: what a reader takes for the name of the
// line is exactly this text.
bool PlainName(std::u16string_view name, std::u16string_view never_inside) {
  return !name.empty() && !IsBlank(name.front()) && !IsBlank(name.back()) && !HasLineBreak(name) &&
         name.find_first_of(never_inside) == std::u16string_view::npos;
}

// A value the reader delivers unchanged: nothing trimmed, no quotes taken off.
bool PlainValue(std::u16string_view value) {
  if (HasLineBreak(value)) return false;
  if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()))) return false;
  const bool quoted =
      value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front();
  return !quoted;
}

// Everything but the text of at most one line is kept: what the new text lost
// against the old one, between their common start and common end, holds no
// line feed.
bool ChangesAtMostOneLine(std::string_view before, std::string_view after) {
  std::size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  return before.substr(prefix, before.size() - prefix - suffix).find('\n') == std::string_view::npos;
}

std::string ReadBack(const fs::path& p) {
  std::ostringstream held;
  held << std::ifstream(p, std::ios::binary).rdbuf();
  return held.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  siftkit::fuzzing::FuzzInput in(data, size);
  const std::uint8_t flags = in.Byte();
  const std::string_view content = in.Piece("\x01");
  const std::u16string section = platform::Utf8ToUtf16(in.Piece("\x01"));
  const std::u16string key = platform::Utf8ToUtf16(in.Piece("\x01"));
  const std::u16string value = flags & 1 ? siftkit::fuzzing::Units(in.Rest()) : platform::Utf8ToUtf16(in.Rest());

  const std::string written = ini::SetValue(content, section, key, value);
  if (!ChangesAtMostOneLine(content, written)) __builtin_trap();

  // What the reader gives for the value: UTF-8 has no unpaired surrogates.
  std::u16string expected = platform::Utf8ToUtf16(platform::Utf16ToUtf8(value));
  if (expected.size() > ini::kMaxValueUnits) expected.resize(ini::kMaxValueUnits);
  const bool plain = PlainName(section, u"]") && PlainName(key, u"=") && key.front() != u'[' && key.front() != u';' &&
                     PlainValue(value);
  std::u16string read;
  const bool found = ini::FindValue(written, section, key, read);
  if (plain && (!found || read != expected)) __builtin_trap();

  // The same through the file: the whole new text lands, and no temporary file
  // stays behind.
  const fs::path& dir = siftkit::fuzzing::ScratchDirectory("ini_file");
  const fs::path file = dir / "siftkit.ini";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(content.data(), std::streamsize(content.size()));
  if (!platform::ProfileWriteString(section, key, value, file.u16string())) __builtin_trap();
  if (ReadBack(file) != written) __builtin_trap();
  if (plain && platform::ProfileReadString(section, key, u"\x01missing", file.u16string()) != expected)
    __builtin_trap();
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    if (entry.path().filename() != "siftkit.ini") __builtin_trap();
  return 0;
}
