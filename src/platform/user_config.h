// The per-user configuration directory of our own programs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace siftkit::platform {

// POSIX: $XDG_CONFIG_HOME/NAME/ (when that variable holds an absolute path),
// else $HOME/.config/NAME/, created with mode 0700 (and any missing parent)
// when missing; the directory, ending in a separator. Windows, where the file
// manager names its own settings: empty. On failure: empty, with the reason.
std::u16string UserConfigDirectory(std::u16string_view name, std::string& error);

// Where a program keeps what it learns as it is used (a history). POSIX:
// $XDG_STATE_HOME/NAME/, else $HOME/.local/state/NAME/, made as
// UserConfigDirectory makes its own. Windows: %LOCALAPPDATA%\NAME\, made
// when missing. Ends in a separator; empty with the reason on failure.
std::u16string UserStateDirectory(std::u16string_view name, std::string& error);

// A small file of the caller's own: read only when it is a regular file, not
// a link, and (POSIX) the caller's and written by nobody else. False with why
// otherwise; a file that is not there is false with why empty.
bool ReadOwnFile(std::u16string_view path, std::string& bytes, std::size_t max_bytes, std::string& why);

// Replaces path with bytes as a whole or not at all: a temporary beside it,
// flushed to the disk, renamed over it. A path that is a link, not a regular
// file or (POSIX) another user's is not written; false with why.
bool ReplaceOwnFile(std::u16string_view path, std::string_view bytes, std::string& why);

}  // namespace siftkit::platform
