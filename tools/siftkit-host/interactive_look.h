// How the picker's screen looks: which parts carry colour, and what each
// becomes on a terminal with colours and on one without (or with NO_COLOR
// set), where the attributes (bold, reverse video, underline) stay.
#pragma once

#include "interactive_terminal.h"

namespace siftkit::host {

// The eight colours of every colour terminal, numbered as the terminals
// number them (the console's own numbering puts blue and red the other way).
enum Colour : int { default_colour = -1, black, red, green, yellow, blue, magenta, cyan, white };

struct Look {
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  int foreground = default_colour;
  int background = default_colour;
};

// Colours unless NO_COLOR is set to something.
bool ColoursWanted();

// The look of a cell of line: in span (or none), on the selected row or
// not; colours: whether the terminal has them and they are wanted.
Look LookOf(const ScreenLine& line, const Span* span, bool colours);

// The span of line that holds code unit at, or none.
const Span* SpanAt(const ScreenLine& line, std::size_t at);

// Where the run of one look that holds code unit at ends.
std::size_t RunEnd(const ScreenLine& line, std::size_t at);

}  // namespace siftkit::host
