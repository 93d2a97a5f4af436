// What the two POSIX terminals (the full screen of ncursesw and the inline
// one of --height) share: the signals that end a wait, and the pipe that
// wakes it.
#pragma once

#include <signal.h>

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

}  // namespace siftkit::host::tty
