// What the two POSIX terminals (the full screen of ncursesw and the inline
// one of --height) share: the signals that end a wait, and the pipe that
// wakes it.
#pragma once

#include <signal.h>

#include <optional>

#include "interactive_terminal.h"

namespace siftkit::host::tty {

extern volatile sig_atomic_t g_signal;     // SIGINT, SIGTERM, SIGHUP: leave
extern volatile sig_atomic_t g_suspend;    // SIGTSTP: stop after restoring the terminal
extern volatile sig_atomic_t g_continued;  // SIGCONT: take the terminal back, redraw
extern int g_wake[2];                      // written to end a wait

void WriteWake();
void InstallHandlers();
void DrainWake();
// A UTF-8 locale for widths, the wake pipe, the handlers.
void StartSignals();

// Whether a signal waits to be answered (a wake then says nothing new).
inline bool SignalWaiting() { return g_signal != 0 || g_suspend != 0 || g_continued != 0; }

// What the signal that came asks of a wait: to leave, or a redraw once
// suspend (Ctrl-Z) or resumed (after SIGCONT: the terminal taken back) has
// run; nothing when none came.
template <typename Suspend, typename Resumed>
std::optional<Event> SignalEvent(Suspend&& suspend, Resumed&& resumed) {
  if (g_signal != 0) return Leave(128 + g_signal);
  if (g_suspend != 0) {
    g_suspend = 0;
    suspend();
    return Happened(EventKind::redraw);
  }
  if (g_continued != 0) {
    g_continued = 0;
    resumed();
    return Happened(EventKind::redraw);
  }
  return std::nullopt;
}

}  // namespace siftkit::host::tty
