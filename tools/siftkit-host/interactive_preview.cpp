/*
 * Turns the selected entry into plain lines of text and works out how much of the screen they may
 * take. Show records the entry and raises wanted_; the thread in Run wakes, makes the lines from
 * the path itself or from a command's output, and hands them to Publish. Publish keeps them only
 * while their generation is still the wanted one, then calls wake_ so that the owner can fetch
 * them with Lines. The mutex m_ guards what the two sides share, and both sources pass file or
 * command bytes through PreviewText.
 */
#include "interactive_preview.h"

#include <algorithm>

#include "host.h"
#include "interactive_screen.h"
#include "interactive_terminal.h"
#include "platform/platform.h"
#include "platform/utf.h"

namespace siftkit::host {

namespace platform = siftkit::platform;

// percent is written even when the answer is false; n changes only on success.
bool ParseSize(std::u16string_view text, int most_percent, int& n, bool& percent) {
  percent = !text.empty() && text.back() == u'%';
  if (percent) text.remove_suffix(1);
  // Four digits at most keep value within 9999, so the sum below cannot overflow.
  if (text.empty() || text.size() > 4) return false;
  int value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  if (value == 0 || (percent && value > most_percent)) return false;
  n = value;
  return true;
}

bool ParsePreviewPlace(std::u16string_view text, PreviewPlace& out) {
  // Filled in locally, so out stays untouched when the text is refused. Without a colon the
  // default size of 50 percent remains; "right:" fails, since ParseSize refuses empty text.
  PreviewPlace place;
  const std::size_t colon = text.find(u':');
  const std::u16string_view side = text.substr(0, colon);
  if (side == u"right")
    place.side = PreviewPlace::Side::right;
  else if (side == u"left")
    place.side = PreviewPlace::Side::left;
  else if (side == u"down")
    place.side = PreviewPlace::Side::down;
  else if (side == u"up")
    place.side = PreviewPlace::Side::up;
  else
    return false;
  if (colon != std::u16string_view::npos && !ParseSize(text.substr(colon + 1), 99, place.size, place.percent))
    return false;
  out = place;
  return true;
}

int PreviewCells(const PreviewPlace& place, int total) {
  const bool beside = place.side == PreviewPlace::Side::right || place.side == PreviewPlace::Side::left;
  // The list keeps its prompt, count line and a row (beside: ten columns);
  // the preview its border and a cell.
  const int list_least = beside ? 10 : 3;
  const int cells = place.percent ? total * place.size / 100 : place.size;
  const int most = total - list_least;
  // With 80 columns, right at 50% gives 40, under the limit of 70. With 11 columns the limit is 1,
  // so the answer is 0; a negative limit ends there too.
  const int taken = std::min(cells, most);
  return taken >= 2 ? taken : 0;
}

namespace {

// Drops a control sequence or character starting at bytes[i]; where the text
// goes on.
std::size_t SkipControl(std::string_view bytes, std::size_t i) {
  if (bytes[i] != '\x1b') return i + 1;
  if (i + 1 >= bytes.size()) return i + 1;
  const char kind = bytes[i + 1];
  std::size_t k = i + 2;
  if (kind == '[') {
    // Parameters and intermediates, then the final byte.
    while (k < bytes.size() && static_cast<unsigned char>(bytes[k]) >= 0x20 &&
           static_cast<unsigned char>(bytes[k]) <= 0x3F)
      ++k;
    // For ESC [ 3 1 m the scan stops at m, and the answer is the index after it. The min covers a
    // sequence cut off by the end of the text.
    return std::min(bytes.size(), k + 1);
  }
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    // A string up to BEL or ESC backslash.
    while (k < bytes.size() && bytes[k] != '\x07' && !(bytes[k] == '\x1b' && k + 1 < bytes.size())) ++k;
    // An ESC terminator is two bytes long, BEL one. An unterminated string has already run to the
    // end, so the rest of the text is dropped.
    if (k < bytes.size() && bytes[k] == '\x1b') ++k;
    return std::min(bytes.size(), k + 1);
  }
  return k;
}

}  // namespace

std::vector<std::u16string> PreviewText(std::string_view bytes) {
  std::string clean;
  clean.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F)) {
      clean.push_back(char(c));
      ++i;
    } else {
      // The answer is always past i, so the loop advances.
      i = SkipControl(bytes, i);
    }
  }
  std::vector<std::u16string> lines;
  const std::u16string text = platform::BytesToName(clean);
  for (std::size_t from = 0; from < text.size() && lines.size() < kPreviewLines;) {
    // A last line without a line end is kept, and a final line end adds no empty line.
    const std::size_t at = std::min(text.find(u'\n', from), text.size());
    std::u16string line;
    for (std::size_t k = from; k < at; ++k) {
      if (text[k] != u'\t') {
        line.push_back(text[k]);
        continue;
      }
      // Fills up to the next multiple of eight: a line of 3 units gets 5 blanks, one of 8 gets 8.
      line.append(8 - line.size() % 8, u' ');
    }
    lines.push_back(std::move(line));
    from = at + 1;
  }
  return lines;
}

std::vector<std::u16string> DefaultPreview(const std::u16string& path) {
  const platform::PathInfo info = platform::QueryPath(path);
  if (!info.exists) return {u"(cannot be read)"};
  if (info.directory) {
    Listing listing;
    std::string why;
    if (!ListEntries(path, listing, why)) return {u"cannot read the folder: " + platform::Utf8ToUtf16(why)};
    std::vector<std::u16string> lines;
    for (std::size_t k = 0; k < listing.names.size() && lines.size() < kPreviewLines; ++k)
      if (listing.names[k] != u"..")
        lines.push_back(platform::QueryPath(listing.paths[k]).directory ? listing.names[k] + u'/' : listing.names[k]);
    if (lines.empty()) lines.push_back(u"(empty folder)");
    return lines;
  }
  // A named pipe or a device may never end or wait for ever.
  if (info.special) return {u"(not a regular file)"};
  std::string bytes;
  if (!platform::ReadFileStart(path, bytes, kPreviewBytes)) return {u"(cannot be read)"};
  if (bytes.empty()) return {u"(empty file)"};
  if (bytes.find('\0') != std::string::npos)
    return {platform::Utf8ToUtf16("binary file, " + Grouped(std::size_t(info.size)) + " bytes")};
  return PreviewText(bytes);
}

Preview::Preview(std::string command, std::function<void()> wake)
    : command_(std::move(command)), wake_(std::move(wake)) {
  // Started in the body, once the members Run uses are initialised.
  thread_ = QuietThread([this] { Run(); });
}

Preview::~Preview() {
  {
    std::lock_guard guard(m_);
    stop_ = true;
  }
  asked_.notify_one();
  thread_.join();
}

void Preview::Show(const std::u16string& entry, bool none) {
  {
    std::lock_guard guard(m_);
    // Asking again for the same entry neither restarts its command nor blanks its lines.
    if (none == none_ && (none || entry == entry_)) return;
    entry_ = entry;
    none_ = none;
    ++wanted_;
  }
  asked_.notify_one();
}

std::vector<std::u16string> Preview::Lines(std::size_t most) const {
  std::lock_guard guard(m_);
  // Until the first Publish for a new entry, the previous entry's lines are withheld.
  if (shown_ != wanted_) return {};
  return std::vector<std::u16string>(lines_.begin(), lines_.begin() + std::ptrdiff_t(std::min(most, lines_.size())));
}

void Preview::Publish(std::uint64_t generation, std::vector<std::u16string> lines) {
  {
    std::lock_guard guard(m_);
    if (generation != wanted_) return;
    lines_ = std::move(lines);
    shown_ = generation;
  }
  // Called after m_ is released, so the callback may itself call Lines.
  if (wake_) wake_();
}

void Preview::Run() {
  std::uint64_t done = 0;
  for (;;) {
    std::u16string entry;
    std::uint64_t generation;
    {
      std::unique_lock lock(m_);
      asked_.wait(lock, [&] { return stop_ || wanted_ != done; });
      if (stop_) return;
      // Requests made during a run collapse into the newest: from 3 to 6, generations 4 and 5 are
      // never started.
      generation = done = wanted_;
      if (none_) {
        lines_.clear();
        shown_ = generation;
        continue;
      }
      entry = entry_;
    }
    if (command_.empty()) {
      Publish(generation, DefaultPreview(entry));
      continue;
    }
    std::string output, why;
    auto cancelled = [&] {
      std::lock_guard guard(m_);
      return stop_ || wanted_ != generation;
    };
    auto take = [&](std::string_view chunk) {
      output.append(chunk.substr(0, kPreviewBytes - std::min(kPreviewBytes, output.size())));
      // The whole output is parsed again for each chunk, since an escape sequence or a UTF-8
      // character may be split between two.
      std::vector<std::u16string> lines = PreviewText(output);
      const bool more = output.size() < kPreviewBytes && lines.size() < kPreviewLines;
      Publish(generation, std::move(lines));
      return more;
    };
    if (!RunPreviewCommand(PreviewCommand(command_, platform::NameToBytes(entry)), take, cancelled, why))
      Publish(generation, {u"cannot run the preview: " + platform::Utf8ToUtf16(why)});
    else if (output.empty())
      Publish(generation, {});
  }
}

}  // namespace siftkit::host
