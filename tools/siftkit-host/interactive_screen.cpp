/*
 * Keeps the state of an interactive picker and turns it into frames of text cut to a terminal's
 * size. Events enter through OnKey and OnMouse, which change the filter, selection or marks and
 * return an Outcome for the caller to act on; Render then brings selection and scroll position
 * back into range and builds the lines. Records and matching rows live in Entries, shared under
 * its mutex e_.m: methods take it for short stretches, and helpers marked "Under the lock" expect
 * it held. The selection is a row number but marks are record numbers, so a new filter resets the
 * selection and keeps the marks.
 */
#include "interactive_screen.h"

#include <algorithm>
#include <cwctype>
#include <limits>

#include "platform/platform.h"
#include "platform/utf.h"

namespace siftkit::host {

namespace platform = siftkit::platform;

namespace {

// One code point ready to draw: cp is already replaced by "?" when it cannot be shown, and width
// is never negative, so a sum of widths never shrinks as cells are added.
struct ShownCell {
  char32_t cp;
  int width;
};

std::vector<ShownCell> Cells(std::u16string_view text) {
  std::vector<ShownCell> cells;
  // NextCodePoint moves i past the units it read, so the loop has no step of its own.
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = platform::NextCodePoint(text, i);
    // A surrogate that comes out alone has no partner to form a character with; it gets the same
    // -1 that marks an unshowable code point and ends as a "?" one cell wide.
    const int w = cp >= 0xD800 && cp <= 0xDFFF ? -1 : CellWidth(cp);
    cells.push_back(w < 0 ? ShownCell{U'?', 1} : ShownCell{cp, w});
  }
  return cells;
}

// Appends cells [from, to) to out, which may already hold a prefix such as FitEnd's "..", and adds
// their widths to its width.
Fitted Join(const std::vector<ShownCell>& cells, std::size_t from, std::size_t to, Fitted out) {
  // A combining mark at the start has nothing to sit on.
  while (from < to && cells[from].width == 0) ++from;
  for (std::size_t k = from; k < to; ++k) {
    platform::AppendCodePoint(cells[k].cp, out.text);
    out.width += cells[k].width;
  }
  return out;
}

// Code points above 0xFFFF count as word characters without asking iswalnum, because wint_t has
// only 16 bits on Windows and the cast would cut them to some other character.
bool IsWordCharacter(char32_t cp) { return cp > 0xFFFF || std::iswalnum(wint_t(cp)) != 0; }

// Farther than any list is long.
constexpr long kFar = std::numeric_limits<long>::max() / 2;

}  // namespace

ScrollBar Bar(std::size_t rows, std::size_t visible, std::size_t top) {
  if (visible == 0 || rows <= visible) return {};
  // The thumb is to the screen as the screen is to the list, rounded to the nearest row: 20
  // visible of 100 gives (400 + 50) / 100 = 4. A very long list would round to 0, so at least one
  // row is kept.
  const std::size_t length = std::max<std::size_t>(1, (visible * visible + rows / 2) / rows);
  // At least 1 after the return above, so the division below never divides by zero. With 100 rows,
  // 20 visible and a thumb of 4, top 40 gives (40 * 16 + 40) / 80 = 8, and top 80 gives 16, which
  // ends exactly at row 20.
  const std::size_t hidden = rows - visible;
  // The first page has the thumb at the top and the last at the bottom.
  const std::size_t from = (std::min(top, hidden) * (visible - length) + hidden / 2) / hidden;
  return {from, length};
}

Fitted FitStart(std::u16string_view text, int max) {
  const std::vector<ShownCell> cells = Cells(text);
  // Cells are taken while the sum stays within max, so combining marks of width 0 still follow the
  // last character that fits, and a wide character that would overflow leaves its cell unused.
  std::size_t to = 0;
  int width = 0;
  while (to < cells.size() && width + cells[to].width <= max) width += cells[to++].width;
  return Join(cells, 0, to, {});
}

Fitted FitEnd(std::u16string_view text, int max) {
  const std::vector<ShownCell> cells = Cells(text);
  int total = 0;
  for (const ShownCell& c : cells) total += c.width;
  if (total <= max) return Join(cells, 0, cells.size(), {});
  // The end that fits beside the "..".
  const int marker = max >= 3 ? 2 : 0;
  // Walks back from the end within what the marker leaves: "abcdefgh" in 5 cells keeps 3 and
  // becomes "..fgh". Below 3 cells there is no marker, so 2 cells give "gh".
  std::size_t from = cells.size();
  int width = 0;
  while (from > 0 && width + cells[from - 1].width <= max - marker) width += cells[--from].width;
  // A mark cut off from its base goes with it.
  while (from < cells.size() && cells[from].width == 0) ++from;
  Fitted out;
  if (marker != 0) {
    out.text = u"..";
    out.width = 2;
  }
  return Join(cells, from, cells.size(), std::move(out));
}

bool ReadFolder(const std::u16string& dir, DirectoryEntries& out, std::vector<std::u16string>& paths,
                std::string& why) {
  Listing listing;
  // On failure out and paths are left as they were, so the caller can go on with the folder it
  // has.
  if (!ListEntries(dir, listing, why)) return false;
  out.dir = dir;
  out.folders.clear();
  // Folder flags come from the paths and names from listing.names, and both are later read by one
  // index, so the two lists must be in the same order. The paths are moved out only after this
  // loop has read them.
  for (const std::u16string& path : listing.paths) out.folders.push_back(platform::QueryPath(path).directory);
  out.names = {};
  for (const std::u16string& name : listing.names) out.names.push_back(name);
  paths = std::move(listing.paths);
  return true;
}

// Works on the text alone, without asking the file system: "/usr/lib/" gives "/usr", "src" gives
// ".", and ".." gives ".." joined with another "..". Trailing separators are dropped first, so
// they don't count as an empty last name.
std::u16string ParentFolder(std::u16string_view dir) {
  std::size_t end = dir.size();
  while (end > 1 && platform::IsPathSeparator(dir[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && !platform::IsPathSeparator(dir[start - 1])) --start;
  const std::u16string_view last = dir.substr(start, end - start);
  // A root ("/", "C:\\", "C:") has no name to take off.
  const bool root = last.empty() || (last.size() == 2 && last[1] == u':' && start == 0);
  // A root is returned unchanged, so going up from it lists the same folder again.
  if (root) return std::u16string(dir);
  if (last == u"." || last == u"..") return std::u16string(dir.substr(0, end)) + platform::PathSeparator() + u"..";
  if (start == 0) return u".";
  // Keep the separator of a root ("/x" goes to "/").
  std::size_t cut = start;
  while (cut > 1 && platform::IsPathSeparator(dir[cut - 1]) && !(cut == 3 && dir[1] == u':')) --cut;
  return std::u16string(dir.substr(0, cut));
}

Picker::Picker(const Options& o, Entries& e, DirectoryEntries dir) : o_(o), e_(e), dir_(std::move(dir)) {
  std::u16string bad;
  ParseKeyList(o.expect, expect_, expect_names_, bad);
  std::string why;
  for (const std::u16string& b : o.bind) ParseBindings(b, bound_, why);
  if (!dir_.names.empty()) {
    // The prefix ends in a separator, so a name can simply be appended: "src" becomes "src/". An
    // empty directory stays empty, as a separator alone would turn the names into paths from the
    // root.
    print_prefix_ = dir_.dir;
    if (!print_prefix_.empty() && !platform::IsPathSeparator(print_prefix_.back()))
      print_prefix_ += platform::PathSeparator();
  }
  filter_ = o.query;
  cursor_ = filter_.size();
  Edited();
}

// Must follow each change of filter_, as the rows belong to the filter last set in e_. It takes
// the lock itself, so callers come here without it. A folder waiting to be selected after going up
// is forgotten too, since the list is now a different one.
void Picker::Edited() {
  std::lock_guard guard(e_.m);
  e_.SetFilter(filter_);
  selected_ = top_ = 0;
  came_from_.clear();
}

// Changes only the text; the caller runs Edited afterwards. The cursor moves by 1 or 2 code units,
// so it ends behind a whole surrogate pair.
void Picker::Insert(char32_t ch) {
  std::u16string units;
  platform::AppendCodePoint(ch, units);
  filter_.insert(cursor_, units);
  cursor_ += units.size();
}

void Picker::Erase(std::size_t from, std::size_t to) {
  // With nothing to erase, Edited is not run either, so a delete key at the end of its reach
  // leaves the selection where it is.
  if (from >= to) return;
  filter_.erase(from, to - from);
  cursor_ = from;
  Edited();
}

// Skips what is not a word, then the word itself: from the end of "foo bar--" it passes the dashes
// to 7 and then "bar" to 4.
std::size_t Picker::WordLeft() const {
  std::size_t at = cursor_;
  auto before = [&] {
    std::size_t i = platform::PreviousCodePoint(filter_, at);
    return platform::NextCodePoint(filter_, i);
  };
  while (at > 0 && !IsWordCharacter(before())) at = platform::PreviousCodePoint(filter_, at);
  while (at > 0 && IsWordCharacter(before())) at = platform::PreviousCodePoint(filter_, at);
  return at;
}

// The mirror of WordLeft: it stops behind the next word, so "  foo bar" from 0 gives 5.
std::size_t Picker::WordRight() const {
  std::size_t at = cursor_;
  auto next = [&] {
    std::size_t i = at;
    const char32_t cp = platform::NextCodePoint(filter_, i);
    return std::pair{cp, i};
  };
  while (at < filter_.size() && !IsWordCharacter(next().first)) at = next().second;
  while (at < filter_.size() && IsWordCharacter(next().first)) at = next().second;
  return at;
}

void Picker::MoveSelection(long by) {
  std::lock_guard guard(e_.m);
  came_from_.clear();
  // This is -1 for an empty list; the outer max then still yields row 0. Readers of selected_
  // therefore have to compare it with the row count before using it.
  const long last = long(e_.Rows().size()) - 1;
  selected_ = std::size_t(std::max(0L, std::min(last, long(selected_) + by)));
}

// Under the lock.
void Picker::ToggleMark(std::uint32_t index) {
  // Grown only when needed, because records can still be added while the user marks. The index
  // comes from Rows(), so it lies below records.size() and fits after the resize.
  if (marked_.size() <= index) marked_.resize(e_.records.size(), false);
  marked_[index] = !marked_[index];
  if (marked_[index])
    mark_order_.push_back(index);
  else
    mark_order_.erase(std::find(mark_order_.begin(), mark_order_.end(), index));
}

void Picker::Mark(long then_move) {
  if (!o_.multi) return;
  {
    // The lock is let go at the end of this block because MoveSelection takes it again.
    std::lock_guard guard(e_.m);
    const std::vector<std::uint32_t>& rows = e_.Rows();
    if (selected_ >= rows.size()) return;
    ToggleMark(rows[selected_]);
  }
  MoveSelection(then_move);
}

void Picker::MarkAll() {
  if (!o_.multi) return;
  std::lock_guard guard(e_.m);
  // Inverts each row rather than setting it: with rows A, B, C and B marked, A and C end up
  // marked, in that order. Marks on records the filter hides are not touched.
  for (const std::uint32_t index : e_.Rows()) ToggleMark(index);
}

// The view and the selection move together, so the selected row keeps its
// line; at either end of the list only the selection moves on.
void Picker::Scroll(long by, int visible) {
  std::lock_guard guard(e_.m);
  came_from_.clear();
  const long count = long(e_.Rows().size());
  const long last_top = std::max(0L, count - long(visible));
  // Both are clamped separately: with 100 rows, 20 visible, top 79 and selection 85, a step of 3
  // gives top 80 and selection 88.
  top_ = std::size_t(std::clamp(long(top_) + by, 0L, last_top));
  selected_ = std::size_t(std::clamp(long(selected_) + by, 0L, std::max(0L, count - 1)));
}

ListArea Picker::Layout(int rows, int columns) const {
  // Two lines for the prompt and the count, then the header. With one header line, 24 rows give
  // first 3 and 21 list rows; on 2 rows the list gets 0 and never a negative number.
  const int above = 2 + int(HeaderLines().size());
  return {std::min(std::max(rows, 0), above), std::max(0, rows - above), std::max(columns, 0)};
}

std::size_t Picker::RowAt(int row, int column, int rows, int columns) {
  const ListArea area = Layout(rows, columns);
  if (row < area.first || row >= area.first + area.rows || column < 0 || column >= area.columns) return std::size_t(-1);
  std::lock_guard guard(e_.m);
  // Rests on top_, which Render and Scroll set, so the answer fits the screen only as long as the
  // list has not moved since it was drawn.
  const std::size_t m = top_ + std::size_t(row - area.first);
  return m < e_.Rows().size() ? m : std::size_t(-1);
}

Picker::Outcome Picker::OnMouse(const Mouse& mouse, int rows, int columns, Clock::time_point now) {
  const ListArea area = Layout(rows, columns);
  if (mouse.kind != MouseKind::press) {
    if (mouse.column >= 0 && mouse.column < area.columns)
      Scroll(mouse.kind == MouseKind::wheel_up ? -kWheelRows : kWheelRows, area.rows);
    return Outcome::go_on;
  }
  // RowAt releases the lock before it returns, so the row is checked again below once the lock is
  // retaken.
  const std::size_t m = RowAt(mouse.row, mouse.column, rows, columns);
  if (m == std::size_t(-1)) {
    // The prompt, the count, the header, or below the last row.
    clicked_ = UINT32_MAX;
    return Outcome::go_on;
  }
  std::uint32_t index;
  {
    std::lock_guard guard(e_.m);
    const std::vector<std::uint32_t>& shown = e_.Rows();
    if (m >= shown.size()) return Outcome::go_on;  // the pass moved on meanwhile
    came_from_.clear();
    selected_ = m;
    index = shown[m];
  }
  // Compares records and not rows: if the list changed between two presses, the same line may show
  // another entry, and that press counts as a first one. A gap of exactly 400 ms still accepts.
  if (index == clicked_ && now - clicked_at_ <= std::chrono::milliseconds(kDoubleClickMs)) {
    clicked_ = UINT32_MAX;
    accepted_ = true;
    return Outcome::accept;
  }
  clicked_ = index;
  clicked_at_ = now;
  return Outcome::go_on;
}

bool Picker::List(const std::u16string& dir) {
  DirectoryEntries listed;
  std::vector<std::u16string> paths;
  std::string why;
  // Reads the folder before anything is changed: on failure the old entries, filter and marks
  // stay, and only notice_ tells the user.
  if (!ReadFolder(dir, listed, paths, why)) {
    notice_ = "cannot read " + platform::NameToBytes(dir) + ": " + why;
    return false;
  }
  notice_.clear();
  came_from_.clear();
  dir_ = std::move(listed);
  print_prefix_ = dir_.dir;
  if (!print_prefix_.empty() && !platform::IsPathSeparator(print_prefix_.back()))
    print_prefix_ += platform::PathSeparator();
  filter_.clear();
  cursor_ = 0;
  // One hold of the lock covers the new listing, its paths and the filter, so no other holder sees
  // half a folder. The paths are added in the order of dir_.names, because Shown, Printed and
  // EnterFolder look a record up there by its index.
  std::lock_guard guard(e_.m);
  e_.NewListing();
  for (const std::u16string& path : paths) e_.Add(path);
  e_.SetFilter(filter_);
  selected_ = top_ = 0;
  // The marks were of the folder left.
  marked_.clear();
  mark_order_.clear();
  return true;
}

void Picker::EnterFolder() {
  std::uint32_t index;
  {
    std::lock_guard guard(e_.m);
    const std::vector<std::uint32_t>& rows = e_.Rows();
    if (selected_ >= rows.size()) return;
    index = rows[selected_];
  }
  if (index >= dir_.names.size() || !dir_.folders[index]) return;
  const std::u16string& name = dir_.names[index];
  // ".." is resolved in the text, so from "a/b" it leads to "a" and the path doesn't grow with
  // each step up. Other names are joined to the prefix: "src/" and "lib" give "src/lib".
  List(name == u".." ? ParentFolder(dir_.dir) : print_prefix_ + name);
}

void Picker::LeaveFolder() {
  // The name of the folder left, as the parent lists it ("dir/sub/" is "sub").
  std::u16string_view left = dir_.dir;
  while (left.size() > 1 && platform::IsPathSeparator(left.back())) left.remove_suffix(1);
  std::size_t start = left.size();
  while (start > 0 && !platform::IsPathSeparator(left[start - 1])) --start;
  // A copy, because left looks into dir_.dir, which List replaces.
  const std::u16string name(left.substr(start));
  // came_from_ is set after List, which clears it. "." and ".." are left out, as they don't tell
  // the folder's name in its parent.
  if (List(ParentFolder(dir_.dir)) && name != u"." && name != u"..") came_from_ = name;
}

void Picker::UseHistory(History* h) {
  history_ = h;
  // One past the newest entry stands for the filter being typed, so the first step back shows the
  // newest.
  history_at_ = h != nullptr ? h->filters.size() : 0;
}

// Needs a history; the callers check for null. With filters a, b and "x" being typed, one step
// back saves "x" as the draft and shows b, and one step on brings "x" back. Steps past either end
// do nothing.
void Picker::HistoryStep(long by) {
  const std::vector<std::u16string>& filters = history_->filters;
  const long at = long(history_at_) + by;
  if (at < 0 || at > long(filters.size())) return;
  if (history_at_ == filters.size()) draft_ = filter_;
  history_at_ = std::size_t(at);
  filter_ = history_at_ == filters.size() ? draft_ : filters[history_at_];
  cursor_ = filter_.size();
  Edited();
}

Picker::Outcome Picker::OnKey(const Key& key, int page) {
  // While pasting, neither --expect keys nor bindings are looked at, so a pasted character cannot
  // accept or quit. Otherwise --expect goes before the bindings.
  if (!pasting_) {
    for (std::size_t k = 0; k < expect_.size(); ++k)
      if (SameKey(expect_[k], key)) {
        ended_by_ = platform::NameToBytes(expect_names_[k]);
        accepted_ = true;
        return Outcome::accept;
      }
    return Do(ActionOf(key), key.ch, page);
  }
  // Pasted text is filter text: line ends and tabs become blanks.
  switch (key.code) {
    case KeyCode::paste_end: pasting_ = false; break;
    case KeyCode::enter:
    case KeyCode::tab:
      Insert(U' ');
      Edited();
      break;
    case KeyCode::character:
      if (key.ch == U'\r' || key.ch == U'\n' || key.ch == U'\t')
        Insert(U' ');
      else if (key.ch >= 0x20 && key.ch != 0x7F)
        Insert(key.ch);
      else
        break;
      Edited();
      break;
    default: break;
  }
  return Outcome::go_on;
}

// Actions with two meanings fall back by calling Do with the plain action, so each edit is written
// once. Enter, redraw and suspend are only reported, for the caller to carry out.
Picker::Outcome Picker::Do(Action action, char32_t ch, int page) {
  switch (action) {
    case Action::none: break;
    case Action::insert:
      Insert(ch);
      Edited();
      break;
    case Action::accept: accepted_ = true; return Outcome::accept;
    case Action::quit: return Outcome::quit;
    case Action::delete_before:
      if (cursor_ > 0) Erase(platform::PreviousCodePoint(filter_, cursor_), cursor_);
      break;
    case Action::delete_at:
      if (cursor_ < filter_.size()) {
        std::size_t next = cursor_;
        platform::NextCodePoint(filter_, next);
        Erase(cursor_, next);
      }
      break;
    case Action::delete_to_start: Erase(0, cursor_); break;
    // Only blanks divide words here: behind "a src/foo.c" this removes "src/foo.c", while
    // delete_word_before removes just the "c".
    case Action::delete_blank_word_before: {
      std::size_t at = cursor_;
      while (at > 0 && filter_[at - 1] == u' ') --at;
      while (at > 0 && filter_[at - 1] != u' ') --at;
      Erase(at, cursor_);
      break;
    }
    case Action::delete_word_before: Erase(WordLeft(), cursor_); break;
    case Action::delete_word_after: {
      const std::size_t from = cursor_;
      Erase(from, WordRight());
      break;
    }
    case Action::left:
      if (cursor_ > 0) cursor_ = platform::PreviousCodePoint(filter_, cursor_);
      break;
    case Action::right:
      if (cursor_ < filter_.size()) platform::NextCodePoint(filter_, cursor_);
      break;
    case Action::word_left: cursor_ = WordLeft(); break;
    case Action::word_right: cursor_ = WordRight(); break;
    case Action::start: cursor_ = 0; break;
    case Action::end: cursor_ = filter_.size(); break;
    case Action::up: MoveSelection(-1); break;
    case Action::down: MoveSelection(1); break;
    case Action::page_up: MoveSelection(-page); break;
    case Action::page_down: MoveSelection(page); break;
    case Action::mark_down: Mark(1); break;
    case Action::mark_up: Mark(-1); break;
    case Action::paste_begin: pasting_ = true; break;
    case Action::paste_end: pasting_ = false; break;
    // The terminal's part.
    case Action::redraw: return Outcome::redraw;
    case Action::suspend: return Outcome::suspend;
    // A directory picker: Right enters at the end of the filter (where it
    // has nowhere to move), Left goes up only with no filter, so both still
    // edit while one types.
    case Action::folder_in_or_right:
      if (Browsing() && cursor_ == filter_.size()) return Outcome::enter;
      return Do(Action::right, ch, page);
    case Action::folder_in_or_redraw: return Browsing() ? Outcome::enter : Outcome::redraw;
    case Action::folder_up_or_left:
      if (Browsing() && filter_.empty())
        LeaveFolder();
      else
        return Do(Action::left, ch, page);
      break;
    case Action::history_back_or_up:
      if (history_ == nullptr) return Do(Action::up, ch, page);
      HistoryStep(-1);
      break;
    case Action::history_on_or_down:
      if (history_ == nullptr) return Do(Action::down, ch, page);
      HistoryStep(1);
      break;
    case Action::folder_up_or_delete:
      if (Browsing() && filter_.empty())
        LeaveFolder();
      else
        return Do(Action::delete_before, ch, page);
      break;
    case Action::mark: Mark(0); break;
    case Action::mark_all: MarkAll(); break;
    // kFar is half of what a long holds, so adding it to the selected row doesn't overflow before
    // MoveSelection clamps the sum.
    case Action::first: MoveSelection(-kFar); break;
    case Action::last: MoveSelection(kFar); break;
    case Action::clear_filter: Erase(0, filter_.size()); break;
    case Action::delete_to_end: Erase(cursor_, filter_.size()); break;
    case Action::history_back:
      if (history_ != nullptr) HistoryStep(-1);
      break;
    case Action::history_on:
      if (history_ != nullptr) HistoryStep(1);
      break;
    case Action::folder_in:
      if (Browsing()) return Outcome::enter;
      break;
    case Action::folder_up:
      if (Browsing()) LeaveFolder();
      break;
  }
  return Outcome::go_on;
}

std::u16string Picker::Shown(std::uint32_t index) const {
  // With entries from standard input dir_.names is empty, so each index takes this way and the
  // record itself is shown.
  if (index >= dir_.names.size()) return std::u16string(e_.records[index].view());
  // Folders carry a slash, as ls -p shows them.
  return dir_.folders[index] ? dir_.names[index] + u'/' : dir_.names[index];
}

std::string Picker::Printed(std::uint32_t index) const {
  if (index >= dir_.names.size()) return platform::NameToBytes(e_.records[index].view());
  return platform::NameToBytes(print_prefix_ + dir_.names[index]);
}

// Under the lock: once the parent is listed, the folder left is selected.
void Picker::SelectCameFrom() {
  // While a pass runs the matches are not final, so the name is kept for a later call. After that
  // it is dropped, found or not, so it cannot move the selection again.
  if (came_from_.empty() || e_.Running()) return;
  for (std::size_t m = 0; m < e_.matches.size(); ++m)
    if (e_.matches[m] < dir_.names.size() && dir_.names.view(e_.matches[m]) == came_from_) selected_ = m;
  came_from_.clear();
}

std::vector<std::string> Picker::Chosen() {
  std::lock_guard guard(e_.m);
  // Done here as well as in Render, so a choice made before the next frame still takes the folder
  // just left.
  SelectCameFrom();
  std::vector<std::string> chosen;
  if (o_.multi && !mark_order_.empty()) {
    for (const std::uint32_t i : mark_order_) chosen.push_back(Printed(i));
  } else if (const std::vector<std::uint32_t>& rows = e_.Rows(); selected_ < rows.size()) {
    chosen.push_back(Printed(rows[selected_]));
  }
  return chosen;
}

std::vector<std::string> Picker::Heading() const {
  std::vector<std::string> lines;
  if (o_.print_query) lines.push_back(platform::NameToBytes(filter_));
  // Pushed even when empty, so with --expect the output has this line whichever key ended the
  // choice.
  if (!expect_.empty()) lines.push_back(ended_by_);
  return lines;
}

// The --header lines, then a directory picker's folder.
std::vector<std::u16string> Picker::HeaderLines() const {
  std::vector<std::u16string> lines;
  // The <= lets a final line end yield one more, empty line: "a\n" gives "a" and "". Layout counts
  // these lines and Render draws them, so both have to come from here.
  for (std::size_t from = 0; !o_.header.empty() && from <= o_.header.size();) {
    const std::size_t at = std::min(o_.header.find(u'\n', from), o_.header.size());
    lines.push_back(o_.header.substr(from, at - from));
    from = at + 1;
  }
  if (Browsing()) {
    std::u16string shown = dir_.dir;
    if (shown.empty() || !platform::IsPathSeparator(shown.back())) shown += platform::PathSeparator();
    lines.push_back(u"  in " + shown);
  }
  return lines;
}

std::string Grouped(std::size_t n) {
  std::string digits = std::to_string(n);
  // Goes from the right, so an insertion doesn't shift the places still to come: 1234567 becomes
  // 1234,567 and then 1,234,567.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// Under the lock; shown: the rows on screen. The selected row's place among
// them, their count, and the count of entries.
std::string Picker::StatusLine(std::size_t shown) const {
  const std::size_t place = shown == 0 ? 0 : selected_ + 1;
  std::string status = "  " + Grouped(place) + "/" + Grouped(shown) + " of " + Grouped(e_.records.size());
  if (e_.reading) status += " +";
  if (e_.Running()) status += " ...";
  if (o_.multi && !mark_order_.empty()) status += "  (" + std::to_string(mark_order_.size()) + " marked)";
  // Shown only while the filter it was given up for is still the current one.
  if (!e_.given_up.empty() && e_.given_up_filter == e_.filter) status += "  " + platform::Utf16ToUtf8(e_.given_up);
  if (!e_.read_error.empty()) status += "  " + e_.read_error;
  if (!notice_.empty()) status += "  " + notice_;
  return status;
}

void Picker::RenderPrompt(Frame& frame, int columns) const {
  // A filter wider than the line is shown from where the cursor stays in
  // sight.
  const Fitted prompt = FitStart(o_.prompt, std::max(0, columns - 2));
  // One column is kept free for the cursor behind the text. With 20 columns and a prompt of 2,
  // room is 17; a filter of 30 narrow characters with the cursor at its end starts at 13, and the
  // cursor lands in column 19, the last.
  const int room = std::max(1, columns - prompt.width - 1);
  const std::u16string_view filter(filter_);
  std::size_t from = 0;
  while (from < cursor_ && FitStart(filter.substr(from, cursor_ - from), 1 << 30).width > room)
    platform::NextCodePoint(filter, from);
  const Fitted head = FitStart(filter.substr(from, cursor_ - from), room);
  const Fitted all = FitStart(filter.substr(from), room);
  frame.lines[0].text = prompt.text + all.text;
  if (!prompt.text.empty()) frame.lines[0].spans.push_back({0, prompt.text.size(), Paint::prompt});
  frame.cursor_column = prompt.width + head.width;
}

Frame Picker::Render(int rows, int columns) {
  Frame frame;
  if (rows <= 0 || columns <= 0) return frame;
  frame.lines.resize(std::size_t(rows));
  RenderPrompt(frame, columns);
  std::lock_guard guard(e_.m);
  const std::vector<std::u16string> header = HeaderLines();
  const ListArea area = Layout(rows, columns);
  const std::size_t first = std::size_t(area.first);
  for (std::size_t h = 2; h < first; ++h) frame.lines[h].text = FitStart(header[h - 2], columns).text;
  const std::size_t visible = std::size_t(area.rows);
  e_.rows_wanted = top_ + visible;
  // Comes before the clamping below, so the scroll position follows the folder selected here in
  // the same frame.
  SelectCameFrom();
  const std::vector<std::uint32_t>& shown = e_.Rows();
  if (selected_ >= shown.size()) selected_ = shown.empty() ? 0 : shown.size() - 1;
  if (selected_ < top_) top_ = selected_;
  // Scrolls just far enough: with 20 visible rows, top 10 and selection 45, the top becomes 26 and
  // the selection sits on the last line.
  if (visible != 0 && selected_ >= top_ + visible) top_ = selected_ - visible + 1;
  if (rows > 1) frame.lines[1].text = FitStart(platform::Utf8ToUtf16(StatusLine(shown.size())), columns).text;
  const ScrollBar bar = Bar(shown.size(), visible, top_);
  // The bar takes the last column; the names are cut to what is left.
  const int room = columns - 2 - (bar.length != 0 ? 1 : 0);
  for (std::size_t r = 0; r < visible && top_ + r < shown.size(); ++r) {
    const std::size_t m = top_ + r;
    const std::uint32_t index = shown[m];
    ScreenLine& line = frame.lines[r + first];
    line.reverse = m == selected_;
    line.text = line.reverse ? u">" : u" ";
    if (index < marked_.size() && marked_[index]) {
      line.text += u'*';
      line.spans.push_back({1, 2, Paint::mark});
    } else {
      line.text += u' ';
    }
    const Fitted name = FitEnd(Shown(index), room);
    line.text += name.text;
    const bool thumb = bar.length != 0 && r >= bar.from && r < bar.from + bar.length;
    // Padding carries the reversed selection across the line and puts the thumb in the last
    // column: at 80 columns with a bar, 2 for the marks, 77 for the name and 1 for the bar.
    if (line.reverse || thumb) line.text.append(std::size_t(std::max(0, room - name.width)), u' ');
    if (line.reverse && bar.length != 0 && !thumb) line.text += u' ';
    if (thumb) line.text += u'\u2502';
  }
  return frame;
}

}  // namespace siftkit::host
