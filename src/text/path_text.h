// The parts of a path as text: where its last separator is, its directory,
// a file beside a library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace siftkit {

// The position of the last path separator (platform::IsPathSeparator), or npos.
std::size_t LastSeparator(std::u16string_view text);

// The text up to and including the last separator; the whole text without
// one.
std::u16string UpToLastSeparator(std::u16string_view path);

// The text after the last separator; the whole text without one.
std::u16string_view AfterLastSeparator(std::u16string_view path);

// The path of a file in the directory of the library at library_path (taken
// as the library's own wide path, so a long or non-ASCII folder name is no
// obstacle); empty when library_path names no directory.
std::u16string FileBesideLibrary(std::u16string_view library_path, std::u16string_view file_name);

}  // namespace siftkit
