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

std::u16string FallbackSettingsDirectory(std::u16string_view host_dir) { return std::u16string(host_dir); }

bool IsSettingsPathFixed(std::u16string_view) { return true; }

}  // namespace siftkit::platform
