// What the parts of siftkit-host share: the loaded library, the options, the
// output and the reading of entries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export_abi.h"
#include "platform/host_notices.h"

namespace siftkit::host {

struct Plugin {
  MatchFileWFn match_file = nullptr;
  MatchGetSetOptionsFn options = nullptr;
  // Where the library tells of filters given up (platform/host_notices.h);
  // written inside MatchFileW, so read it on the thread that makes the calls.
  const HostNotices* notices = nullptr;

  // The log line of a give-up the library told of since seen was taken, or
  // null; takes it. seen starts at 0.
  const char16_t* NewGiveUp(std::uint32_t& seen) const {
    if (notices == nullptr || notices->given_up == seen) return nullptr;
    seen = notices->given_up;
    return notices->message;
  }

  // path: zero-terminated.
  bool Matches(const std::u16string& filter, const char16_t* path) const {
    return match_file(reinterpret_cast<const siftkit_char*>(filter.c_str()),
                      reinterpret_cast<const siftkit_char*>(path)) != 0;
  }
  bool Matches(const std::u16string& filter, const std::u16string& path) const { return Matches(filter, path.c_str()); }
};

struct Options {
  std::u16string library;
  bool from_stdin = false;
  bool interactive = false;
  bool print0 = false;  // NUL after each output entry instead of a line feed
  bool read0 = false;   // NUL-separated input
  bool multi = false;
  bool select_1 = false;
  bool exit_0 = false;
  bool plugins = false;  // --plugins: the content plug-in report
  std::u16string query;
  std::u16string prompt = u"> ";
  std::u16string header;     // lines above the list
  bool print_query = false;  // the filter as the first line out
  std::u16string history;    // the history file; empty: the default one
  bool no_history = false;
  std::u16string expect;  // keys (a list for ParseKeyList) that also accept; the key is printed first
  std::u16string filter;
  std::u16string dir = u".";
};

// The host's own standard output and standard error. Once the mode is
// settled, main moves them to descriptors of their own and points 1 and 2 at
// the null device (platform::SetStandardStreamsAside), so that what the
// library's content plug-ins write there never reaches the host's output.
struct HostStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};
HostStreams& Streams();

// The one-line message on the host's standard error; answers the exit status 2.
int Fail(const std::string& message);

// Standard output through one large buffer. A write that fails ends the
// program: quietly when the reader has gone (EPIPE), else with a message and
// status 2.
class Output {
 public:
  explicit Output(bool nul) : end_(nul ? '\0' : '\n') {}
  void Entry(std::string_view bytes) {
    if (buffer_.size() + bytes.size() + 1 > kFlushAt) Flush();
    buffer_.append(bytes);
    buffer_.push_back(end_);
  }
  void Flush();
  ~Output() { Flush(); }

 private:
  static constexpr std::size_t kFlushAt = 1 << 16;
  char end_;
  std::string buffer_;
};

// Calls record(bytes) for each record read, cut at line feeds (a CR before
// one dropped unless keep_cr) or, with nul, at NULs; a last record without an end counts
// too. read(buffer, n) reads up to n bytes: the count, 0 at the end, -1 on
// failure. False when reading failed. A template: record runs for every
// line of the input.
template <class Read, class Record>
bool ReadRecords(Read&& read, bool nul, Record&& record, bool keep_cr = false) {
  const char end = nul ? '\0' : '\n';
  const bool drop_cr = !nul && !keep_cr;
  std::vector<char> chunk(1 << 20);
  std::string pending;  // a record cut by the end of a chunk
  auto handle = [&](std::string_view text) {
    if (drop_cr && !text.empty() && text.back() == '\r') text.remove_suffix(1);
    record(text);
  };
  for (;;) {
    const long got = read(chunk.data(), chunk.size());
    if (got < 0) return false;
    if (got == 0) break;
    std::string_view data(chunk.data(), std::size_t(got));
    while (!data.empty()) {
      const std::size_t at = data.find(end);
      if (at == std::string_view::npos) {
        pending.append(data);
        break;
      }
      if (pending.empty()) {
        handle(data.substr(0, at));
      } else {
        pending.append(data.substr(0, at));
        handle(pending);
        pending.clear();
      }
      data.remove_prefix(at + 1);
    }
  }
  if (!pending.empty()) handle(pending);
  return true;
}

// The entries of a directory as the batch mode lists them: ".." first, then
// the names in order. Each gets its full path for the library.
struct Listing {
  std::vector<std::u16string> names;
  std::vector<std::u16string> paths;
};
bool ListEntries(const std::u16string& dir, Listing& out, std::string& why);

// Interactive mode; ends the program with its exit status.
int RunInteractive(const Plugin& plugin, const Options& options);

}  // namespace siftkit::host
