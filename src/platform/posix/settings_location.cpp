// Where the settings go on POSIX when no other place serves.
#include "platform/platform.h"
#include "platform/posix/posix_path.h"
#include "platform/user_config.h"

namespace siftkit::platform {

namespace {

bool Absolute(std::u16string_view path) {
  const std::string native = NativePath(path);
  return !native.empty() && native[0] == '/';
}

}  // namespace

std::u16string FallbackSettingsDirectory(std::u16string_view host_dir) {
  if (Absolute(host_dir)) return std::u16string(host_dir);
  std::string error;
  return UserConfigDirectory(u"siftkit", error);
}

bool IsSettingsPathFixed(std::u16string_view path) { return Absolute(path); }

}  // namespace siftkit::platform
