// Writes into the settings file that survive a second process: the library's
// writes of one file are serialised across processes by a named mutex, and
// each applies the profile functions to a copy of the file as it is under
// that mutex, which then replaces it by a rename.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace siftkit::platform {

struct ProfileEdit {
  std::wstring section, key, value;
};

// The settings file's full path, as the profile functions resolve it: a bare
// file name lies in the Windows directory.
std::wstring FullSettingsPath(std::u16string_view path);

// Clears what the profile functions keep of the file, so that the next call
// reads it afresh (some implementations keep a parsed copy per file name and
// check only its time, which two writes within one clock tick share).
void ForgetProfileCache(const std::wstring& full_path);

struct ReplaceOutcome {
  bool written = false;
  // The modification times of the text the edits were applied to and of the
  // file they made.
  std::int64_t before = 0, after = 0;
};

// Applies the edits, in order, to the file as it is once the file's mutex is
// held, and puts the result in its place by a rename, so that a reader or a
// process killed meanwhile sees the old text or the new one, never a part. The
// text is taken again when the file changes before the rename (a program
// appending, an editor saving). A file without a byte-order mark is turned
// into UTF-16 LE with one, whole and in order, when an edit holds a character
// its 8-bit code page cannot carry. A read-only file is left alone.
ReplaceOutcome ReplaceSettingsFile(const std::wstring& full_path, const std::vector<ProfileEdit>& edits);

// Removes the copy a writer killed in mid-write left beside the file.
void RemoveLeftCopy(const std::wstring& full_path);

}  // namespace siftkit::platform
