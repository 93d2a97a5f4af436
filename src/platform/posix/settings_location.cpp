// Where the settings live on POSIX: beside the library only in a directory of
// the caller's own that no one else may write to (and never where the install
// rules put the library, which every user shares), else in the host's
// settings directory, else in the caller's configuration directory. A file
// or directory another user could have written is never used.
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/posix/posix_path.h"
#include "platform/posix/trust.h"
#include "platform/user_config.h"

namespace siftkit::platform {

namespace {

bool Absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool Present(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool InstalledLibraryDirectory(const std::string& dir) {
  const std::string installed = "/" SIFTKIT_INSTALL_LIBDIR "/";
  return dir.size() >= installed.size() && dir.compare(dir.size() - installed.size(), installed.size(), installed) == 0;
}

}  // namespace

SettingsPlace ChooseSettingsPlace(std::u16string_view module_dir, std::u16string_view host_dir) {
  SettingsPlace place;
  const std::string beside = NativePath(module_dir);
  const std::string host = NativePath(host_dir);
  std::string why;
  auto refuse = [&](const std::string& file, const std::string& reason) {
    place.refusals.push_back("not using " + file + ": " + reason);
  };

  bool beside_usable = false;
  if (Absolute(beside)) {
    if (InstalledLibraryDirectory(beside))
      why = beside + " is where the library is installed for every user";
    else
      beside_usable = OwnDirectory(beside, why);
  }
  const std::string beside_file = beside + "siftkit.ini";
  if (Absolute(beside) && Present(beside_file)) {
    if (beside_usable && TrustedSettingsFile(beside_file, why)) {
      place.dir = BytesToName(beside);
      return place;
    }
    refuse(beside_file, why);
  }
  const std::string host_file = host + "siftkit.ini";
  const bool host_has_file = Absolute(host) && Present(host_file);
  if (host_has_file) {
    if (TrustedSettingsFile(host_file, why)) {
      place.dir = BytesToName(host);
      return place;
    }
    refuse(host_file, why);
  }
  if (beside_usable) {
    WriteNewFile(BytesToName(beside_file), "[general]");
    if (Present(beside_file)) {
      place.dir = BytesToName(beside);
      return place;
    }
  }
  // The host's directory without a file yet: the first write-back makes it.
  if (Absolute(host) && !host_has_file) {
    if (TrustedDirectory(host, why)) {
      place.dir = BytesToName(host);
      return place;
    }
    refuse(host_file, why);
  }
  std::string error;
  place.dir = UserConfigDirectory(u"siftkit", error);
  if (place.dir.empty()) place.refusals.push_back("cannot use a settings directory: " + error);
  return place;
}

}  // namespace siftkit::platform
