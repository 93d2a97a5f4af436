// The seam between the picker and a system's terminal. The picker's logic
// (filter editing, selection, marks, the pass worker, the screen's layout) is
// one code for every system and speaks only to a Terminal; each system has
// its own (interactive_terminal_posix.cpp, interactive_terminal_windows.cpp),
// and the tests have a scripted one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace siftkit::host {

// A key as the picker reads it.
enum class KeyCode : std::uint8_t {
  character,  // ch: the character, or the control code of a Ctrl key (Ctrl-A is 0x01)
  enter,
  escape,
  tab,
  back_tab,
  backspace,
  del,
  left,
  right,
  home,
  end,
  up,
  down,
  page_up,
  page_down,
  paste_begin,  // a bracketed paste starts: what follows is text
  paste_end,
  function,  // ch: its number, F1 is 1
  other,     // a key the picker has no use for
};

struct Key {
  KeyCode code = KeyCode::character;
  char32_t ch = 0;
  bool alt = false;  // held with Alt (or Meta), or sent after Esc
};

// A mouse report: a press of the left button, or a notch of the wheel, at a
// cell of the screen (row 0 is the prompt line).
enum class MouseKind : std::uint8_t { press, wheel_up, wheel_down };

struct Mouse {
  MouseKind kind = MouseKind::press;
  int row = 0, column = 0;
};

// How a wait ended.
enum class EventKind : std::uint8_t {
  timeout,
  key,
  mouse,
  redraw,  // the size changed, or the screen came back after a suspension
  wake,    // Wake was called
  leave,   // a signal or the console asks the program to end: status
};

struct Event {
  EventKind kind = EventKind::timeout;
  Key key;
  int status = 0;
  Mouse mouse;
};

inline Event Happened(EventKind kind) { return Event{kind, Key{}, 0, {}}; }
inline Event Pressed(Key key) { return Event{EventKind::key, key, 0, {}}; }
inline Event Leave(int status) { return Event{EventKind::leave, Key{}, status, {}}; }
inline Event Clicked(Mouse mouse) { return Event{EventKind::mouse, Key{}, 0, mouse}; }

// What a span of a line is, for the terminal to colour.
enum class Paint : std::uint8_t { prompt, mark };

// Code units [from, to) of a line's text.
struct Span {
  std::size_t from = 0, to = 0;
  Paint paint = Paint::prompt;

  bool operator==(const Span&) const = default;
};

// One line of the screen, already cut to the screen's width; a reverse line
// (the selected row) is padded to the width by its maker.
struct ScreenLine {
  std::u16string text;
  bool reverse = false;
  std::vector<Span> spans;

  bool operator==(const ScreenLine&) const = default;
};

// The whole screen; the cursor stands on the first line.
struct Frame {
  std::vector<ScreenLine> lines;
  int cursor_column = 0;
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Takes the screen: keys one at a time, no echo, an empty screen of its
  // own, and the mouse's reports unless the terminal was made without them.
  // False with why when there is no terminal to take.
  virtual bool Open(std::string& why) = 0;
  // Gives the screen and the modes back as they were; nothing when not open.
  virtual void Close() = 0;
  virtual int Rows() const = 0;
  virtual int Columns() const = 0;
  virtual void Draw(const Frame& frame) = 0;
  // Waits at most timeout_ms (negative: without a limit) for a key, a change
  // of size, Wake or a request to leave. Before Open only the last two.
  virtual Event Wait(int timeout_ms) = 0;
  // Ends a Wait; from any thread.
  virtual void Wake() = 0;
  // Ctrl-Z: stops the job where the system has job control, then takes the
  // screen back; a redraw follows.
  virtual void Suspend() = 0;
  // The next Draw paints every cell again (Ctrl-L).
  virtual void Invalidate() = 0;
};

// This system's terminal. Standard input stays free for the entries and
// standard output for the chosen ones. Without mouse the terminal keeps its
// own use of the mouse (selecting text to copy).
std::unique_ptr<Terminal> SystemTerminal(bool mouse);

// Starts a thread that takes none of the signals the terminal waits for, so
// they reach the drawing thread and end its wait.
std::thread QuietThread(std::function<void()> body);

// Reads up to n bytes of standard input as they arrive: the count, 0 at the
// end, -1 with why.
long ReadStandardInput(char* buffer, std::size_t n, std::string& why);

// The cells the code point takes on this system's terminal: 2 for wide
// characters, 0 for combining marks, -1 for what cannot be shown.
int CellWidth(char32_t cp);

}  // namespace siftkit::host
