// The preview command on Windows: not run. cmd.exe expands "%...%" and
// "!...!" inside any quotes, so an entry cannot be handed to it safely as
// part of a command line; the preview says so, and the directory preview
// (which runs nothing) works as on every system.
#include "interactive_preview.h"

namespace siftkit::host {

std::string PreviewCommand(std::string_view command, std::string_view) { return std::string(command); }

bool RunPreviewCommand(const std::string&, const std::function<bool(std::string_view)>&, const std::function<bool()>&,
                       std::string& why) {
  why = "--preview commands are run on POSIX systems only";
  return false;
}

}  // namespace siftkit::host
