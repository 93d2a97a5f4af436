// The picker's preview of the selected entry: where it stands on the screen
// (--preview-window), what it shows (the output of --preview CMD, or over a
// directory the start of a text file and a folder's entries), and the one
// thread that makes it, away from the keys.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace siftkit::host {

// Where the preview stands beside the list, and its size in cells (or in
// percent of the screen), its border included.
struct PreviewPlace {
  enum class Side : std::uint8_t { right, left, down, up };
  Side side = Side::right;
  int size = 50;
  bool percent = true;

  bool operator==(const PreviewPlace&) const = default;
};

// A size of the screen: "N" cells or "N%" (at most most_percent), N from 1
// to 9999; false when text is neither.
bool ParseSize(std::u16string_view text, int most_percent, int& n, bool& percent);

// "right", "left", "down", "up", each optionally with ":N" or ":N%"
// (right and left: columns, down and up: rows); false when text is none of
// these.
bool ParsePreviewPlace(std::u16string_view text, PreviewPlace& out);

// The cells of total (the screen's columns or rows) the preview takes: 0
// when too little would be left for it or for the list.
int PreviewCells(const PreviewPlace& place, int total);

// The bounds of what a preview keeps: its lines, the bytes read of a command
// or a file. A command that goes past them is ended.
inline constexpr std::size_t kPreviewLines = 500;
inline constexpr std::size_t kPreviewBytes = 64 * 1024;

// Bytes as preview lines: decoded as UTF-8, tabs expanded, control
// sequences (colours included) and other control characters left out, so
// that nothing a command or a file holds reaches the terminal raw. At most
// kPreviewLines.
std::vector<std::u16string> PreviewText(std::string_view bytes);

// The preview without a command: a folder's entries, the first lines of a
// text file, or what the entry is.
std::vector<std::u16string> DefaultPreview(const std::u16string& path);

// The command line with every "{}" replaced by the entry quoted for this
// system's shell, so that no character of it changes what the command does;
// an entry beginning with "-" is given as "./-..." so no command takes it for
// an option.
std::string PreviewCommand(std::string_view command, std::string_view entry);

// Runs command through this system's shell, standard output and standard
// error into one stream handed to output chunk by chunk, until it ends, until
// output answers false (enough was read) or cancelled answers true (asked
// every few milliseconds). Whatever the command started is ended with it and
// nothing is left to reap. False with why when it could not start.
bool RunPreviewCommand(const std::string& command, const std::function<bool(std::string_view)>& output,
                       const std::function<bool()>& cancelled, std::string& why);

// The preview's worker: Show names the entry to preview; a new one ends the
// command still running for the one before. Lines answers what there is so
// far. wake runs when there is more to draw.
class Preview {
 public:
  // command: --preview's text; empty for the default preview.
  Preview(std::string command, std::function<void()> wake);
  ~Preview();
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;

  // entry: the text for "{}" (a path to preview without a command); none
  // when nothing is selected.
  void Show(const std::u16string& entry, bool none = false);
  std::vector<std::u16string> Lines(std::size_t most) const;

 private:
  void Run();
  void Publish(std::uint64_t generation, std::vector<std::u16string> lines);

  const std::string command_;
  const std::function<void()> wake_;
  mutable std::mutex m_;
  std::condition_variable asked_;
  std::u16string entry_;
  bool none_ = true, stop_ = false;
  std::atomic<std::uint64_t> wanted_{0};  // the generation of the entry asked for
  std::uint64_t shown_ = 0;               // the generation lines_ are of
  std::vector<std::u16string> lines_;
  std::thread thread_;
};

}  // namespace siftkit::host
