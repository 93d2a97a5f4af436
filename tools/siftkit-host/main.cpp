// siftkit-host: filters a directory listing, or paths from standard input,
// through the siftkit library exactly as a file manager does.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/export_abi.h"
#include "platform/platform.h"

namespace {

namespace platform = siftkit::platform;

constexpr const char* kUsage =
    "usage: siftkit-host [--library PATH] FILTER [DIR]\n"
    "       siftkit-host [--library PATH] --stdin FILTER\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "siftkit-host: %s\n", message.c_str());
  return 2;
}

struct Plugin {
  MatchFileWFn match_file = nullptr;
  MatchGetSetOptionsFn options = nullptr;
};

const siftkit_char* Arg(const std::u16string& s) { return reinterpret_cast<const siftkit_char*>(s.c_str()); }

// Output goes through one large buffer; the C stream adds a second copy only
// when it is flushed.
class Output {
 public:
  void Line(std::string_view bytes) {
    if (buffer_.size() + bytes.size() + 1 > kFlushAt) Flush();
    buffer_.append(bytes);
    buffer_.push_back('\n');
  }
  void Flush() {
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    buffer_.clear();
  }
  ~Output() {
    Flush();
    std::fflush(stdout);
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 16;
  std::string buffer_;
};

int FilterDirectory(const Plugin& plugin, const std::u16string& filter, const std::u16string& dir_arg) {
  const std::u16string dir = platform::AbsolutePath(dir_arg);
  std::vector<std::u16string> names;
  if (!platform::ListDirectory(dir, names))
    return Fail("cannot read directory " + platform::Utf16ToUtf8(dir_arg));
  std::sort(names.begin(), names.end());
  names.insert(names.begin(), u"..");

  std::u16string prefix = dir;
  if (prefix.empty() || !platform::IsPathSeparator(prefix.back())) prefix += platform::PathSeparator();
  Output out;
  std::u16string full;
  for (const std::u16string& name : names) {
    full.assign(prefix).append(name);
    if (plugin.match_file(Arg(filter), Arg(full)) != 0) out.Line(platform::Utf16ToUtf8(name));
  }
  return 0;
}

int FilterStdin(const Plugin& plugin, const std::u16string& filter) {
  Output out;
  std::vector<char> chunk(1 << 20);
  std::string pending;  // a line cut by the end of a chunk
  std::u16string path;
  auto handle = [&](std::string_view line) {
    std::string_view text = line;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    platform::Utf8ToUtf16(text, path);
    if (plugin.match_file(Arg(filter), Arg(path)) != 0) out.Line(text);
  };
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), stdin);
    if (got == 0) break;
    std::string_view data(chunk.data(), got);
    while (!data.empty()) {
      const std::size_t nl = data.find('\n');
      if (nl == std::string_view::npos) {
        pending.append(data);
        break;
      }
      if (pending.empty()) {
        handle(data.substr(0, nl));
      } else {
        pending.append(data.substr(0, nl));
        handle(pending);
        pending.clear();
      }
      data.remove_prefix(nl + 1);
    }
  }
  if (std::ferror(stdin)) return Fail("cannot read standard input");
  if (!pending.empty()) handle(pending);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseBinaryStandardStreams();
  const std::vector<std::u16string> args = platform::CommandLineArguments(argc, argv);

  std::u16string library;
  bool from_stdin = false;
  std::vector<std::u16string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::u16string& a = args[i];
    if (a == u"--library") {
      if (i + 1 >= args.size()) return Fail("--library needs a path");
      library = args[++i];
    } else if (a == u"--stdin") {
      from_stdin = true;
    } else if (a == u"--help" || a == u"-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == u"--") {
      positional.insert(positional.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == u'-' && a[1] == u'-') {
      Fail("unknown option " + platform::Utf16ToUtf8(a));
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  const std::size_t max_positional = from_stdin ? 1 : 2;
  if (positional.empty() || positional.size() > max_positional) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  if (library.empty()) {
    std::u16string self = platform::ModulePath();
    std::size_t cut = self.size();
    while (cut > 0 && !platform::IsPathSeparator(self[cut - 1])) --cut;
    library = self.substr(0, cut) + platform::PluginFileName();
  }
  platform::LibraryHandle handle = platform::OpenLibrary(library);
  if (handle == nullptr) return Fail("cannot load library " + platform::Utf16ToUtf8(library));
  Plugin plugin;
  plugin.match_file = reinterpret_cast<MatchFileWFn>(platform::FindSymbol(handle, "MatchFileW"));
  plugin.options = reinterpret_cast<MatchGetSetOptionsFn>(platform::FindSymbol(handle, "MatchGetSetOptions"));
  if (plugin.match_file == nullptr || plugin.options == nullptr)
    return Fail("not a siftkit library: " + platform::Utf16ToUtf8(library));

  plugin.options(0);
  const int status = from_stdin ? FilterStdin(plugin, positional[0])
                                : FilterDirectory(plugin, positional[0], positional.size() > 1 ? positional[1] : u".");
  // The library stays loaded until exit, as in a file manager; its detach
  // handling runs then.
  return status;
}
