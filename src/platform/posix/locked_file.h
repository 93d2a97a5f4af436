// Reading and replacing the settings file safely beside other processes: our
// own (which take the same advisory lock), editors that save in place, sync
// tools and programs that append. Nothing here waits long on another process:
// reads take no lock at all, and a write waits for the lock only as long as
// its caller allows.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
// depth, so a save goes to the link's target and the link stays. As the
// kernel's protected-links rule has it, a link in a sticky directory that
// others may write is followed only when it belongs to the caller or to the
// directory's owner; otherwise the link itself is answered, which the final
// open (O_NOFOLLOW) then refuses.
std::string FollowLinks(const std::string& path);

// The whole file, read without a lock: read, then checked to be still the
// file at the name and unchanged while it was read. On a mismatch (a writer
// at work, a stopped one part-way) the last good copy of that file is
// answered, with its identity, so the caller's next look sees a difference.
// false (empty bytes) when it is missing, not a regular file, larger than
// max_bytes or never held still and no good copy is known; identity is the
// file's as last seen (not exists when it could not be opened).
bool ReadSettled(const std::string& path, std::string& bytes, FileIdentity& identity, std::size_t max_bytes);

enum class ReplaceResult {
  written,    // the new text is in place (or the text already was it)
  read_only,  // the mode bits forbid writing: nothing changed
  busy,       // another process held the lock (or kept changing the file) too long: nothing changed
  failed,     // cannot read or write it (a full disk, a read-only file system): nothing changed
  refused,    // never to be written: not a regular file, a link not followed, too large
};

struct ReplaceOutcome {
  ReplaceResult result = ReplaceResult::failed;
  FileIdentity before;  // the file the edit was applied to
  FileIdentity after;   // the file now in place (written) or before
  int error = 0;        // errno of a failure
};

using TextEdit = std::function<std::string(std::string_view)>;

// Replaces the file's text by edit(text), under an exclusive lock held from
// the read to the rename; the file is replaced only while it is still the one
// read, else edit runs again on the fresh text. A missing file is created.
// The new file keeps the old one's mode, and its owner and group where the
// process may give them; the directory is synced after the rename, so a save
// reported done survives a power loss. Where no temporary file can be made
// beside it, the file is rewritten in place under the lock. The lock is
// waited for at most lock_wait_ns. edit is kept for a few seconds (a program
// that had the old file open may still write into it, and that text is
// carried over at the next read or write), so it must own what it uses.
ReplaceOutcome ReplaceLocked(const std::string& path, const TextEdit& edit, std::size_t max_bytes,
                             std::int64_t lock_wait_ns);

// Carries over what was written late into files a replace of this process
// took the name from (see ReplaceLocked); cheap when there are none.
void CatchUpLateWrites(const std::string& path, std::size_t max_bytes);
// The last look of all, at unload: watches of replaces made a moment ago are
// given that moment (a few milliseconds) before they are looked at; a lock
// another saver holds is waited for as briefly as at any catch-up.
void CatchUpLateWritesAtExit(std::size_t max_bytes);

// Removes temporary files of ours beside path (".NAME.XXXXXX") older than a
// minute that no process holds locked and that belong to this user: left by a
// saver killed between naming its file and renaming it. A saver that is alive
// holds its file locked; another user's file is theirs to remove.
void RemoveStaleTemporaries(const std::string& path);

// ---- what the above keeps between calls ------------------------------------

struct Fd;

// The file our last replace took the name from, watched for a few seconds: a
// program that had it open (an append of "echo x >> siftkit.ini" delayed past
// our look) writes into a file that no longer has a name. Its late text is
// then carried over. Kept: the descriptor, the size and a hash of what was
// in it and of what we put at the name, never the texts themselves, so eight
// saves of a large file hold no copy of it.
struct Watch {
  std::string target;
  std::shared_ptr<Fd> old;
  FileIdentity old_id;
  std::uint64_t old_hash = 0;
  FileIdentity ours_id;  // what we put at the name
  std::uint64_t ours_hash = 0;
  // What a late append is redone with (for a catch-up's replace, the
  // catch-up itself, so what it carried stays) and what a late rewrite is:
  // the save's own edit, since a rewrite supersedes what was carried.
  TextEdit append_edit;
  TextEdit rewrite_edit;
  std::int64_t made_ns = 0;
};

struct LockedFileState {
  std::vector<Watch> watches;
  // The last text read whole and still, by file name, for a read that meets
  // a file in the middle of a change.
  std::string good_path;
  std::string good_bytes;
  FileIdentity good_identity;
  std::uint64_t random_state = 0;
};

}  // namespace siftkit::platform
