// The interactive mode: the picker's loop over a terminal, and the way out.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <utility>

#include "host.h"
#include "interactive.h"
#include "interactive_keys.h"
#include "interactive_screen.h"
#include "interactive_terminal.h"
#include "interactive_worker.h"
#include "platform/platform.h"

namespace siftkit::host {

namespace {

namespace platform = siftkit::platform;
using Clock = std::chrono::steady_clock;

int MsUntil(Clock::time_point t) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

// After a lone Esc: the key it begins, as an Alt key, when one follows within
// the wait; else the Esc itself.
Event AfterEscape(Terminal& t, bool& dirty) {
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kEscapeWaitMs);
  for (;;) {
    Event ev = t.Wait(MsUntil(until));
    switch (ev.kind) {
      case EventKind::key:
        // Esc twice is Esc.
        if (ev.key.code != KeyCode::escape) ev.key.alt = true;
        return ev;
      case EventKind::leave: return ev;
      // A click after Esc: the Esc counts, the click is dropped.
      case EventKind::mouse:
      case EventKind::timeout:
        ev.kind = EventKind::key;
        ev.key = Key{KeyCode::escape};
        return ev;
      case EventKind::wake:
      case EventKind::redraw: dirty = true; break;
    }
  }
}

// What is printed once the choice is made, and the status: 1 when no entry
// was chosen (the heading lines are printed still).
int Choose(Picker& p, std::vector<std::string>& chosen) {
  chosen = p.Heading();
  std::vector<std::string> entries = p.Chosen();
  chosen.insert(chosen.end(), entries.begin(), entries.end());
  return entries.empty() ? 1 : 0;
}

// For --select-1 and --exit-0: waits, before any screen, for the first
// filter's pass over every entry. -1 to go on to the screen, else the status.
int DecideOnFirstFilter(Terminal& t, Picker& p, Entries& e, const Options& o, std::vector<std::string>& chosen) {
  for (;;) {
    {
      std::lock_guard guard(e.m);
      if (!e.reading && !e.Running()) {
        if (o.exit_0 && e.matches.empty()) {
          chosen = p.Heading();
          return 1;
        }
        if (o.select_1 && e.matches.size() == 1) break;
        return -1;
      }
    }
    const Event ev = t.Wait(-1);
    if (ev.kind == EventKind::leave) return ev.status;
  }
  return Choose(p, chosen);
}

// The screen's loop until a way out; the status.
int Loop(Terminal& t, Picker& p, Entries& e, std::vector<std::string>& chosen) {
  bool dirty = true, typed = false, draining = false, accepting = false, entering = false;
  Clock::time_point last_draw{}, patience{};
  // Keys typed while a folder waits to be entered: they apply in it.
  std::deque<Key> held;
  // A key's or the mouse's work; the status when it ends the picker, else -1.
  auto act = [&](Picker::Outcome outcome) {
    // Once Enter is given only a way out counts.
    if (accepting && outcome != Picker::Outcome::quit) return -1;
    dirty = typed = draining = true;
    switch (outcome) {
      case Picker::Outcome::go_on: break;
      case Picker::Outcome::quit: return 130;
      case Picker::Outcome::accept:
        accepting = true;
        patience = Clock::now() + std::chrono::milliseconds(200);
        break;
      case Picker::Outcome::enter: entering = true; break;
      case Picker::Outcome::redraw: t.Invalidate(); break;
      case Picker::Outcome::suspend: t.Suspend(); break;
    }
    return -1;
  };
  auto handle = [&](const Key& key) { return act(p.OnKey(key, std::max(1, p.ListRows(t.Rows())))); };
  for (;;) {
    bool settled, input_open, ready;
    {
      std::lock_guard guard(e.m);
      settled = !e.Running();
      input_open = e.reading;
      ready = std::exchange(e.screen_ready, false);
    }
    // The first screenful of a pass, or its end: drawn without waiting for the tick.
    if (ready) dirty = true;
    // Enter typed right after the filter means the entry that filter
    // selects: it takes effect once the pass over the entries there are has
    // finished, and input still arriving has had a moment to come in.
    if (accepting && settled && (!input_open || Clock::now() >= patience)) return Choose(p, chosen);
    // So does entering a folder; then the keys held back.
    if (entering && settled) {
      entering = false;
      p.EnterFolder();
      dirty = typed = true;
      while (!held.empty() && !entering && !accepting) {
        const Key key = held.front();
        held.pop_front();
        if (const int status = handle(key); status >= 0) return status;
      }
      continue;
    }
    // A typed key is echoed at once, and so are a pass's first screenful and
    // its end; results while it runs at most every 15 ms.
    const Clock::time_point now = Clock::now();
    if (!draining && dirty && (typed || settled || ready || now - last_draw >= std::chrono::milliseconds(15))) {
      t.Draw(p.Render(t.Rows(), t.Columns()));
      last_draw = now;
      dirty = typed = false;
    }
    int timeout = -1;
    if (draining)
      timeout = 0;
    else if (dirty)
      timeout = 15;
    else if (accepting && settled && input_open)
      timeout = MsUntil(patience);
    Event ev = t.Wait(timeout);
    if (ev.kind == EventKind::key && ev.key.code == KeyCode::escape && !ev.key.alt) ev = AfterEscape(t, dirty);
    switch (ev.kind) {
      case EventKind::leave: return ev.status;
      case EventKind::timeout: draining = false; break;
      case EventKind::wake:
      case EventKind::redraw: dirty = true; break;
      case EventKind::mouse:
        // Rows clicked while a folder waits to be entered are of the folder
        // left; after Enter nothing is to be chosen anew.
        if (!entering && !accepting)
          if (const int status = act(p.OnMouse(ev.mouse, t.Rows(), t.Columns(), Clock::now())); status >= 0)
            return status;
        break;
      case EventKind::key:
        // A way out is never held back.
        if (entering && p.ActionOf(ev.key) != Action::quit)
          held.push_back(ev.key);
        else if (const int status = handle(ev.key); status >= 0)
          return status;
        break;
    }
  }
}

}  // namespace

int RunPicker(Terminal& t, Picker& p, Entries& e, const Options& o, std::vector<std::string>& chosen) {
  if (o.select_1 || o.exit_0) {
    const int status = DecideOnFirstFilter(t, p, e, o, chosen);
    if (status >= 0) return status;
  }
  std::string why;
  if (!t.Open(why)) return Fail(why);
  const int status = Loop(t, p, e, chosen);
  t.Close();
  return status;
}

int RunInteractive(const Plugin& plugin, const Options& o) {
  unsigned threads = 1;
  std::string threads_why;
  if (!PassThreads(o.threads, threads, threads_why)) return Fail(threads_why);
  std::unique_ptr<Terminal> terminal = SystemTerminal(!o.no_mouse);
  Terminal& t = *terminal;
  Entries e;
  e.wake = [&t] { t.Wake(); };
  DirectoryEntries dir;
  if (o.from_stdin) {
    e.reading = true;
  } else {
    std::vector<std::u16string> paths;
    std::string why;
    if (!ReadFolder(o.dir, dir, paths, why))
      return Fail("cannot read directory " + platform::NameToBytes(o.dir) + ": " + why);
    for (const std::u16string& path : paths) e.Add(path);
  }

  std::thread reader;
  if (o.from_stdin) reader = QuietThread([&] { Read(e, o.read0); });
  std::thread worker = QuietThread([&] { Work(plugin, e, threads); });

  History history;
  std::string history_why;
  if (!o.no_history) history.path = o.history.empty() ? DefaultHistoryPath(history_why) : o.history;
  if (!history.path.empty() && !history.Load(history_why)) history.path.clear();
  std::vector<std::string> chosen;
  int status;
  {
    Picker picker(o, e, std::move(dir));
    if (!history.path.empty()) picker.UseHistory(&history);
    status = RunPicker(t, picker, e, o, chosen);
    if (picker.accepted() && !history.path.empty()) history.Add(std::u16string(picker.filter()), history_why);
  }
  // The history is a help, not the result: why it is not kept is told, the
  // status stays.
  if (!history_why.empty()) Fail("history not kept: " + history_why);
  // A plug-in call that does not return keeps the worker: the program ends
  // without it, and without unloading the library under it.
  const bool stopped = StopWorker(e, 100);
  if (stopped)
    worker.join();
  else
    worker.detach();
  // The reader may wait on a producer that never ends: leave it to the exit.
  if (reader.joinable()) reader.detach();
  {
    std::lock_guard guard(e.m);
    if (!e.read_error.empty()) Fail(e.read_error);
  }
  if (status == 0 || (status == 1 && !chosen.empty())) {
    Output out(o.print0);
    for (const std::string& c : chosen) out.Entry(c);
    out.Flush();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  if (!stopped) std::_Exit(status);
  // Not back through this frame: the reader thread may still use it.
  std::exit(status);
}

}  // namespace siftkit::host
