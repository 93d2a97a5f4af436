// The picker's state and its screen: the filter being edited, the selection,
// the marks, and the frame a terminal draws. One code for every system.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"
#include "interactive_history.h"
#include "interactive_keys.h"
#include "interactive_terminal.h"
#include "interactive_worker.h"
#include "name_block.h"

namespace siftkit::host {

// Text as the terminal shows it, within a number of cells.
struct Fitted {
  std::u16string text;
  int width = 0;
};

// Each code point takes CellWidth cells; what cannot be shown (a control
// character, a byte that is not UTF-8) is a "?", and a combining mark with
// nothing before it to sit on is left out.
// FitStart keeps the start and cuts the end.
Fitted FitStart(std::u16string_view text, int max);
// FitEnd keeps the end (a path's name) and, when the text is too long,
// gives up its start for a "..".
Fitted FitEnd(std::u16string_view text, int max);

// The scroll bar in the list's last column, in list rows: the thumb's first
// row and its length, which stand for the rows on screen among all rows;
// none (length 0) when every row fits.
struct ScrollBar {
  std::size_t from = 0, length = 0;
};
ScrollBar Bar(std::size_t rows, std::size_t visible, std::size_t top);

// A directory picker's entries beside the records: the names to show and
// whether each is a folder. Chosen entries are printed as the directory as
// typed joined with the name, so the caller can open them.
// Right enters a folder, Left goes up: the entries become those of that
// folder.
struct DirectoryEntries {
  std::u16string dir;
  NameBlock names;
  std::vector<bool> folders;
};

// Reads dir's entries into out (names, folders, dir) and their paths for
// the library; false with why.
bool ReadFolder(const std::u16string& dir, DirectoryEntries& out, std::vector<std::u16string>& paths, std::string& why);

// The folder above dir as a path to print: its last name taken off, or
// ".." added when it has none to take ("." , "..", a root stays).
std::u16string ParentFolder(std::u16string_view dir);

// Where the list stands on a screen: its first line, its rows and the
// columns it takes from the left edge.
struct ListArea {
  int first = 0, rows = 0, columns = 0;
};

// Two presses on one row within this time are a double click.
constexpr int kDoubleClickMs = 400;
// The rows a notch of the wheel scrolls.
constexpr int kWheelRows = 3;

class Picker {
 public:
  using Clock = std::chrono::steady_clock;

  // What the caller is to do after a key.
  // enter: the selected folder is to be entered once the pass has settled
  // (EnterFolder), so a folder typed and entered at once is the one typed.
  enum class Outcome { go_on, accept, quit, redraw, suspend, enter };

  // dir: empty names when the entries come from standard input.
  Picker(const Options& o, Entries& e, DirectoryEntries dir);

  // Handles one key; page: the rows a page moves.
  Outcome OnKey(const Key& key, int page);
  // What a key does here: its --bind first, then the key table.
  Action ActionOf(const Key& key) const { return ActionFor(key, bound_); }
  // Handles a mouse report that came at now, on the screen of rows x
  // columns last rendered: a press selects the row under it (a second on the
  // same row soon after accepts), the wheel scrolls the list.
  Outcome OnMouse(const Mouse& mouse, int rows, int columns, Clock::time_point now);
  // The screen for rows x columns.
  Frame Render(int rows, int columns);
  // The entries Enter takes: the marked ones (with -m) in the order they
  // were marked, else the selected one; none when nothing matches.
  std::vector<std::string> Chosen();
  // The lines printed before the entries: the filter (--print-query), the
  // key that chose (--expect; empty for Enter).
  std::vector<std::string> Heading() const;
  // Ctrl-P and Ctrl-N go through h (which outlives the picker).
  void UseHistory(History* h);
  // Enter or an --expect key ended the choice.
  bool accepted() const { return accepted_; }
  // Enters the selected entry when it is a folder.
  void EnterFolder();
  // The rows the list has on a screen of rows.
  int ListRows(int rows) const { return Layout(rows, 0).rows; }
  // The screen's layout: where the list is on a screen of rows x columns.
  ListArea Layout(int rows, int columns) const;
  // The row shown (an index into the rows) in a cell of the screen as last
  // rendered, or npos when the cell is not on one.
  std::size_t RowAt(int row, int column, int rows, int columns);

  std::u16string_view filter() const { return filter_; }
  std::u16string_view folder() const { return dir_.dir; }
  std::size_t cursor() const { return cursor_; }

 private:
  Outcome Do(Action action, char32_t ch, int page);
  void Edited();
  void Insert(char32_t ch);
  void Erase(std::size_t from, std::size_t to);
  std::size_t WordLeft() const;
  std::size_t WordRight() const;
  void MoveSelection(long by);
  void Mark(long then_move);
  void MarkAll();
  void ToggleMark(std::uint32_t index);
  void Scroll(long by, int visible);
  std::u16string Shown(std::uint32_t index) const;
  std::string Printed(std::uint32_t index) const;
  std::string StatusLine(std::size_t shown) const;
  void RenderPrompt(Frame& frame, int columns) const;
  std::vector<std::u16string> HeaderLines() const;
  bool Browsing() const { return !dir_.names.empty(); }
  void LeaveFolder();
  bool List(const std::u16string& dir);
  void HistoryStep(long by);
  void SelectCameFrom();

  const Options& o_;
  Entries& e_;
  DirectoryEntries dir_;
  std::u16string print_prefix_;
  std::u16string filter_;
  std::size_t cursor_ = 0;  // in code units, never inside a surrogate pair
  std::size_t selected_ = 0, top_ = 0;
  std::vector<bool> marked_;
  std::vector<std::uint32_t> mark_order_;  // the marked records, in the order marked
  std::vector<Key> expect_;
  std::vector<std::u16string> expect_names_;
  std::string ended_by_;      // the --expect key that chose; empty for Enter
  std::string notice_;        // why a folder could not be entered
  std::u16string came_from_;  // after going up: the folder left, selected once listed
  bool pasting_ = false;
  bool accepted_ = false;
  History* history_ = nullptr;
  std::size_t history_at_ = 0;  // filters.size(): the filter being typed
  std::u16string draft_;        // the filter being typed, while an older one is shown
  std::vector<KeyBinding> bound_;
  std::uint32_t clicked_ = UINT32_MAX;  // the record pressed last, for a double click
  Clock::time_point clicked_at_{};
};

}  // namespace siftkit::host
