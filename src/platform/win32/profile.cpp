// The settings file through the system's private-profile functions. Reads go
// to them directly; writes go through settings_replace.h, which serialises
// the writes of one file across processes and applies them to the file as it
// is then.
#include <vector>

#include "platform/platform.h"
#include "platform/win32/settings_replace.h"
#include "platform/win32/wide.h"

namespace siftkit::platform {

namespace {

// The load in progress: its write-backs are gathered and made one replace at
// its end.
struct Batch {
  bool open = false;
  std::u16string path;
  std::wstring full_path;
  std::int64_t read_time = 0;
  std::vector<ProfileEdit> edits;
};

Batch& CurrentBatch() {
  static Batch batch;
  return batch;
}

bool InBatch(std::u16string_view path) { return CurrentBatch().open && CurrentBatch().path == path; }

// Outside a load, a read takes the file as it is now, not as it was read last.
void ReadAfresh(std::u16string_view path) {
  if (!InBatch(path)) ForgetProfileCache(FullSettingsPath(path));
}

}  // namespace

std::u16string ProfileReadString(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
                                 std::u16string_view path) {
  ReadAfresh(path);
  std::vector<wchar_t> buffer(32768);
  const DWORD got = ::GetPrivateProfileStringW(Wide(section).c_str(), Wide(key).c_str(), Wide(fallback).c_str(),
                                               buffer.data(), DWORD(buffer.size()), Wide(path).c_str());
  return U16(buffer.data(), got);
}

std::int32_t ProfileReadInt(std::u16string_view section, std::u16string_view key, std::int32_t fallback,
                            std::u16string_view path) {
  ReadAfresh(path);
  return std::int32_t(
      ::GetPrivateProfileIntW(Wide(section).c_str(), Wide(key).c_str(), INT(fallback), Wide(path).c_str()));
}

bool ProfileWriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                        std::u16string_view path, std::int64_t* known_mtime) {
  ProfileEdit edit{Wide(section), Wide(key), Wide(value)};
  if (InBatch(path)) {
    CurrentBatch().edits.push_back(std::move(edit));
    return true;
  }
  const ReplaceOutcome out = ReplaceSettingsFile(FullSettingsPath(path), {edit});
  if (out.written && known_mtime != nullptr && out.before == *known_mtime) *known_mtime = out.after;
  return out.written;
}

void BeginProfileBatch(std::u16string_view path) {
  Batch& b = CurrentBatch();
  b = Batch{true, std::u16string(path), FullSettingsPath(path), 0, {}};
  b.read_time = ModificationTime(path);
  RemoveLeftCopy(b.full_path);
  ForgetProfileCache(b.full_path);
}

std::int64_t EndProfileBatch() {
  Batch& b = CurrentBatch();
  b.open = false;
  if (b.edits.empty()) return b.read_time;
  const ReplaceOutcome out = ReplaceSettingsFile(b.full_path, b.edits);
  b.edits.clear();
  // Changed by someone else since the read: the old time, so the next check
  // loads their text.
  return out.written && out.before == b.read_time ? out.after : b.read_time;
}

std::int64_t SettingsFileTime(std::u16string_view path) { return ModificationTime(path); }

namespace {
bool PresentFile(std::u16string_view path) {
  const PathInfo info = QueryPath(path);
  return info.exists && !info.directory;
}
}  // namespace

SettingsPlace ChooseSettingsPlace(std::u16string_view module_dir, std::u16string_view host_dir) {
  const std::u16string beside = std::u16string(module_dir) + u"siftkit.ini";
  if (PresentFile(beside)) return {std::u16string(module_dir), {}};
  if (PresentFile(std::u16string(host_dir) + u"siftkit.ini")) return {std::u16string(host_dir), {}};
  WriteNewFile(beside, "[general]");
  // Not writable beside the library: the first write-back creates the file
  // in the host's settings directory.
  return {std::u16string(PresentFile(beside) ? module_dir : host_dir), {}};
}

const bool kDictionaryBesideSettings = false;

void RetrySettingsWrites() {}

bool SettingsWritesPending() { return false; }

std::vector<std::u16string> FinishSettingsWrites() { return {}; }

void ResetSettingsFiles() {}

FileStamp StampOf(std::u16string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(FilePath(path).c_str(), GetFileExInfoStandard, &data)) return {};
  return {std::int64_t((std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime),
          (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow};
}

}  // namespace siftkit::platform
