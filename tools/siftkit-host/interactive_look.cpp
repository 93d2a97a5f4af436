#include "interactive_look.h"

#include <algorithm>
#include <cstdlib>

namespace siftkit::host {

bool ColoursWanted() {
  const char* no = std::getenv("NO_COLOR");
  return no == nullptr || *no == '\0';
}

Look LookOf(const ScreenLine& line, const Span* span, bool colours) {
  Look look;
  if (span != nullptr && span->paint == Paint::preview) return look;
  if (line.reverse) {
    // The selected row: a background of its own, or reverse video.
    look.bold = true;
    if (colours) {
      look.foreground = white;
      look.background = blue;
    } else {
      look.reverse = true;
    }
  }
  if (span != nullptr) {
    look.bold = true;
    if (span->paint == Paint::match) {
      // What matched: a colour of its own that reads on the selected row's
      // background too; underlined where there are no colours, as bold alone
      // is the selected row's.
      if (colours)
        look.foreground = yellow;
      else
        look.underline = true;
    } else if (colours) {
      look.foreground = span->paint == Paint::prompt ? cyan : magenta;
    }
  }
  return look;
}

const Span* SpanAt(const ScreenLine& line, std::size_t at) {
  for (const Span& s : line.spans)
    if (at >= s.from && at < s.to) return &s;
  return nullptr;
}

std::size_t RunEnd(const ScreenLine& line, std::size_t at) {
  if (const Span* span = SpanAt(line, at)) return std::min(span->to, line.text.size());
  std::size_t end = line.text.size();
  for (const Span& s : line.spans)
    if (s.from > at && s.from < end) end = s.from;
  return end;
}

}  // namespace siftkit::host
