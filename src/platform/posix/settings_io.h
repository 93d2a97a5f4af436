// What the POSIX settings-file layer keeps between calls, in one record: the
// watches of replaced files and the last good text (locked_file.cpp), the
// values held for a read-only file, the open batch and the write-backs that
// could not land yet (profile.cpp).
//
// Process-wide rather than a part of the library's LibraryState: this layer
// sits below it and is linked into our own programs too, and what it keeps
// belongs to the files, not to one load (a write-back still pending is tried
// at the library's unload, after its state is gone). The library's unload
// finishes it (FinishSettingsWrites) and the tests start it afresh
// (ResetSettingsFiles), both through platform.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/locked_file.h"

namespace siftkit::platform {

struct Edit {
  std::u16string section, key, value;
  // A write-back: made only while the key still reads as it did when the
  // write was decided (nullopt: it was missing). A key another process set
  // meanwhile is theirs; the next load judges it.
  bool conditional = false;
  std::optional<std::u16string> seen;
};

// Values written to a file whose mode bits forbid writing: they hold for
// this process while the file stays as it was.
struct Held {
  std::string target;
  FileIdentity identity;
  std::vector<Edit> edits;
};

struct Batch {
  bool open = false;
  std::u16string path;
  std::string text;  // as read, with the batch's writes applied
  FileIdentity read;
  std::vector<Edit> edits;
};

// Writes that did not land (the lock held by another process, a full disk, a
// read-only file system), in the order they were made, tried again at the
// following calls and once more at unload.
struct Pending {
  std::u16string path;
  std::vector<Edit> edits;
  std::int64_t last_try_ns = 0;
  int last_error = 0;
  bool busy = false;  // the last try found the lock held
};

struct SettingsIo {
  LockedFileState files;
  std::vector<Held> held;
  Batch batch;
  std::vector<Pending> pending;
};

// Made at the first use and let go of by the library's unload
// (FinishSettingsWrites) or a test's reset (ResetSettingsFiles), never by a
// static destructor: the library's state, made before it, is destroyed after
// it at exit and still finishes the pending writes then.
inline SettingsIo*& IoRecord() {
  static SettingsIo* io = nullptr;
  return io;
}
inline SettingsIo& Io() {
  if (IoRecord() == nullptr) IoRecord() = new SettingsIo;
  return *IoRecord();
}
inline void ReleaseIo() {
  delete IoRecord();
  IoRecord() = nullptr;
}

}  // namespace siftkit::platform
