// The settings-file functions on POSIX, over the INI text of ini_file.h and
// the locked replace of locked_file.h.
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/ini_file.h"
#include "platform/posix/locked_file.h"
#include "platform/posix/posix_path.h"

namespace siftkit::platform {

namespace {

// Far above any settings file; a larger one reads as empty and is never
// replaced.
constexpr std::size_t kMaxFileBytes = 64u << 20;

struct Edit {
  std::u16string section, key, value;
  // A write-back: made only while the key still reads as it did when the
  // write was decided (nullopt: it was missing). A key another process set
  // meanwhile is theirs; the next load judges it.
  bool conditional = false;
  std::optional<std::u16string> seen;
};

std::string ApplyEdits(std::string text, const std::vector<Edit>& edits) {
  for (const Edit& e : edits) {
    if (e.conditional) {
      std::u16string now;
      const bool present = ini::FindValue(text, e.section, e.key, now);
      if (present != e.seen.has_value() || (present && now != *e.seen)) continue;
    }
    text = ini::SetValue(text, e.section, e.key, e.value);
  }
  return text;
}

// Values written to a file whose mode bits forbid writing: they hold for
// this process while the file stays as it was.
struct Held {
  std::string target;
  FileIdentity identity;
  std::vector<Edit> edits;
};
std::vector<Held>& HeldEdits() {
  static std::vector<Held> held;
  return held;
}

void Hold(const std::string& target, const FileIdentity& identity, const std::vector<Edit>& edits) {
  for (Held& h : HeldEdits()) {
    if (h.target != target) continue;
    if (h.identity != identity) h.edits.clear();
    h.identity = identity;
    h.edits.insert(h.edits.end(), edits.begin(), edits.end());
    return;
  }
  HeldEdits().push_back({target, identity, edits});
}

// The file's text as this process sees it, and the identity of the file read.
std::string ReadText(const std::string& path, FileIdentity& identity) {
  std::string text;
  ReadSettled(path, text, identity, kMaxFileBytes);
  if (HeldEdits().empty()) return text;
  const std::string target = FollowLinks(path);
  auto& held = HeldEdits();
  for (auto h = held.begin(); h != held.end(); ++h) {
    if (h->target != target) continue;
    if (h->identity != identity) {
      held.erase(h);  // changed since: the file's own text counts again
      break;
    }
    return ApplyEdits(std::move(text), h->edits);
  }
  return text;
}

struct Batch {
  bool open = false;
  std::u16string path;
  std::string text;  // as read, with the batch's writes applied
  FileIdentity read;
  std::vector<Edit> edits;
};
Batch& TheBatch() {
  static Batch batch;
  return batch;
}

bool InBatch(std::u16string_view path) { return TheBatch().open && TheBatch().path == path; }

std::string TextOf(std::u16string_view path) {
  if (InBatch(path)) return TheBatch().text;
  FileIdentity ignored;
  return ReadText(NativePath(path), ignored);
}

std::int64_t TimeOf(const FileIdentity& identity) { return identity.exists ? identity.mtime_ns : 0; }

// Whether the file a write started from is the one loaded: the same one, or
// none then and an empty one (made by the write itself) now.
bool SameAsLoaded(const FileIdentity& loaded_or_none, std::int64_t loaded_time, const FileIdentity& before) {
  if (loaded_time == 0) return before.size == 0;
  return loaded_or_none.exists ? before == loaded_or_none : TimeOf(before) == loaded_time;
}

// Writes the edits; answers what happened and the times around it.
ReplaceOutcome Commit(std::u16string_view path, const std::vector<Edit>& edits) {
  const std::string native = NativePath(path);
  ReplaceOutcome outcome =
      // By value: the edit is kept for text written late into the old file.
      ReplaceLocked(native, [edits](std::string_view text) { return ApplyEdits(std::string(text), edits); },
                    kMaxFileBytes);
  if (outcome.result == ReplaceResult::read_only) Hold(FollowLinks(native), outcome.before, edits);
  return outcome;
}

}  // namespace

std::u16string ProfileReadString(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
                                 std::u16string_view path) {
  std::u16string value;
  if (!ini::FindValue(TextOf(path), section, key, value)) value.assign(fallback.substr(0, ini::kMaxValueUnits));
  return value;
}

std::int32_t ProfileReadInt(std::u16string_view section, std::u16string_view key, std::int32_t fallback,
                            std::u16string_view path) {
  std::u16string value;
  // An empty value counts as missing, as with the Windows function.
  if (!ini::FindValue(TextOf(path), section, key, value) || value.empty()) return fallback;
  return ini::LeadingInteger(value);
}

bool ProfileWriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                        std::u16string_view path, std::int64_t* known_mtime) {
  Edit edit{std::u16string(section), std::u16string(key), std::u16string(value), false, std::nullopt};
  if (InBatch(path)) {
    Batch& batch = TheBatch();
    std::u16string seen;
    edit.conditional = true;
    if (ini::FindValue(batch.text, section, key, seen)) edit.seen = seen;
    batch.text = ApplyEdits(std::move(batch.text), {edit});
    batch.edits.push_back(std::move(edit));
    return true;
  }
  const ReplaceOutcome outcome = Commit(path, {edit});
  if (outcome.result != ReplaceResult::written) return false;
  if (known_mtime != nullptr && SameAsLoaded(FileIdentity{}, *known_mtime, outcome.before))
    *known_mtime = TimeOf(outcome.after);
  return true;
}

void BeginProfileBatch(std::u16string_view path) {
  Batch& batch = TheBatch();
  batch = Batch{};
  const std::string native = NativePath(path);
  if (!native.empty()) RemoveStaleTemporaries(native);
  batch.text = ReadText(native, batch.read);
  batch.path = std::u16string(path);
  batch.open = true;
}

std::int64_t EndProfileBatch() {
  Batch batch = std::move(TheBatch());
  TheBatch() = Batch{};
  if (batch.edits.empty()) return TimeOf(batch.read);
  const ReplaceOutcome outcome = Commit(batch.path, batch.edits);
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

}  // namespace siftkit::platform
