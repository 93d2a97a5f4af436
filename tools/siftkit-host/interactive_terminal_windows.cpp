// The terminal on Windows: the console, read with ReadConsoleInputW on
// CONIN$ and drawn on CONOUT$, so that standard output stays free for the
// chosen entries (for /f and PowerShell's $(...) capture them). Drawn with
// virtual-terminal sequences on an alternate screen where the console offers
// them, else with the classic console functions, on a screen buffer of our
// own either way; the modes are given back on every way out.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

#include "host.h"
#include "interactive_console_keys.h"
#include "interactive_look.h"
#include "interactive_terminal.h"
#include "platform/utf.h"
#include "terminal.h"

namespace siftkit::host {

bool IsTerminal(int fd) { return ::_isatty(fd) != 0; }

// The console has no width function of its own: East Asian wide and
// fullwidth ranges take two cells, combining marks none, controls cannot be
// shown.
int CellWidth(char32_t cp) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kCombining[] = {
      {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
      {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
      {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
  };
  static constexpr Range kWide[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
  };
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return -1;
  for (const Range& r : kCombining)
    if (cp >= r.first && cp <= r.last) return 0;
  for (const Range& r : kWide)
    if (cp >= r.first && cp <= r.last) return 2;
  return 1;
}

long ReadStandardInput(char* buffer, std::size_t n, std::string& why) {
  const int got = ::_read(0, buffer, unsigned(n > 1u << 30 ? 1u << 30 : n));
  if (got >= 0) return got;
  // A pipe whose writer has gone is the end of the input.
  if (errno == EPIPE) return 0;
  why = std::strerror(errno);
  return -1;
}

std::thread QuietThread(std::function<void()> body) { return std::thread(std::move(body)); }

void ConsoleKeys::Translate(const KEY_EVENT_RECORD& k, std::vector<Key>& out) {
  const DWORD state = k.dwControlKeyState;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const bool shift = (state & SHIFT_PRESSED) != 0;
  // AltGr is Ctrl and the right Alt: it types characters.
  const bool alt_gr = (state & RIGHT_ALT_PRESSED) != 0 && (state & LEFT_CTRL_PRESSED) != 0;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0 && !alt_gr;
  const char16_t unit = char16_t(k.uChar.UnicodeChar);
  Key key;
  key.alt = alt;
  if (!k.bKeyDown) {
    // A character typed as Alt and its code on the keypad comes with the
    // release of Alt.
    if (k.wVirtualKeyCode != VK_MENU || unit == 0) return;
    key = Key{KeyCode::character, unit};
  } else {
    switch (k.wVirtualKeyCode) {
      case VK_RETURN: key.code = KeyCode::enter; break;
      case VK_ESCAPE: key.code = KeyCode::escape; break;
      case VK_TAB: key.code = shift ? KeyCode::back_tab : KeyCode::tab; break;
      case VK_BACK: key.code = KeyCode::backspace; break;
      case VK_DELETE: key.code = KeyCode::del; break;
      case VK_LEFT: key.code = KeyCode::left; break;
      case VK_RIGHT: key.code = KeyCode::right; break;
      case VK_HOME: key.code = KeyCode::home; break;
      case VK_END: key.code = KeyCode::end; break;
      case VK_UP: key.code = KeyCode::up; break;
      case VK_DOWN: key.code = KeyCode::down; break;
      case VK_PRIOR: key.code = KeyCode::page_up; break;
      case VK_NEXT: key.code = KeyCode::page_down; break;
      default:
        if (k.wVirtualKeyCode >= VK_F1 && k.wVirtualKeyCode <= VK_F12) {
          key.code = KeyCode::function;
          key.ch = char32_t(k.wVirtualKeyCode - VK_F1 + 1);
          break;
        }
        if (unit != 0) {
          key.ch = unit;
        } else if (ctrl && k.wVirtualKeyCode >= 'A' && k.wVirtualKeyCode <= 'Z') {
          // Some layouts give Ctrl and a letter no character.
          key.ch = char32_t(k.wVirtualKeyCode - 'A' + 1);
        } else {
          return;  // Shift, Ctrl, Alt alone; keys the picker has no use for
        }
    }
  }
  if (key.code == KeyCode::character) {
    if (key.ch >= 0xD800 && key.ch <= 0xDBFF) {
      high_ = char16_t(key.ch);
      return;
    }
    if (key.ch >= 0xDC00 && key.ch <= 0xDFFF && high_ != 0) {
      const char16_t pair[2] = {high_, char16_t(key.ch)};
      std::size_t i = 0;
      key.ch = platform::NextCodePoint(std::u16string_view(pair, 2), i);
    }
    high_ = 0;
  }
  for (WORD n = 0; n < (k.wRepeatCount == 0 ? 1 : k.wRepeatCount); ++n) out.push_back(key);
}

void ConsoleKeys::Translate(const MOUSE_EVENT_RECORD& m, const SMALL_RECT& window, std::vector<Mouse>& out) {
  Mouse mouse;
  mouse.row = m.dwMousePosition.Y - window.Top;
  mouse.column = m.dwMousePosition.X - window.Left;
  const DWORD before = buttons_;
  if (m.dwEventFlags == MOUSE_WHEELED) {
    // The wheel's distance in the high word, 120 a notch, forward positive.
    const int delta = SHORT(HIWORD(m.dwButtonState));
    mouse.kind = delta > 0 ? MouseKind::wheel_up : MouseKind::wheel_down;
    for (int n = std::max(1, (delta < 0 ? -delta : delta) / WHEEL_DELTA); n > 0; --n) out.push_back(mouse);
    return;
  }
  if (m.dwEventFlags == MOUSE_MOVED || m.dwEventFlags == MOUSE_HWHEELED) return;
  buttons_ = m.dwButtonState;
  if ((m.dwButtonState & FROM_LEFT_1ST_BUTTON_PRESSED) != 0 && (before & FROM_LEFT_1ST_BUTTON_PRESSED) == 0) {
    mouse.kind = MouseKind::press;
    out.push_back(mouse);
  }
}

namespace {

HANDLE g_wake = nullptr;      // set to end a wait
HANDLE g_restored = nullptr;  // set once the console has its modes back
volatile LONG g_leave = 0;    // the status a console event asks to leave with

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: ::InterlockedExchange(&g_leave, 130); break;
    default: ::InterlockedExchange(&g_leave, 129); break;  // the window closes, the user logs off
  }
  ::SetEvent(g_wake);
  // Closing the window ends the process when this returns: first let the
  // drawing thread give the console back.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) ::WaitForSingleObject(g_restored, 4000);
  return TRUE;
}

std::string LastError(const char* what) {
  char text[512] = {};
  const DWORD code = ::GetLastError();
  ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
  std::string message = text;
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return std::string(what) + ": " + (message.empty() ? "error " + std::to_string(code) : message);
}

class ConsoleTerminal final : public Terminal {
 public:
  explicit ConsoleTerminal(bool mouse) : mouse_(mouse) {
    g_wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_restored = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  }

  bool Open(std::string& why) override {
    in_ = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
    out_ = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    if (in_ == INVALID_HANDLE_VALUE || out_ == INVALID_HANDLE_VALUE || !::GetConsoleMode(in_, &in_mode_) ||
        !::GetConsoleMode(out_, &out_mode_)) {
      why = LastError("cannot open the console");
      CloseHandles();
      return false;
    }
    // Keys one at a time, Ctrl-C among them, and news of a new size; with
    // the mouse, its records, and quick edit off so that a click is ours
    // rather than the start of a selection.
    ::SetConsoleMode(in_,
                     mouse_ ? ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS : ENABLE_WINDOW_INPUT);
    // A screen buffer of our own: the user's screen comes back untouched.
    screen_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen_ == INVALID_HANDLE_VALUE || !::SetConsoleActiveScreenBuffer(screen_)) {
      why = LastError("cannot make a console screen buffer");
      if (screen_ != INVALID_HANDLE_VALUE) ::CloseHandle(screen_);
      screen_ = nullptr;
      RestoreInput();
      CloseHandles();
      return false;
    }
    Measure();
    vt_ = ::SetConsoleMode(screen_, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 &&
          CarriesSequences();
    if (!vt_) ::SetConsoleMode(screen_, ENABLE_PROCESSED_OUTPUT);
    open_ = true;
    Measure();
    return true;
  }

  void Close() override {
    if (!open_) return;
    open_ = false;
    ::SetConsoleActiveScreenBuffer(out_);
    ::CloseHandle(screen_);
    screen_ = nullptr;
    RestoreInput();
    ::SetConsoleMode(out_, out_mode_);
    CloseHandles();
    ::SetEvent(g_restored);
  }

  int Rows() const override { return rows_; }
  int Columns() const override { return columns_; }

  void Draw(const Frame& frame) override {
    if (!open_) return;
    Measure();
    if (vt_)
      DrawSequences(frame);
    else
      DrawCells(frame);
  }

  Event Wait(int timeout_ms) override {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
      if (g_leave != 0) return Leave(int(g_leave));
      if (!pending_.empty()) {
        const Event ev = pending_.front();
        pending_.pop_front();
        return ev;
      }
      DWORD wait = INFINITE;
      if (timeout_ms >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        wait = left > 0 ? DWORD(left) : 0;
      }
      const HANDLE handles[2] = {g_wake, in_};
      const DWORD r = ::WaitForMultipleObjects(open_ ? 2 : 1, handles, FALSE, wait);
      if (r == WAIT_TIMEOUT) return Happened(EventKind::timeout);
      if (r == WAIT_OBJECT_0) {
        if (g_leave == 0) return Happened(EventKind::wake);
        continue;
      }
      if (r != WAIT_OBJECT_0 + 1) return Leave(129);  // the console went away
      ReadRecords();
    }
  }

  void Wake() override { ::SetEvent(g_wake); }
  // No job control: Ctrl-Z does nothing.
  void Suspend() override {}
  void Invalidate() override { drawn_.clear(); }

 private:
  // Quick edit comes back only with the flag that lets a mode change it.
  void RestoreInput() {
    ::SetConsoleMode(in_, (in_mode_ & ENABLE_QUICK_EDIT_MODE) != 0 ? in_mode_ | ENABLE_EXTENDED_FLAGS : in_mode_);
  }

  void CloseHandles() {
    if (in_ != INVALID_HANDLE_VALUE) ::CloseHandle(in_);
    if (out_ != INVALID_HANDLE_VALUE) ::CloseHandle(out_);
    in_ = out_ = INVALID_HANDLE_VALUE;
  }

  // Whether the console acts on the sequences it accepts: a cursor move must
  // move the cursor (some consoles take the mode and print the sequences).
  bool CarriesSequences() {
    Write(u"\x1b[2;3H");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(screen_, &info)) return false;
    return info.dwCursorPosition.X == window_.Left + 2 && info.dwCursorPosition.Y == window_.Top + 1;
  }

  void Measure() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(screen_, &info)) return;
    window_ = info.srWindow;
    if (attributes_ == 0) attributes_ = info.wAttributes;
    const int columns = window_.Right - window_.Left + 1, rows = window_.Bottom - window_.Top + 1;
    if (columns != columns_ || rows != rows_) drawn_.clear();
    columns_ = columns;
    rows_ = rows;
  }

  void ReadRecords() {
    INPUT_RECORD records[64];
    DWORD n = 0;
    if (!::ReadConsoleInputW(in_, records, 64, &n)) return;
    std::vector<Key> keys;
    std::vector<Mouse> mice;
    for (DWORD i = 0; i < n; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        pending_.push_back(Happened(EventKind::redraw));
      } else if (records[i].EventType == KEY_EVENT) {
        keys.clear();
        keys_.Translate(records[i].Event.KeyEvent, keys);
        for (const Key& key : keys) pending_.push_back(Pressed(key));
      } else if (records[i].EventType == MOUSE_EVENT && mouse_) {
        mice.clear();
        keys_.Translate(records[i].Event.MouseEvent, window_, mice);
        for (const Mouse& mouse : mice) pending_.push_back(Clicked(mouse));
      }
    }
  }

  void Write(const std::u16string& text) {
    DWORD written = 0;
    ::WriteConsoleW(screen_, text.data(), DWORD(text.size()), &written, nullptr);
  }

  // Only the lines that changed since the last frame.
  void DrawSequences(const Frame& frame) {
    std::u16string out = u"\x1b[?25l";
    drawn_.resize(frame.lines.size());
    for (std::size_t y = 0; y < frame.lines.size(); ++y) {
      const ScreenLine& line = frame.lines[y];
      if (drawn_[y].valid && drawn_[y].line == line) continue;
      out += u"\x1b[" + Number(y + 1) + u";1H\x1b[2K";
      // Runs of one look, each with its own attributes.
      for (std::size_t i = 0; i < line.text.size();) {
        const Span* span = SpanAt(line, i);
        const std::size_t end = RunEnd(line, i);
        out += Sequence(LookOf(line, span, colours_));
        out.append(line.text, i, end - i);
        i = std::max(end, i + 1);
      }
      out += u"\x1b[0m";
      drawn_[y] = {true, line};
    }
    out += u"\x1b[1;" + Number(std::size_t(frame.cursor_column) + 1) + u"H\x1b[?25h";
    Write(out);
  }

  // SGR for a look: the attributes, then the colours.
  static std::u16string Sequence(const Look& look) {
    std::u16string sgr = u"\x1b[0";
    if (look.bold) sgr += u";1";
    if (look.reverse) sgr += u";7";
    if (look.foreground != default_colour) sgr += u";3" + Number(std::size_t(look.foreground));
    if (look.background != default_colour) sgr += u";4" + Number(std::size_t(look.background));
    return sgr + u"m";
  }

  // The console numbers its colours with blue and red swapped.
  static WORD ConsoleColour(int colour) { return WORD((colour & 2) | ((colour & 1) << 2) | ((colour & 4) >> 2)); }

  // A look as the console's attributes over its own colours: bold is the
  // bright foreground, reverse swaps the two.
  WORD Attribute(const Look& look) const {
    WORD a = attributes_;
    if (look.foreground != default_colour) a = WORD((a & ~0x0F) | ConsoleColour(look.foreground));
    if (look.background != default_colour) a = WORD((a & ~0xF0) | (ConsoleColour(look.background) << 4));
    if (look.bold) a |= FOREGROUND_INTENSITY;
    if (look.reverse) a = WORD((a & 0xFF00) | ((a & 0x0F) << 4) | ((a & 0xF0) >> 4));
    return a;
  }

  // The whole window in one write: no flicker.
  void DrawCells(const Frame& frame) {
    const WORD normal = attributes_;
    std::vector<CHAR_INFO> cells(std::size_t(rows_) * std::size_t(columns_));
    for (CHAR_INFO& c : cells) {
      c.Char.UnicodeChar = L' ';
      c.Attributes = normal;
    }
    for (std::size_t y = 0; y < frame.lines.size() && y < std::size_t(rows_); ++y) {
      const ScreenLine& line = frame.lines[y];
      CHAR_INFO* row = &cells[y * std::size_t(columns_)];
      const WORD plain = Attribute(LookOf(line, nullptr, colours_));
      int x = 0;
      for (std::size_t i = 0; i < line.text.size() && x < columns_;) {
        const Span* span = SpanAt(line, i);
        const WORD attribute = span != nullptr ? Attribute(LookOf(line, span, colours_)) : plain;
        const char32_t cp = platform::NextCodePoint(line.text, i);
        const int width = CellWidth(cp);
        // A cell holds one UTF-16 unit.
        const wchar_t shown = cp > 0xFFFF ? L'?' : wchar_t(cp);
        if (width == 0) continue;
        if (width == 2 && x + 1 < columns_) {
          row[x] = CHAR_INFO{{shown}, WORD(attribute | COMMON_LVB_LEADING_BYTE)};
          row[x + 1] = CHAR_INFO{{shown}, WORD(attribute | COMMON_LVB_TRAILING_BYTE)};
          x += 2;
        } else {
          row[x++] = CHAR_INFO{{shown}, attribute};
        }
      }
      // The selected row's look reaches the right edge.
      if (line.reverse)
        for (int k = x; k < columns_; ++k) row[k].Attributes = plain;
    }
    SMALL_RECT region = window_;
    ::WriteConsoleOutputW(screen_, cells.data(), COORD{SHORT(columns_), SHORT(rows_)}, COORD{0, 0}, &region);
    ::SetConsoleCursorPosition(screen_, COORD{SHORT(window_.Left + frame.cursor_column), window_.Top});
  }

  static std::u16string Number(std::size_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
  }

  struct Drawn {
    bool valid = false;
    ScreenLine line;
  };

  const bool mouse_;
  HANDLE in_ = INVALID_HANDLE_VALUE, out_ = INVALID_HANDLE_VALUE, screen_ = nullptr;
  DWORD in_mode_ = 0, out_mode_ = 0;
  bool open_ = false, vt_ = false;
  SMALL_RECT window_{};
  WORD attributes_ = 0;
  bool colours_ = ColoursWanted();
  int rows_ = 0, columns_ = 0;
  ConsoleKeys keys_;
  std::deque<Event> pending_;
  std::vector<Drawn> drawn_;
};

}  // namespace

std::unique_ptr<Terminal> SystemTerminal(bool mouse) { return std::make_unique<ConsoleTerminal>(mouse); }

}  // namespace siftkit::host
