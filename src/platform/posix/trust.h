// Whether a settings file, or a directory for one, may be used by this
// process, judged as ssh and git judge their own files: it belongs to the
// caller (or to root) and nobody else may write to it or to the directory
// holding it. Another user's settings name plug-ins and a companion program
// that would run as the caller.
#pragma once

#include <string>

namespace siftkit::platform {

// dir: a directory path (a trailing slash is fine). false with the reason.
bool TrustedDirectory(const std::string& dir, std::string& why);

// The file at path, links followed as FollowLinks follows them, and the
// directories of the link and of its target; a missing file counts when its
// directory does. false with the reason.
bool TrustedSettingsFile(const std::string& path, std::string& why);

// The directory is the caller's own (not merely root's) and nobody else may
// write to it.
bool OwnDirectory(const std::string& dir, std::string& why);

}  // namespace siftkit::platform
