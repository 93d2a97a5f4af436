// The terminal on POSIX systems: ncursesw on /dev/tty, so that standard
// output stays free for the chosen entries; signals and the worker's news
// end a wait through a pipe of our own.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <deque>
#include <string>
#include <optional>
#include <utility>
#include <vector>

#include "interactive_keys.h"
#include "interactive_look.h"
#include "interactive_terminal.h"
#include "interactive_tty_posix.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "terminal.h"

namespace siftkit::host {

bool IsTerminal(int fd) { return ::isatty(fd) != 0; }

int CellWidth(char32_t cp) { return ::wcwidth(wchar_t(cp)); }

long ReadStandardInput(char* buffer, std::size_t n, std::string& why) {
  for (;;) {
    const ssize_t got = ::read(0, buffer, n);
    if (got >= 0) return long(got);
    if (errno != EINTR) {
      why = std::strerror(errno);
      return -1;
    }
  }
}

namespace tty {

volatile sig_atomic_t g_signal = 0;     // SIGINT, SIGTERM, SIGHUP: leave
volatile sig_atomic_t g_suspend = 0;    // SIGTSTP: stop after restoring the terminal
volatile sig_atomic_t g_continued = 0;  // SIGCONT: take the terminal back, redraw
int g_wake[2] = {-1, -1};               // written to end a wait

void WriteWake() {
  const char c = 0;
  [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &c, 1);
}

void OnSignal(int sig) {
  const int saved = errno;
  if (sig == SIGTSTP)
    g_suspend = 1;
  else if (sig == SIGCONT)
    g_continued = 1;
  else
    g_signal = sig;
  WriteWake();
  errno = saved;
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};

void InstallHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
}

void DrainWake() {
  char drain[256];
  while (::read(g_wake[0], drain, sizeof drain) > 0) {
  }
}

void StartSignals() {
  // Widths and wide characters need a UTF-8 locale.
  std::setlocale(LC_ALL, "");
  if (std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  if (::pipe(g_wake) == 0)
    for (int fd : g_wake) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  InstallHandlers();
}

}  // namespace tty

namespace {

using namespace tty;

// kMouse: the start of an SGR mouse report, "ESC [ <"; the rest is read as
// characters.
constexpr int kPasteBegin = KEY_MAX + 1, kPasteEnd = KEY_MAX + 2, kMouse = KEY_MAX + 3;

Key FunctionKey(int code) {
  switch (code) {
    case KEY_BACKSPACE: return {KeyCode::backspace};
    case KEY_DC: return {KeyCode::del};
    case KEY_LEFT: return {KeyCode::left};
    case KEY_RIGHT: return {KeyCode::right};
    case KEY_HOME: return {KeyCode::home};
    case KEY_END: return {KeyCode::end};
    case KEY_UP: return {KeyCode::up};
    case KEY_DOWN: return {KeyCode::down};
    case KEY_PPAGE: return {KeyCode::page_up};
    case KEY_NPAGE: return {KeyCode::page_down};
    case KEY_BTAB: return {KeyCode::back_tab};
    case KEY_ENTER: return {KeyCode::enter};
    case kPasteBegin: return {KeyCode::paste_begin};
    case kPasteEnd: return {KeyCode::paste_end};
    default:
      if (code >= KEY_F(1) && code <= KEY_F(12)) return {KeyCode::function, char32_t(code - KEY_F0)};
      return {KeyCode::other};
  }
}

Key CharacterKey(wint_t ch) {
  switch (ch) {
    case 0x1B: return {KeyCode::escape};
    case 0x7F: return {KeyCode::backspace};
    case 0x09: return {KeyCode::tab};
    default: return {KeyCode::character, char32_t(ch)};
  }
}

class PosixTerminal final : public Terminal {
 public:
  explicit PosixTerminal(bool mouse) : mouse_(mouse) { StartSignals(); }

  bool Open(std::string& why) override {
    tty_ = std::fopen("/dev/tty", "r+");
    if (tty_ == nullptr) {
      why = std::string("cannot open the terminal /dev/tty: ") + std::strerror(errno);
      return false;
    }
    TakeTypeAhead();
    screen_ = newterm(nullptr, tty_, tty_);
    if (screen_ == nullptr) {
      std::fclose(tty_);
      tty_ = nullptr;
      why = "cannot start the screen: unknown terminal type";
      return false;
    }
    set_term(screen_);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    define_key("\033[200~", kPasteBegin);
    define_key("\033[201~", kPasteEnd);
    if (mouse_) {
      // The terminal description may name the report's start as its mouse
      // key, which curses would read on its own.
      define_key("\033[<", 0);
      define_key("\033[<", kMouse);
    }
    StartColours();
    Modes(true);
    return true;
  }

  void Close() override {
    if (screen_ == nullptr) return;
    Modes(false);
    endwin();
    delscreen(screen_);
    std::fclose(tty_);
    screen_ = nullptr;
    tty_ = nullptr;
  }

  int Rows() const override { return screen_ != nullptr ? LINES : 0; }
  int Columns() const override { return screen_ != nullptr ? COLS : 0; }

  void Draw(const Frame& frame) override {
    erase();
    std::wstring text;
    for (std::size_t y = 0; y < frame.lines.size(); ++y) {
      const ScreenLine& line = frame.lines[y];
      move(int(y), 0);
      // Runs of one look.
      for (std::size_t i = 0; i < line.text.size();) {
        const Span* span = SpanAt(line, i);
        const std::size_t end = RunEnd(line, i);
        text.clear();
        while (i < end && i < line.text.size()) text.push_back(wchar_t(platform::NextCodePoint(line.text, i)));
        attrset(Attributes(LookOf(line, span, colours_)));
        addnwstr(text.c_str(), int(text.size()));
      }
      attrset(A_NORMAL);
    }
    move(frame.cursor_line, frame.cursor_column);
    refresh();
  }

  Event Wait(int timeout_ms) override {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (bool polled = false;; polled = true) {
      const auto resumed = [this] {
        if (screen_ == nullptr) return;
        reset_prog_mode();
        clearok(curscr, TRUE);
        Modes(true);
      };
      if (const std::optional<Event> signalled = SignalEvent([this] { Suspend(); }, resumed)) return *signalled;
      if (!typed_ahead_.empty()) {
        const Key key = typed_ahead_.front();
        typed_ahead_.pop_front();
        return Pressed(key);
      }
      if (screen_ != nullptr) {
        wint_t ch;
        const int kind = wget_wch(stdscr, &ch);
        if (kind == KEY_CODE_YES && int(ch) == KEY_RESIZE) return Happened(EventKind::redraw);
        if (kind == KEY_CODE_YES && int(ch) == kMouse) {
          Mouse mouse;
          if (ReadMouseReport(mouse)) return Clicked(mouse);
          continue;
        }
        if (kind == KEY_CODE_YES) return Pressed(FunctionKey(int(ch)));
        if (kind != ERR) return Pressed(CharacterKey(ch));
      }
      int wait = -1;
      if (timeout_ms >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        // Bytes that are not yet a whole key count as nothing once the time is up.
        if (left <= 0 && polled) return Happened(EventKind::timeout);
        wait = left > 0 ? int(left) : 0;
      }
      pollfd p[2] = {{g_wake[0], POLLIN, 0}, {screen_ != nullptr ? ::fileno(tty_) : -1, POLLIN, 0}};
      const int ready = ::poll(p, 2, wait);
      if (ready == 0) return Happened(EventKind::timeout);
      if (ready > 0 && (p[0].revents & POLLIN)) {
        DrainWake();
        // A signal is answered before the news of the worker.
        if (!SignalWaiting()) return Happened(EventKind::wake);
      }
      // The terminal went away.
      if (ready > 0 && (p[1].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p[1].revents & POLLIN))
        return Leave(128 + SIGHUP);
    }
  }

  void Wake() override { WriteWake(); }

  void Suspend() override {
    if (screen_ != nullptr) {
      Modes(false);
      endwin();
    }
    ::signal(SIGTSTP, SIG_DFL);
    // The whole job, as Ctrl-Z on a terminal in its usual mode would: a shell
    // that waits on a parent of ours sees the job stop.
    ::kill(0, SIGTSTP);
    // Resumed.
    InstallHandlers();
    if (screen_ != nullptr) {
      reset_prog_mode();
      clearok(curscr, TRUE);
      Modes(true);
    }
  }

  void Invalidate() override { clearok(curscr, TRUE); }

 private:
  // Bracketed paste and, unless left to the terminal, the mouse's reports
  // (presses and the wheel, SGR coded), on while the screen is ours; off
  // on every way out and while suspended, so the shell gets neither.
  void Modes(bool on) {
    if (on)
      std::fputs(mouse_ ? "\033[?2004h\033[?1000h\033[?1006h" : "\033[?2004h", tty_);
    else
      std::fputs(mouse_ ? "\033[?1006l\033[?1000l\033[?2004l" : "\033[?2004l", tty_);
    std::fflush(tty_);
  }

  // The rest of a report after its start, which the terminal sends in one
  // write; false for a report the picker has no use for, or bytes that are
  // not one (dropped).
  bool ReadMouseReport(Mouse& mouse) {
    std::string rest;
    wtimeout(stdscr, 50);
    for (;;) {
      wint_t ch;
      const int kind = wget_wch(stdscr, &ch);
      if (kind != OK || rest.size() > 24) break;
      rest.push_back(char(ch < 0x80 ? ch : '?'));
      if (ch == 'M' || ch == 'm' || !((ch >= '0' && ch <= '9') || ch == ';')) break;
    }
    nodelay(stdscr, TRUE);
    return ParseSgrMouse(rest, mouse);
  }

  // Lines typed before the screen opened, while the terminal was in its usual
  // mode: there Enter arrived as a line feed, which on the screen is Ctrl-J.
  // The line being typed is left to the screen.
  void TakeTypeAhead() {
    const int fd = ::fileno(tty_);
    int pending = 0;
    if (::ioctl(fd, FIONREAD, &pending) != 0 || pending <= 0) return;
    std::string bytes(std::size_t(pending), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += std::size_t(n);
    }
    bytes.resize(got);
    const std::u16string text = platform::BytesToName(bytes);
    for (std::size_t i = 0; i < text.size();) {
      const char32_t cp = platform::NextCodePoint(text, i);
      typed_ahead_.push_back(cp == U'\n' ? Key{KeyCode::enter} : CharacterKey(wint_t(cp)));
    }
  }

  // Colours when the terminal has them and they are wanted; the terminal's
  // own colours where it lets us keep them.
  void StartColours() {
    colours_ = false;
    pairs_.clear();
    if (!ColoursWanted() || !has_colors() || start_color() != OK) return;
    own_default_ = use_default_colors() == OK;
    colours_ = true;
  }

  attr_t Attributes(const Look& look) {
    attr_t a = A_NORMAL;
    if (look.bold) a |= A_BOLD;
    if (look.reverse) a |= A_REVERSE;
    if (look.underline) a |= A_UNDERLINE;
    if (colours_ && (look.foreground != default_colour || look.background != default_colour))
      a |= COLOR_PAIR(Pair(look.foreground, look.background));
    return a;
  }

  // A colour pair for the two, made on first use; 0 (none) when the
  // terminal has too few.
  int Pair(int foreground, int background) {
    if (!own_default_) {
      if (foreground == default_colour) foreground = COLOR_WHITE;
      if (background == default_colour) background = COLOR_BLACK;
    }
    for (std::size_t k = 0; k < pairs_.size(); ++k)
      if (pairs_[k].first == foreground && pairs_[k].second == background) return int(k) + 1;
    const int next = int(pairs_.size()) + 1;
    if (next >= COLOR_PAIRS || init_pair(short(next), short(foreground), short(background)) != OK) return 0;
    pairs_.emplace_back(foreground, background);
    return next;
  }

  const bool mouse_;
  std::deque<Key> typed_ahead_;
  bool colours_ = false, own_default_ = false;
  std::vector<std::pair<int, int>> pairs_;
  FILE* tty_ = nullptr;
  SCREEN* screen_ = nullptr;
};

}  // namespace

std::thread QuietThread(std::function<void()> body) {
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &old);
  std::thread t(std::move(body));
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return t;
}

std::unique_ptr<Terminal> SystemTerminal(bool mouse) { return std::make_unique<PosixTerminal>(mouse); }

}  // namespace siftkit::host
