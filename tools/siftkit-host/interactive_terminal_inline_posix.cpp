// The terminal of --height on POSIX systems: a few lines below the cursor,
// drawn with plain VT sequences on /dev/tty, so the lines above (the shell's)
// stay and no alternate screen is taken. Where the cursor is too near the
// bottom, the terminal is scrolled up by the lines missing, as line feeds
// would scroll it. On the way out the lines are cleared and the cursor stands
// where the picker began.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "interactive_look.h"
#include "interactive_terminal.h"
#include "interactive_tty_posix.h"
#include "platform/platform.h"
#include "platform/utf.h"

namespace siftkit::host {

namespace {

namespace platform = siftkit::platform;
using namespace tty;
using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_resized = 0;

void OnResize(int) {
  const int saved = errno;
  g_resized = 1;
  WriteWake();
  errno = saved;
}

// The time the rest of an escape sequence may take to arrive, as on the full
// screen.
constexpr int kSequenceWaitMs = 25;

// The key a CSI sequence names: ESC [ params final.
Key CsiKey(const std::string& params, char final) {
  switch (final) {
    case 'A': return {KeyCode::up};
    case 'B': return {KeyCode::down};
    case 'C': return {KeyCode::right};
    case 'D': return {KeyCode::left};
    case 'H': return {KeyCode::home};
    case 'F': return {KeyCode::end};
    case 'Z': return {KeyCode::back_tab};
    case '~': break;
    default: return {KeyCode::other};
  }
  const int n = std::atoi(params.c_str());
  switch (n) {
    case 1:
    case 7: return {KeyCode::home};
    case 4:
    case 8: return {KeyCode::end};
    case 3: return {KeyCode::del};
    case 5: return {KeyCode::page_up};
    case 6: return {KeyCode::page_down};
    case 200: return {KeyCode::paste_begin};
    case 201: return {KeyCode::paste_end};
    default: break;
  }
  // F1..F12 as ESC [ 11~ .. 24~, with the gaps the terminals leave.
  static constexpr int kFunction[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int k = 0; k < 12; ++k)
    if (kFunction[k] == n) return {KeyCode::function, char32_t(k + 1)};
  return {KeyCode::other};
}

// The key a byte or a code point is, as the full screen reads it.
Key CharacterKey(char32_t ch) {
  switch (ch) {
    case 0x1B: return {KeyCode::escape};
    case 0x7F: return {KeyCode::backspace};
    case 0x09: return {KeyCode::tab};
    default: return {KeyCode::character, ch};
  }
}

// The first key of bytes: how many bytes it took, 0 when it is not whole yet.
std::size_t DecodeKey(const std::string& bytes, Key& key) {
  const unsigned char b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 == 0x1B) {
    if (bytes.size() < 2) return 0;
    if (bytes[1] == '[') {
      std::size_t k = 2;
      while (k < bytes.size() && static_cast<unsigned char>(bytes[k]) >= 0x20 &&
             static_cast<unsigned char>(bytes[k]) <= 0x3F)
        ++k;
      if (k >= bytes.size()) return 0;
      const std::string params = bytes.substr(2, k - 2);
      key = CsiKey(params.substr(0, params.find(';')), bytes[k]);
      return k + 1;
    }
    if (bytes[1] == 'O') {
      if (bytes.size() < 3) return 0;
      const char c = bytes[2];
      if (c >= 'P' && c <= 'S')
        key = {KeyCode::function, char32_t(c - 'P' + 1)};
      else if (c == 'M')
        key = {KeyCode::enter};
      else
        key = CsiKey("", c);
      return 3;
    }
    // Esc and a key: the picker makes that an Alt key.
    key = {KeyCode::escape};
    return 1;
  }
  const std::size_t length = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
  if (bytes.size() < length) return 0;
  if (length == 1) {
    key = CharacterKey(b0 < 0x80 ? char32_t(b0) : U'\uFFFD');
    return 1;
  }
  const std::u16string units = platform::BytesToName(bytes.substr(0, length));
  std::size_t i = 0;
  const char32_t cp = platform::NextCodePoint(units, i);
  key = CharacterKey(i == units.size() ? cp : U'\uFFFD');
  return length;
}

std::string Number(int n) { return std::to_string(n); }

// The SGR sequence of a look, from the plain state.
std::string Sgr(const Look& look, bool colours) {
  std::string s = "\033[0";
  if (look.bold) s += ";1";
  if (look.reverse) s += ";7";
  if (colours && look.foreground != default_colour) s += ";" + Number(30 + look.foreground);
  if (colours && look.background != default_colour) s += ";" + Number(40 + look.background);
  return s + "m";
}

class InlineScreen final : public Terminal {
 public:
  InlineScreen(int height, bool percent) : height_(height), percent_(percent) {
    StartSignals();
    struct sigaction sa {};
    sa.sa_handler = OnResize;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGWINCH, &sa, nullptr);
  }

  bool Open(std::string& why) override {
    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      why = std::string("cannot open the terminal /dev/tty: ") + std::strerror(errno);
      return false;
    }
    if (::tcgetattr(fd_, &saved_) != 0) {
      why = std::string("cannot set up the terminal: ") + std::strerror(errno);
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    colours_ = ColoursWanted();
    TakeTypeAhead();
    Start();
    return true;
  }

  void Close() override {
    if (fd_ < 0) return;
    Stop();
    ::close(fd_);
    fd_ = -1;
  }

  int Rows() const override { return rows_; }
  int Columns() const override { return columns_; }

  void Draw(const Frame& frame) override {
    std::string out = "\033[?25l" + ToTop();
    for (int y = 0; y < rows_; ++y) {
      if (y > 0) out += "\033[B";
      out += "\r\033[2K";
      if (std::size_t(y) >= frame.lines.size()) continue;
      const ScreenLine& line = frame.lines[std::size_t(y)];
      for (std::size_t i = 0; i < line.text.size();) {
        const Span* span = SpanAt(line, i);
        const std::size_t end = std::min(RunEnd(line, i), line.text.size());
        out += Sgr(LookOf(line, span, colours_), colours_);
        out += platform::NameToBytes(std::u16string_view(line.text).substr(i, end - i));
        i = end;
      }
      out += "\033[0m";
    }
    row_ = rows_ - 1;
    const int line = std::clamp(frame.cursor_line, 0, std::max(0, rows_ - 1));
    if (row_ > line) out += "\033[" + Number(row_ - line) + "A";
    row_ = line;
    out += "\r";
    if (frame.cursor_column > 0) out += "\033[" + Number(frame.cursor_column) + "C";
    out += "\033[?25h";
    Write(out);
  }

  Event Wait(int timeout_ms) override {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (bool polled = false;; polled = true) {
      if (const std::optional<Event> signalled = SignalEvent([this] { Suspend(); }, [] {})) return *signalled;
      if (g_resized != 0) {
        g_resized = 0;
        if (fd_ >= 0) Resized();
        return Happened(EventKind::redraw);
      }
      if (!keys_.empty()) {
        const Key key = keys_.front();
        keys_.pop_front();
        return Pressed(key);
      }
      if (!pending_.empty()) {
        Key key;
        std::size_t used = DecodeKey(pending_, key);
        // A sequence cut short: its first byte alone once the rest is late.
        if (used == 0 && Clock::now() - pending_since_ >= std::chrono::milliseconds(kSequenceWaitMs)) {
          key = CharacterKey(static_cast<unsigned char>(pending_[0]) < 0x80 ? char32_t(pending_[0]) : U'\uFFFD');
          used = 1;
        }
        if (used != 0) {
          pending_.erase(0, used);
          pending_since_ = Clock::now();
          return Pressed(key);
        }
      }
      int wait = -1;
      if (timeout_ms >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0 && polled) return Happened(EventKind::timeout);
        wait = left > 0 ? int(left) : 0;
      }
      if (!pending_.empty()) wait = wait < 0 ? kSequenceWaitMs : std::min(wait, kSequenceWaitMs);
      pollfd p[2] = {{g_wake[0], POLLIN, 0}, {fd_, POLLIN, 0}};
      const int ready = ::poll(p, 2, wait);
      if (ready == 0 && pending_.empty()) return Happened(EventKind::timeout);
      if (ready > 0 && (p[0].revents & POLLIN)) {
        DrainWake();
        if (!SignalWaiting() && g_resized == 0) return Happened(EventKind::wake);
      }
      if (ready > 0 && (p[1].revents & POLLIN)) {
        char bytes[4096];
        const ssize_t got = ::read(fd_, bytes, sizeof bytes);
        if (got > 0) {
          if (pending_.empty()) pending_since_ = Clock::now();
          pending_.append(bytes, std::size_t(got));
        }
      } else if (ready > 0 && (p[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
        return Leave(128 + SIGHUP);
      }
    }
  }

  void Wake() override { WriteWake(); }

  void Suspend() override {
    if (fd_ >= 0) Stop();
    ::signal(SIGTSTP, SIG_DFL);
    ::kill(0, SIGTSTP);
    InstallHandlers();
    if (fd_ >= 0) Start();
  }

  void Invalidate() override {}

 private:
  // The modes for keys one at a time, the lines made room for, pastes
  // bracketed.
  void Start() {
    termios raw = saved_;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSANOW, &raw);
    Measure();
    // A line of its own when the cursor stands after text (a shell's
    // prompt, a binding's line being edited).
    std::string out = CursorColumn() > 1 ? "\r\n" : "\r";
    // Line feeds scroll the terminal when the lines below are too few; then
    // the cursor goes back up to the first of them.
    out.append(std::size_t(rows_ - 1), '\n');
    if (rows_ > 1) out += "\033[" + Number(rows_ - 1) + "A";
    out += "\033[?2004h";
    Write(out);
    row_ = 0;
  }

  // The lines cleared, the cursor at the first of them, the modes as found.
  void Stop() {
    Write(ToTop() + "\033[J\033[0m\033[?2004l\033[?25h");
    ::tcsetattr(fd_, TCSANOW, &saved_);
  }

  // After a change of size: the lines are drawn anew from the top.
  void Resized() {
    Write(ToTop() + "\033[J");
    Measure();
    std::string out;
    out.append(std::size_t(rows_ - 1), '\n');
    if (rows_ > 1) out += "\033[" + Number(rows_ - 1) + "A";
    Write(out);
  }

  void Measure() {
    winsize ws{};
    const bool known = ::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
    const int lines = known ? ws.ws_row : 24;
    columns_ = known ? ws.ws_col : 80;
    const int wanted = percent_ ? lines * height_ / 100 : height_;
    rows_ = std::clamp(wanted, std::min(3, lines), lines);
  }

  std::string ToTop() const {
    std::string s = "\r";
    if (row_ > 0) s += "\033[" + Number(row_) + "A";
    return s;
  }

  // The cursor's column (from 1), asked of the terminal; 1 when it does not
  // answer in time. Keys typed meanwhile are kept.
  int CursorColumn() {
    Write("\033[6n");
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(300);
    std::string got;
    for (;;) {
      const std::size_t at = got.find("\033[");
      if (at != std::string::npos) {
        const std::size_t end = got.find('R', at);
        const std::size_t semi = got.find(';', at);
        if (end != std::string::npos && semi != std::string::npos && semi < end) {
          pending_ += got.substr(0, at) + got.substr(end + 1);
          return std::atoi(got.c_str() + semi + 1);
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
      char bytes[256];
      const ssize_t n = ::read(fd_, bytes, sizeof bytes);
      if (n > 0) got.append(bytes, std::size_t(n));
    }
    pending_ += got;
    return 1;
  }

  // Lines typed before the picker started, in the terminal's usual mode,
  // where Enter arrived as a line feed.
  void TakeTypeAhead() {
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0 || waiting <= 0) return;
    std::string bytes(std::size_t(waiting), '\0');
    const ssize_t n = ::read(fd_, bytes.data(), bytes.size());
    bytes.resize(n > 0 ? std::size_t(n) : 0);
    for (std::size_t i = 0; i < bytes.size();) {
      Key key;
      std::size_t used = DecodeKey(bytes.substr(i), key);
      if (used == 0) {
        pending_ += bytes.substr(i);
        break;
      }
      if (key.code == KeyCode::character && key.ch == U'\n') key = {KeyCode::enter};
      keys_.push_back(key);
      i += used;
    }
  }

  void Write(const std::string& bytes) const {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += std::size_t(n);
    }
  }

  const int height_;
  const bool percent_;
  int fd_ = -1;
  termios saved_{};
  bool colours_ = false;
  int rows_ = 0, columns_ = 0;
  int row_ = 0;  // the line of ours the cursor stands on
  std::deque<Key> keys_;
  std::string pending_;  // bytes read that are not a whole key yet
  Clock::time_point pending_since_{};
};

}  // namespace

std::unique_ptr<Terminal> InlineTerminal(int height, bool percent, bool) {
  return std::make_unique<InlineScreen>(height, percent);
}

}  // namespace siftkit::host
