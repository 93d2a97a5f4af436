/*
 * Keeps the host's output streams, writes its results and error messages, and builds the directory
 * listing. Output collects bytes and Flush sends them to the stream Streams() holds at that
 * moment, ending the process if the write fails. ListEntries fills names and paths so that one
 * index serves both.
 */
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "platform/platform.h"

namespace siftkit::host {

HostStreams& Streams() {
  static HostStreams streams;
  return streams;
}

int Fail(const std::string& message) {
  std::fprintf(Streams().err, "siftkit-host: %s\n", message.c_str());
  return 2;
}

void Output::Spill(std::size_t n) {
  Flush();
  // Flush has just emptied the buffer, so a larger one can replace it without copying.
  if (n <= size_) return;
  buffer_.reset(new char[n]);
  size_ = n;
}

void Output::Flush() {
  if (used_ == 0) return;
  // Cleared so that the tests below see an error of this write, not an older one.
  errno = 0;
  std::FILE* out = Streams().out;
  const bool ok = std::fwrite(buffer_.get(), 1, used_, out) == used_ && std::fflush(out) == 0;
  used_ = 0;
  if (ok) return;
  // The reader went away: end as quietly as the default SIGPIPE would.
  if (errno == EPIPE) std::_Exit(141);
  Fail(std::string("cannot write the output: ") + (errno != 0 ? std::strerror(errno) : "write error"));
  std::_Exit(2);
}

bool ListEntries(const std::u16string& dir_arg, Listing& out, std::string& why) {
  const std::u16string dir = platform::AbsolutePath(dir_arg);
  if (!platform::ListDirectory(dir, out.names, &why)) return false;
  // Sorted before .. is put in front, so .. stays first even when a name such as !a would sort
  // ahead of it.
  std::sort(out.names.begin(), out.names.end());
  out.names.insert(out.names.begin(), u"..");
  std::u16string prefix = dir;
  if (prefix.empty() || !platform::IsPathSeparator(prefix.back())) prefix += platform::PathSeparator();
  out.paths.clear();
  out.paths.reserve(out.names.size());
  for (const std::u16string& name : out.names) out.paths.push_back(prefix + name);
  return true;
}

}  // namespace siftkit::host
