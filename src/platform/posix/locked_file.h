// Reading and replacing the settings file safely beside other processes: our
// own (which take the same advisory lock), editors that save in place, sync
// tools and programs that append.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace siftkit::platform {

// What says that a file is still the one that was read.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The name of the final file a path stands for: a symbolic link in the last
// component is followed (relative to the link's directory), up to a fixed
// depth, so a save goes to the link's target and the link stays.
std::string FollowLinks(const std::string& path);

// The whole file, read under a shared lock and started over when the file
// changes while it is read. false (empty bytes) when it is missing, not a
// regular file, larger than max_bytes or never holds still; identity is the
// file's as last seen (not exists when it could not be opened).
bool ReadSettled(const std::string& path, std::string& bytes, FileIdentity& identity, std::size_t max_bytes);

enum class ReplaceResult {
  written,      // the new text is in place (or the text already was it)
  read_only,    // the mode bits forbid writing: nothing changed
  failed,       // cannot read, lock or write it: nothing changed
};

struct ReplaceOutcome {
  ReplaceResult result = ReplaceResult::failed;
  FileIdentity before;  // the file the edit was applied to
  FileIdentity after;   // the file now in place (written) or before
};

// Replaces the file's text by edit(text), under an exclusive lock held from
// the read to the rename; the file is replaced only while it is still the one
// read, else edit runs again on the fresh text. A missing file is created.
// The new file keeps the old one's mode, and its owner and group where the
// process may give them. Where no temporary file can be made beside it, the
// file is rewritten in place under the lock. edit is kept for a few seconds
// (a program that had the old file open may still write into it, and that
// text is carried over at the next read or write), so it must own what it
// uses.
ReplaceOutcome ReplaceLocked(const std::string& path, const std::function<std::string(std::string_view)>& edit,
                             std::size_t max_bytes);

// Carries over what was written late into files a replace of this process
// took the name from (see ReplaceLocked); cheap when there are none.
void CatchUpLateWrites(const std::string& path, std::size_t max_bytes);

// Removes temporary files of ours beside path (".NAME.XXXXXX") older than a
// minute that no process holds locked: left by a saver killed between naming
// its file and renaming it. A saver that is alive holds its file locked.
void RemoveStaleTemporaries(const std::string& path);

}  // namespace siftkit::platform
