// The settings file through the system's private-profile functions.
#include <vector>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace siftkit::platform {

std::u16string ProfileReadString(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
                                 std::u16string_view path) {
  std::vector<wchar_t> buffer(32768);
  const DWORD got = ::GetPrivateProfileStringW(Wide(section).c_str(), Wide(key).c_str(), Wide(fallback).c_str(),
                                               buffer.data(), DWORD(buffer.size()), Wide(path).c_str());
  return U16(buffer.data(), got);
}

std::int32_t ProfileReadInt(std::u16string_view section, std::u16string_view key, std::int32_t fallback,
                            std::u16string_view path) {
  return std::int32_t(
      ::GetPrivateProfileIntW(Wide(section).c_str(), Wide(key).c_str(), INT(fallback), Wide(path).c_str()));
}

bool ProfileWriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                        std::u16string_view path, std::int64_t* known_mtime) {
  const std::int64_t before = known_mtime != nullptr ? ModificationTime(path) : 0;
  const bool ok = ::WritePrivateProfileStringW(Wide(section).c_str(), Wide(key).c_str(), Wide(value).c_str(),
                                               Wide(path).c_str()) != 0;
  if (ok && known_mtime != nullptr && before == *known_mtime) *known_mtime = ModificationTime(path);
  return ok;
}

namespace {
std::u16string& BatchPath() {
  static std::u16string path;
  return path;
}
}  // namespace

void BeginProfileBatch(std::u16string_view path) { BatchPath() = std::u16string(path); }

std::int64_t EndProfileBatch() { return ModificationTime(BatchPath()); }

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

std::vector<std::u16string> FinishSettingsWrites() { return {}; }

void ResetSettingsFiles() {}

FileStamp StampOf(std::u16string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(FilePath(path).c_str(), GetFileExInfoStandard, &data)) return {};
  return {std::int64_t((std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime),
          (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow};
}

}  // namespace siftkit::platform
