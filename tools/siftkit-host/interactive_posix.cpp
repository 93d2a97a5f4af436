// The interactive mode on POSIX terminals: a prompt, a status line and the
// matching entries, drawn with ncursesw on /dev/tty so that standard output
// stays free for the chosen entries.
//
// Three threads: this one draws and reads keys; a worker re-filters the list
// through MatchFileW whenever the filter changes (the only caller of the
// library, never two calls at once); a reader appends lines of standard input
// while the user types. A key arriving mid-pass starts a new generation, and
// the worker drops the pass it was in.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "platform/platform.h"
#include "terminal.h"

namespace siftkit::host {

bool IsTerminal(int fd) { return ::isatty(fd) != 0; }

namespace {

namespace platform = siftkit::platform;

volatile sig_atomic_t g_signal = 0;    // SIGINT, SIGTERM, SIGHUP: leave
volatile sig_atomic_t g_suspend = 0;   // SIGTSTP: stop after restoring the terminal
volatile sig_atomic_t g_continued = 0; // SIGCONT: take the terminal back, redraw
int g_wake[2] = {-1, -1};              // written to wake the drawing thread

void Wake() {
  const char c = 0;
  [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &c, 1);
}

void OnSignal(int sig) {
  const int saved = errno;
  if (sig == SIGTSTP) g_suspend = 1;
  else if (sig == SIGCONT) g_continued = 1;
  else g_signal = sig;
  Wake();
  errno = saved;
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};

void InstallHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
}

// Starts a thread that takes none of the signals above, so they reach the
// drawing thread and interrupt its wait.
template <class F>
std::thread QuietThread(F&& body) {
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &old);
  std::thread t(std::forward<F>(body));
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return t;
}

// The entries, decoded once into zero-terminated UTF-16 (names as bytes:
// NameToBytes gives back exactly the bytes read), in blocks that never move
// once written, so the worker hands them to the library outside the lock;
// only the record table is guarded.
struct Record {
  const char16_t* text;
  std::uint32_t size;
  std::u16string_view view() const { return {text, size}; }
};

struct Shared {
  std::mutex m;
  std::condition_variable work;  // the worker waits here
  // Entries.
  std::vector<std::unique_ptr<char16_t[]>> blocks;
  std::size_t block_used = 0;
  std::vector<Record> records;
  bool reading = false;  // standard input still open
  std::string read_error;
  // The pass.
  std::atomic<std::uint64_t> generation{0};
  std::u16string filter;
  std::vector<std::uint32_t> matches;  // indices into records, in order
  std::size_t scanned = 0;             // records looked at in this generation
  bool quit = false;

  static constexpr std::size_t kBlock = 1 << 20;

  // Under the lock.
  void Add(std::u16string_view text) {
    const std::size_t units = text.size() + 1;
    if (blocks.empty() || block_used + units > kBlock) {
      blocks.emplace_back(new char16_t[std::max(kBlock, units)]);
      block_used = 0;
    }
    char16_t* at = blocks.back().get() + block_used;
    std::memcpy(at, text.data(), text.size() * sizeof(char16_t));
    at[text.size()] = 0;
    block_used += units;
    records.push_back({at, std::uint32_t(text.size())});
  }
  bool Running() const { return scanned < records.size(); }
};

// The worker: one pass per generation over the records there are, and on
// over those that arrive later.
void Work(const Plugin& plugin, Shared& s) {
  constexpr std::size_t kBatch = 512;
  std::vector<Record> batch;
  std::vector<std::uint32_t> found;
  std::u16string filter;
  std::unique_lock lock(s.m);
  for (;;) {
    s.work.wait(lock, [&] { return s.quit || s.Running(); });
    if (s.quit) return;
    const std::uint64_t g = s.generation.load();
    filter = s.filter;
    const std::size_t from = s.scanned;
    const std::size_t to = std::min(s.records.size(), from + kBatch);
    batch.assign(s.records.begin() + std::ptrdiff_t(from), s.records.begin() + std::ptrdiff_t(to));
    lock.unlock();
    found.clear();
    bool cancelled = false;
    for (std::size_t k = 0; k < batch.size(); ++k) {
      if (s.generation.load(std::memory_order_relaxed) != g) {
        cancelled = true;
        break;
      }
      if (plugin.Matches(filter, batch[k].text)) found.push_back(std::uint32_t(from + k));
    }
    lock.lock();
    if (cancelled || s.generation.load() != g) continue;
    s.matches.insert(s.matches.end(), found.begin(), found.end());
    s.scanned = to;
    Wake();
  }
}

// Reads standard input into the records while the user types.
void Read(Shared& s, bool nul) {
  // Decoded here, outside the lock, into pending.
  std::vector<std::u16string> pending;
  std::size_t used = 0;
  auto publish = [&] {
    std::lock_guard guard(s.m);
    for (std::size_t i = 0; i < used; ++i) s.Add(pending[i]);
    used = 0;
    s.work.notify_one();
  };
  std::string why;
  const bool ok = ReadRecords(
      [&](char* buffer, std::size_t n) -> long {
        if (used != 0) publish();
        Wake();
        for (;;) {
          const ssize_t got = ::read(0, buffer, n);
          if (got >= 0) return long(got);
          if (errno != EINTR) {
            why = std::strerror(errno);
            return -1;
          }
        }
      },
      nul,
      [&](std::string_view record) {
        if (used == pending.size()) pending.emplace_back();
        platform::BytesToName(record, pending[used++]);
        if (used >= 4096) publish();
      });
  publish();
  std::lock_guard guard(s.m);
  s.reading = false;
  if (!ok) s.read_error = "cannot read standard input: " + why;
  Wake();
}

// One cell-counted piece of text for the screen.
struct Cells {
  std::wstring text;
  int width = 0;
};

// The text as the terminal shows it, cut to at most max cells: wide
// characters take two cells, combining marks none; what cannot be shown (a
// control character, a byte that is not UTF-8) is a "?".
Cells Display(std::u16string_view text, int max) {
  Cells out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    int w = (cp >= 0xD800 && cp <= 0xDFFF) ? -1 : ::wcwidth(wchar_t(cp));
    if (w < 0) {
      cp = U'?';
      w = 1;
    }
    // A combining mark at the start has nothing to sit on.
    if (w == 0 && out.text.empty()) continue;
    if (out.width + w > max) break;
    out.text.push_back(wchar_t(cp));
    out.width += w;
  }
  return out;
}

std::u16string ToUtf16(const std::u32string& text) {
  std::u16string out;
  for (char32_t cp : text) {
    if (cp >= 0x10000) {
      out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

constexpr int kPasteBegin = KEY_MAX + 1, kPasteEnd = KEY_MAX + 2;

class Screen {
 public:
  Screen(const Options& o, Shared& s, std::vector<std::u16string> names)
      : o_(o), s_(s), names_(std::move(names)) {}

  // Answers the exit status; chosen receives the entries to print.
  int Run(std::vector<std::string>& chosen);

 private:
  void SetFilter();
  void Draw();
  bool Key(wint_t ch, bool function_key, int& status, std::vector<std::string>& chosen);
  void Accept(int& status, std::vector<std::string>& chosen);
  void Suspend();
  std::string EntryBytes(std::uint32_t index) const {
    return index < names_.size() ? platform::NameToBytes(names_[index]) : platform::NameToBytes(s_.records[index].view());
  }
  std::u16string_view EntryText(std::uint32_t index) const {
    return index < names_.size() ? std::u16string_view(names_[index]) : s_.records[index].view();
  }

  const Options& o_;
  Shared& s_;
  std::vector<std::u16string> names_;  // directory mode: the names to show and print
  std::u32string filter_;
  std::size_t cursor_ = 0;
  std::size_t selected_ = 0, top_ = 0;
  std::vector<bool> marked_;
  std::size_t marked_count_ = 0;
  bool pasting_ = false;
};

void Screen::SetFilter() {
  std::lock_guard guard(s_.m);
  s_.filter = ToUtf16(filter_);
  s_.generation.fetch_add(1);
  s_.matches.clear();
  s_.scanned = 0;
  selected_ = top_ = 0;
  s_.work.notify_one();
}

void Screen::Draw() {
  const int rows = LINES, cols = COLS;
  erase();
  std::lock_guard guard(s_.m);
  // Status line.
  std::string status = "  " + std::to_string(s_.matches.size()) + "/" + std::to_string(s_.records.size());
  if (s_.reading) status += " +";
  if (s_.Running()) status += " ...";
  if (o_.multi && marked_count_ != 0) status += "  (" + std::to_string(marked_count_) + " marked)";
  if (!s_.read_error.empty()) status += "  " + s_.read_error;
  if (rows > 1) mvaddnstr(1, 0, status.c_str(), cols);
  // The list.
  const std::size_t visible = rows > 2 ? std::size_t(rows - 2) : 0;
  if (selected_ >= s_.matches.size()) selected_ = s_.matches.empty() ? 0 : s_.matches.size() - 1;
  if (selected_ < top_) top_ = selected_;
  if (visible != 0 && selected_ >= top_ + visible) top_ = selected_ - visible + 1;
  for (std::size_t r = 0; r < visible && top_ + r < s_.matches.size(); ++r) {
    const std::size_t m = top_ + r;
    const std::uint32_t index = s_.matches[m];
    const bool is_selected = m == selected_;
    const bool is_marked = index < marked_.size() && marked_[index];
    const int y = int(r) + 2;
    if (is_selected) attron(A_REVERSE);
    mvaddstr(y, 0, is_selected ? ">" : " ");
    addstr(is_marked ? "*" : " ");
    const Cells cells = Display(EntryText(index), cols - 2);
    addnwstr(cells.text.c_str(), int(cells.text.size()));
    if (is_selected) {
      for (int x = 2 + cells.width; x < cols; ++x) addch(' ');
      attroff(A_REVERSE);
    }
  }
  // The prompt last, so the cursor stays there. A filter wider than the
  // line is shown from where the cursor stays in sight.
  const int room = cols > 3 ? cols - 3 : 1;
  std::size_t from = 0;
  while (from < cursor_ && Display(ToUtf16(filter_.substr(from, cursor_ - from)), 1 << 30).width > room) ++from;
  const Cells head = Display(ToUtf16(filter_.substr(from, cursor_ - from)), room);
  const Cells all = Display(ToUtf16(filter_.substr(from)), room);
  mvaddstr(0, 0, "> ");
  addnwstr(all.text.c_str(), int(all.text.size()));
  move(0, 2 + head.width);
  refresh();
}

void Screen::Accept(int& status, std::vector<std::string>& chosen) {
  // Enter typed right after the filter means the entry that filter selects:
  // let the pass over the entries there are finish first, and give input
  // that is still arriving a moment to come in.
  const auto patience = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  std::unique_lock guard(s_.m);
  while ((s_.Running() || (s_.reading && std::chrono::steady_clock::now() < patience)) && g_signal == 0) {
    guard.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    guard.lock();
  }
  if (o_.multi && marked_count_ != 0) {
    for (std::size_t i = 0; i < marked_.size(); ++i)
      if (marked_[i]) chosen.push_back(EntryBytes(std::uint32_t(i)));
    status = 0;
  } else if (selected_ < s_.matches.size()) {
    chosen.push_back(EntryBytes(s_.matches[selected_]));
    status = 0;
  } else {
    status = 1;
  }
}

void Screen::Suspend() {
  endwin();
  ::signal(SIGTSTP, SIG_DFL);
  // The whole job, as Ctrl-Z on a terminal in its usual mode would: a shell
  // that waits on a parent of ours sees the job stop.
  ::kill(0, SIGTSTP);
  // Resumed.
  InstallHandlers();
  reset_prog_mode();
  clearok(curscr, TRUE);
}

// Handles one key; true when the program is to end with status.
bool Screen::Key(wint_t ch, bool function_key, int& status, std::vector<std::string>& chosen) {
  auto move_selection = [&](long by) {
    std::lock_guard guard(s_.m);
    const long last = long(s_.matches.size()) - 1;
    long next = long(selected_) + by;
    if (next > last) next = last;
    if (next < 0) next = 0;
    selected_ = std::size_t(next);
  };
  const long page = LINES > 3 ? LINES - 2 : 1;
  bool edited = false;
  if (function_key) {
    switch (int(ch)) {
      case kPasteBegin: pasting_ = true; return false;
      case kPasteEnd: pasting_ = false; return false;
      case KEY_BACKSPACE:
        if (cursor_ > 0) filter_.erase(--cursor_, 1), edited = true;
        break;
      case KEY_DC:
        if (cursor_ < filter_.size()) filter_.erase(cursor_, 1), edited = true;
        break;
      case KEY_LEFT: if (cursor_ > 0) --cursor_; break;
      case KEY_RIGHT: if (cursor_ < filter_.size()) ++cursor_; break;
      case KEY_HOME: cursor_ = 0; break;
      case KEY_END: cursor_ = filter_.size(); break;
      case KEY_UP: move_selection(-1); break;
      case KEY_DOWN: move_selection(1); break;
      case KEY_PPAGE: move_selection(-page); break;
      case KEY_NPAGE: move_selection(page); break;
      case KEY_ENTER: Accept(status, chosen); return true;
      default: break;
    }
  } else if (pasting_) {
    // Pasted text is filter text: line ends and tabs become blanks.
    if (ch == L'\n' || ch == L'\r' || ch == L'\t') ch = L' ';
    if (ch >= 0x20 && ch != 0x7F) filter_.insert(cursor_++, 1, char32_t(ch)), edited = true;
  } else {
    switch (ch) {
      case 0x0D: case 0x0A: Accept(status, chosen); return true;
      case 0x1B: case 0x03: case 0x07: status = 130; return true;
      case 0x7F: case 0x08:
        if (cursor_ > 0) filter_.erase(--cursor_, 1), edited = true;
        break;
      case 0x15:  // Ctrl-U: everything before the cursor
        if (cursor_ > 0) filter_.erase(0, cursor_), cursor_ = 0, edited = true;
        break;
      case 0x17: {  // Ctrl-W: the word before the cursor, and the blanks after it
        std::size_t at = cursor_;
        while (at > 0 && filter_[at - 1] == U' ') --at;
        while (at > 0 && filter_[at - 1] != U' ') --at;
        if (at != cursor_) filter_.erase(at, cursor_ - at), cursor_ = at, edited = true;
        break;
      }
      case 0x01: cursor_ = 0; break;
      case 0x05: cursor_ = filter_.size(); break;
      case 0x02: if (cursor_ > 0) --cursor_; break;
      case 0x06: if (cursor_ < filter_.size()) ++cursor_; break;
      case 0x10: move_selection(-1); break;
      case 0x0E: move_selection(1); break;
      case 0x0C: clearok(curscr, TRUE); break;
      case 0x1A: Suspend(); break;
      case 0x09:
        if (o_.multi) {
          std::lock_guard guard(s_.m);
          if (selected_ < s_.matches.size()) {
            const std::uint32_t index = s_.matches[selected_];
            if (marked_.size() <= index) marked_.resize(s_.records.size(), false);
            marked_[index] = !marked_[index];
            marked_count_ += marked_[index] ? 1 : std::size_t(-1);
            if (selected_ + 1 < s_.matches.size()) ++selected_;
          }
        }
        break;
      default:
        if (ch >= 0x20) filter_.insert(cursor_++, 1, char32_t(ch)), edited = true;
        break;
    }
  }
  if (edited) SetFilter();
  return false;
}

int Screen::Run(std::vector<std::string>& chosen) {
  filter_.clear();
  for (std::size_t i = 0; i < o_.query.size(); ++i) {
    char32_t cp = o_.query[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < o_.query.size() && o_.query[i + 1] >= 0xDC00 && o_.query[i + 1] <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (o_.query[++i] - 0xDC00);
    filter_.push_back(cp);
  }
  cursor_ = filter_.size();
  SetFilter();

  if (o_.select_1 || o_.exit_0) {
    // Decide on the first filter once every entry has been looked at.
    std::unique_lock lock(s_.m);
    for (;;) {
      if (!s_.reading && !s_.Running()) break;
      lock.unlock();
      pollfd p{g_wake[0], POLLIN, 0};
      ::poll(&p, 1, 50);
      char drain[256];
      while (::read(g_wake[0], drain, sizeof drain) > 0) {
      }
      if (g_signal != 0) return 128 + g_signal;
      lock.lock();
    }
    if (o_.select_1 && s_.matches.size() == 1) {
      chosen.push_back(EntryBytes(s_.matches[0]));
      return 0;
    }
    if (o_.exit_0 && s_.matches.empty()) return 1;
  }

  FILE* tty = std::fopen("/dev/tty", "r+");
  if (tty == nullptr) return Fail(std::string("cannot open the terminal /dev/tty: ") + std::strerror(errno));
  SCREEN* screen = newterm(nullptr, tty, tty);
  if (screen == nullptr) {
    std::fclose(tty);
    return Fail("cannot start the screen: unknown terminal type");
  }
  set_term(screen);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  define_key("\033[200~", kPasteBegin);
  define_key("\033[201~", kPasteEnd);
  std::fputs("\033[?2004h", tty);  // bracketed paste
  std::fflush(tty);

  int status = -1;
  auto last_draw = std::chrono::steady_clock::time_point{};
  bool dirty = true;
  while (status < 0) {
    if (g_signal != 0) {
      status = 128 + g_signal;
      break;
    }
    if (g_suspend != 0) {
      g_suspend = 0;
      Suspend();
      dirty = true;
    }
    if (g_continued != 0) {
      g_continued = 0;
      reset_prog_mode();
      clearok(curscr, TRUE);
      dirty = true;
    }
    wint_t ch;
    int kind;
    bool typed = false;
    while (status < 0 && (kind = wget_wch(stdscr, &ch)) != ERR) {
      typed = true;
      if (kind == KEY_CODE_YES && int(ch) == KEY_RESIZE) continue;
      if (Key(ch, kind == KEY_CODE_YES, status, chosen)) break;
    }
    if (status >= 0) break;
    // A typed key is echoed at once, and so is the end of a pass; results
    // while it runs at most every 15 ms.
    const auto now = std::chrono::steady_clock::now();
    bool settled;
    {
      std::lock_guard guard(s_.m);
      settled = !s_.Running();
    }
    if (typed || (dirty && (settled || now - last_draw >= std::chrono::milliseconds(15)))) {
      Draw();
      last_draw = now;
      dirty = false;
    }
    pollfd p[2] = {{::fileno(tty), POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    ::poll(p, 2, dirty ? 15 : 500);
    if (p[1].revents & POLLIN) {
      char drain[256];
      while (::read(g_wake[0], drain, sizeof drain) > 0) {
      }
      dirty = true;
    }
  }
  std::fputs("\033[?2004l", tty);
  std::fflush(tty);
  endwin();
  delscreen(screen);
  std::fclose(tty);
  return status;
}

}  // namespace

int RunInteractive(const Plugin& plugin, const Options& o) {
  // Widths and wide characters need a UTF-8 locale.
  std::setlocale(LC_ALL, "");
  if (std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

  if (::pipe(g_wake) != 0) return Fail(std::string("cannot create a pipe: ") + std::strerror(errno));
  for (int fd : g_wake) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  InstallHandlers();

  Shared s;
  std::vector<std::u16string> names;
  if (o.from_stdin) {
    s.reading = true;
  } else {
    Listing listing;
    std::string why;
    if (!ListEntries(o.dir, listing, why))
      return Fail("cannot read directory " + platform::NameToBytes(o.dir) + ": " + why);
    for (const std::u16string& path : listing.paths) s.Add(path);
    names = std::move(listing.names);
  }

  std::thread reader;
  if (o.from_stdin) reader = QuietThread([&] { Read(s, o.read0); });
  std::thread worker = QuietThread([&] { Work(plugin, s); });

  std::vector<std::string> chosen;
  int status;
  {
    Screen screen(o, s, std::move(names));
    status = screen.Run(chosen);
  }
  {
    std::lock_guard guard(s.m);
    s.quit = true;
    s.generation.fetch_add(1);
    s.work.notify_one();
  }
  worker.join();
  // The reader may wait on a producer that never ends: leave it to the exit.
  if (reader.joinable()) reader.detach();
  {
    std::lock_guard guard(s.m);
    if (!s.read_error.empty()) Fail(s.read_error);
  }
  if (status == 0) {
    Output out(o.print0);
    for (const std::string& c : chosen) out.Entry(c);
    out.Flush();
  }
  std::fflush(stdout);
  // Not back through this frame: the reader thread may still use it.
  std::exit(status);
}

}  // namespace siftkit::host
