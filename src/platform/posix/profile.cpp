// The settings-file functions on POSIX, over the INI text of ini_file.h and
// the locked replace of locked_file.h. What they keep between calls is the
// record of settings_io.h.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/ini_file.h"
#include "platform/posix/locked_file.h"
#include "platform/posix/posix_path.h"
#include "platform/posix/settings_io.h"

namespace siftkit::platform {

const bool kDictionaryBesideSettings = true;

namespace {

// Far above any settings file; a larger one reads as empty and is never
// replaced.
constexpr std::size_t kMaxFileBytes = 64u << 20;

// How long a write made in a call waits for another process's lock: any
// user who may read the file may hold it, and the file manager must not
// stall on them. Past it the write stays pending.
constexpr std::int64_t kCallLockWaitNs = 50'000'000;
// How often pending writes are tried again, at most, while calls come.
constexpr std::int64_t kRetryEveryNs = 10'000'000;

std::int64_t NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The text with the edits made, without a copy of the text before the first
// edit (a settings file may be tens of megabytes).
std::string ApplyEdits(std::string_view text, const std::vector<Edit>& edits) {
  std::string out;
  bool edited = false;
  for (const Edit& e : edits) {
    const std::string_view now_text = edited ? std::string_view(out) : text;
    if (e.conditional) {
      std::u16string now;
      const bool present = ini::FindValue(now_text, e.section, e.key, now);
      if (present != e.seen.has_value() || (present && now != *e.seen)) continue;
    }
    out = ini::SetValue(now_text, e.section, e.key, e.value);
    edited = true;
  }
  return edited ? out : std::string(text);
}

void Hold(const std::string& target, const FileIdentity& identity, const std::vector<Edit>& edits) {
  for (Held& h : Io().held) {
    if (h.target != target) continue;
    if (h.identity != identity) h.edits.clear();
    h.identity = identity;
    h.edits.insert(h.edits.end(), edits.begin(), edits.end());
    return;
  }
  Io().held.push_back({target, identity, edits});
}

Pending* PendingFor(std::u16string_view path) {
  for (Pending& p : Io().pending)
    if (p.path == path) return &p;
  return nullptr;
}

// The file's text as this process sees it, and the identity of the file read.
std::string ReadText(const std::string& path, FileIdentity& identity) {
  std::string text;
  ReadSettled(path, text, identity, kMaxFileBytes);
  if (Io().held.empty()) return text;
  const std::string target = FollowLinks(path);
  auto& held = Io().held;
  for (auto h = held.begin(); h != held.end(); ++h) {
    if (h->target != target) continue;
    if (h->identity != identity) {
      held.erase(h);  // changed since: the file's own text counts again
      break;
    }
    return ApplyEdits(text, h->edits);
  }
  return text;
}

bool InBatch(std::u16string_view path) { return Io().batch.open && Io().batch.path == path; }

// The text the reads see: the open batch's (no copy: a load reads it for
// every key), else the file's as read now, into storage.
const std::string& TextOf(std::u16string_view path, std::string& storage) {
  if (InBatch(path)) return Io().batch.text;
  FileIdentity ignored;
  storage = ReadText(NativePath(path), ignored);
  // What this process wrote and has not landed yet is what it reads back.
  if (const Pending* p = PendingFor(path)) storage = ApplyEdits(storage, p->edits);
  return storage;
}

std::int64_t TimeOf(const FileIdentity& identity) { return identity.exists ? identity.mtime_ns : 0; }

// Whether the file a write started from is the one loaded: the same one, or
// none then and an empty one (made by the write itself) now.
bool SameAsLoaded(const FileIdentity& loaded_or_none, std::int64_t loaded_time, const FileIdentity& before) {
  if (loaded_time == 0) return before.size == 0;
  return loaded_or_none.exists ? before == loaded_or_none : TimeOf(before) == loaded_time;
}

// Writes what is pending for the path and then the edits, as one replace;
// what does not land (the lock not had in time, a full disk) stays pending,
// in order, and is never answered as written.
ReplaceOutcome Commit(std::u16string_view path, const std::vector<Edit>& edits, std::int64_t lock_wait_ns) {
  if (path.empty()) return {};  // no settings file at all: nothing to keep for later
  std::vector<Edit> all;
  Pending* pending = PendingFor(path);
  if (pending != nullptr) all = pending->edits;
  all.insert(all.end(), edits.begin(), edits.end());
  const std::string native = NativePath(path);
  ReplaceOutcome outcome =
      // By value: the edit is kept for text written late into the old file.
      ReplaceLocked(
          native, [all](std::string_view text) { return ApplyEdits(text, all); }, kMaxFileBytes, lock_wait_ns);
  if (outcome.result == ReplaceResult::read_only) Hold(FollowLinks(native), outcome.before, all);
  if (outcome.result == ReplaceResult::written || outcome.result == ReplaceResult::read_only ||
      outcome.result == ReplaceResult::refused) {
    std::erase_if(Io().pending, [&](const Pending& p) { return p.path == path; });
    return outcome;
  }
  if (pending == nullptr) {
    Io().pending.push_back(Pending{std::u16string(path), {}, 0, 0, false});
    pending = &Io().pending.back();
  }
  pending->edits = std::move(all);
  pending->last_try_ns = NowNs();
  pending->last_error = outcome.error;
  pending->busy = outcome.result == ReplaceResult::busy;
  return outcome;
}

}  // namespace

std::u16string ProfileReadString(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
                                 std::u16string_view path) {
  std::u16string value;
  std::string storage;
  if (!ini::FindValue(TextOf(path, storage), section, key, value))
    value.assign(fallback.substr(0, ini::kMaxValueUnits));
  return value;
}

std::int32_t ProfileReadInt(std::u16string_view section, std::u16string_view key, std::int32_t fallback,
                            std::u16string_view path) {
  std::u16string value;
  std::string storage;
  // An empty value counts as missing, as with the Windows function.
  if (!ini::FindValue(TextOf(path, storage), section, key, value) || value.empty()) return fallback;
  return ini::LeadingInteger(value);
}

bool ProfileWriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                        std::u16string_view path, std::int64_t* known_mtime) {
  Edit edit{std::u16string(section), std::u16string(key), std::u16string(value), false, std::nullopt};
  if (InBatch(path)) {
    Batch& batch = Io().batch;
    std::u16string seen;
    edit.conditional = true;
    if (ini::FindValue(batch.text, section, key, seen)) edit.seen = seen;
    batch.text = ApplyEdits(batch.text, {edit});
    batch.edits.push_back(std::move(edit));
    return true;
  }
  // Earlier writes still pending go first; the stored time is then not ours
  // to move.
  const bool had_pending = PendingFor(path) != nullptr;
  const ReplaceOutcome outcome = Commit(path, {edit}, kCallLockWaitNs);
  if (outcome.result != ReplaceResult::written) return false;
  if (known_mtime != nullptr && !had_pending && SameAsLoaded(FileIdentity{}, *known_mtime, outcome.before))
    *known_mtime = TimeOf(outcome.after);
  return true;
}

void BeginProfileBatch(std::u16string_view path) {
  Batch& batch = Io().batch;
  batch = Batch{};
  const std::string native = NativePath(path);
  if (!native.empty()) RemoveStaleTemporaries(native);
  batch.text = ReadText(native, batch.read);
  if (const Pending* p = PendingFor(path)) batch.text = ApplyEdits(batch.text, p->edits);
  batch.path = std::u16string(path);
  batch.open = true;
}

std::int64_t EndProfileBatch() {
  Batch batch = std::move(Io().batch);
  Io().batch = Batch{};
  // The replace reads the file afresh.
  std::string().swap(batch.text);
  if (batch.edits.empty() && PendingFor(batch.path) == nullptr) return TimeOf(batch.read);
  const ReplaceOutcome outcome = Commit(batch.path, batch.edits, kCallLockWaitNs);
  if (outcome.result != ReplaceResult::written) return TimeOf(batch.read);
  // Written onto a file someone else changed after our read: what we loaded
  // is not what is there, so no time of ours may match it.
  if (!SameAsLoaded(batch.read, TimeOf(batch.read), outcome.before)) return -1;
  return TimeOf(outcome.after);
}

std::int64_t SettingsFileTime(std::u16string_view path) {
  const std::string native = NativePath(path);
  if (!native.empty()) CatchUpLateWrites(native, kMaxFileBytes);
  return ModificationTime(path);
}

namespace {
// Out of line, so the check at every call stays a few instructions.
[[gnu::noinline]] void RetryPendingWrites() {
  const std::int64_t now = NowNs();
  // Copied: a try that lands removes its entry.
  std::vector<std::u16string> paths;
  for (const Pending& p : Io().pending)
    if (now - p.last_try_ns >= kRetryEveryNs) paths.push_back(p.path);
  for (const std::u16string& path : paths) Commit(path, {}, 0);
}
}  // namespace

void RetrySettingsWrites() {
  if (!Io().pending.empty()) RetryPendingWrites();
}

bool SettingsWritesPending() { return IoRecord() != nullptr && !IoRecord()->pending.empty(); }

std::vector<std::u16string> FinishSettingsWrites() {
  if (IoRecord() == nullptr) return {};
  CatchUpLateWritesAtExit(kMaxFileBytes);
  std::vector<std::u16string> lost;
  std::vector<std::u16string> paths;
  for (const Pending& p : Io().pending) paths.push_back(p.path);
  for (const std::u16string& path : paths) {
    Commit(path, {}, 0);
    const Pending* p = PendingFor(path);
    if (p == nullptr) continue;
    const std::string why = p->busy ? "another process holds the file locked" : ::strerror(p->last_error);
    lost.push_back(u"Settings not saved: \"" + std::u16string(path) + u"\": " +
                   Utf8ToUtf16(std::to_string(p->edits.size())) + u" values: " + Utf8ToUtf16(why));
  }
  ReleaseIo();
  return lost;
}

void ResetSettingsFiles() { ReleaseIo(); }

FileStamp StampOf(std::u16string_view path) {
  struct stat st {};
  if (::stat(NativePath(path).c_str(), &st) != 0) return {};
  return {std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, std::uint64_t(st.st_size)};
}

}  // namespace siftkit::platform
