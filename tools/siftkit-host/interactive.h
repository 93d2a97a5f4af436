// The picker as a whole over a terminal: what RunInteractive runs, and what
// the tests drive with a scripted terminal.
#pragma once

#include <string>
#include <vector>

#include "host.h"
#include "interactive_screen.h"
#include "interactive_terminal.h"
#include "interactive_worker.h"

namespace siftkit::host {

// Shows the picker on t until a way out (or, with --select-1 or --exit-0,
// decides without a screen); the exit status, and in chosen what Enter took.
// The terminal is given back on every way out.
int RunPicker(Terminal& t, Picker& p, Entries& e, const Options& o, std::vector<std::string>& chosen);

// The picker's highlighter over the plugin's matched_units (set).
Highlighter ShownUnits(const Plugin& plugin);

}  // namespace siftkit::host
