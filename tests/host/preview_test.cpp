// The picker's preview: where it stands and how much of the screen it takes,
// what a command's output or a file becomes on screen, the entry handed to
// the shell exactly as it is, and the frame with the preview beside or
// below the list.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <fstream>
#include <thread>

#include "interactive_look.h"
#include "interactive_preview.h"
#include "interactive_screen.h"
#include "interactive_worker.h"
#include "platform/platform.h"
#include "support/scratch_dir.h"
#include "support/target_system.h"

namespace {

using namespace siftkit::host;
using Side = PreviewPlace::Side;
namespace platform = siftkit::platform;

// As a namespace-scope initialiser this runs before main, so the process locale is set before a
// test body starts. If setlocale returns null, the locale stays as it was.
const bool kLocale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;

TEST(PreviewPlace, ReadFromTheOption) {
  struct Case {
    std::u16string text;
    bool ok;
    PreviewPlace place;
  };
  // The third field of a place tells a share from a cell count: "down:40%" gives 40 with true,
  // "left:30" gives 30 with false. A bare side means 50%. A size of 0, a share of 100%, an empty
  // size or trailing characters reject the whole text.
  const Case cases[] = {
      {u"right", true, {Side::right, 50, true}},
      {u"right:50%", true, {Side::right, 50, true}},
      {u"down:40%", true, {Side::down, 40, true}},
      {u"left:30", true, {Side::left, 30, false}},
      {u"up:5", true, {Side::up, 5, false}},
      {u"down:100%", false, {}},
      {u"down:0", false, {}},
      {u"down:", false, {}},
      {u"down:4x", false, {}},
      {u"middle:10", false, {}},
      {u"", false, {}},
      {u"right:-3", false, {}},
  };
  for (const Case& c : cases) {
    // Preset to a value that no accepted row expects, so a parser that returns true without
    // filling the result fails the comparison below.
    PreviewPlace got{Side::up, 7, false};
    EXPECT_EQ(ParsePreviewPlace(c.text, got), c.ok) << platform::NameToBytes(c.text);
    if (c.ok) {
      EXPECT_EQ(got, c.place) << platform::NameToBytes(c.text);
    }
  }
}

TEST(PreviewPlace, TheListKeepsRoom) {
  struct Case {
    PreviewPlace place;
    // Columns of the screen for left and right, rows for up and down.
    int total, cells;
  };
  // Shares round down: 40% of 24 is 9.6, so 9. The list's reserve then caps the result: 75 of 80
  // columns becomes 70. For 50% of 11 columns, 5 are asked for but only 1 is left beside the
  // list's ten, which gives 0.
  const Case cases[] = {
      {{Side::right, 50, true}, 80, 40},  {{Side::down, 40, true}, 24, 9},
      {{Side::right, 75, false}, 80, 70},  // ten columns stay for the list
      {{Side::down, 30, false}, 12, 9},    // three rows stay
      {{Side::right, 50, true}, 11, 0},    // one cell is no preview
      {{Side::up, 50, true}, 3, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PreviewCells(c.place, c.total), c.cells) << c.total;
}

TEST(PreviewText, NothingReachesTheTerminalRaw) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::u16string> lines;
  };
  // A final newline ends its line and opens no empty one. A title string may end in BEL or in ESC
  // and a backslash. With tabs, "b" lands in column 8 and "c" in column 24, since two tabs follow
  // "b". The literal with \x7f is split because the next "c" would otherwise be read as another
  // hex digit.
  const Case cases[] = {
      {"lines", "one\ntwo\n", {u"one", u"two"}},
      {"no end", "one", {u"one"}},
      {"colours dropped", "\x1b[1;31mred\x1b[0m plain", {u"red plain"}},
      {"clear screen, cursor moves", "\x1b[2J\x1b[H\x1b[10;5Hat", {u"at"}},
      {"title string", "\x1b]0;title\x07text \x1b]2;t\x1b\\after", {u"text after"}},
      {"other controls",
       "a\rb\x07\x08\x7f"
       "c",
       {u"abc"}},
      {"tabs to eight", "a\tb\t\tc", {u"a       b               c"}},
      {"lone escape at the end", "x\x1b", {u"x"}},
      {"utf-8 kept", "caf\xc3\xa9", {u"caf\u00e9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(PreviewText(c.bytes), c.lines) << c.name;
  // The bound on lines.
  std::string many;
  // Ten lines more than the bound, so an exact size below proves that the surplus is dropped.
  for (std::size_t k = 0; k < kPreviewLines + 10; ++k) many += "x\n";
  EXPECT_EQ(PreviewText(many).size(), kPreviewLines);
}

TEST(DefaultPreview, WhatAnEntryIs) {
  siftkit::testing::ScratchDir dir("preview-default");
  // The temporary stream is closed at the end of the statement, so the bytes are on disk before
  // the preview reads them. Binary mode keeps newlines and sizes as written.
  const auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
  };
  write("text.txt", "first\nsecond\n");
  // The length is given because the literal holds a NUL: without it the string would stop after
  // "PNG" and the expected 6 bytes would be 3.
  write("image.bin", std::string("PNG\0\x01\x02", 6));
  write("empty", "");
  std::filesystem::create_directory(dir.path() / "folder");
  std::filesystem::create_directory(dir.path() / "folder" / "inner");
  std::ofstream(dir.path() / "folder" / "a.txt") << "a";
  std::filesystem::create_directory(dir.path() / "hollow");
  struct Case {
    const char16_t* name;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {u"text.txt", {u"first", u"second"}}, {u"image.bin", {u"binary file, 6 bytes"}},
      {u"empty", {u"(empty file)"}},        {u"folder", {u"a.txt", u"inner/"}},
      {u"hollow", {u"(empty folder)"}},     {u"missing", {u"(cannot be read)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultPreview(dir.File(c.name)), c.lines) << platform::NameToBytes(c.name);
}

// The entry reaches the command as one argument, byte for byte, whatever
// it holds.
TEST(PreviewCommand, TheEntryIsOneArgumentAsItIs) {
  if (siftkit::testing::kIsWindows) GTEST_SKIP() << "preview commands are run on POSIX systems only";
  siftkit::testing::ScratchDir dir("preview-quoting");
  // Several entries below hold a command that creates this file, so its existence means that the
  // shell ran part of an entry.
  const std::string marker = platform::NameToBytes(dir.File(u"ran"));
  struct Case {
    std::string entry, seen;
  };
  // Only "-n" arrives changed: the "./" in front keeps a command from taking the entry for an
  // option.
  const Case cases[] = {
      {"plain.txt", "plain.txt"},
      {"it's", "it's"},
      {"''", "''"},
      {"$(touch " + marker + ")", "$(touch " + marker + ")"},
      {"`touch " + marker + "`", "`touch " + marker + "`"},
      {"a; touch " + marker, "a; touch " + marker},
      {"x' ; touch " + marker + " ; '", "x' ; touch " + marker + " ; '"},
      {"two\nlines", "two\nlines"},
      {"a  b\t*", "a  b\t*"},
      {"-n", "./-n"},
      {"\\$HOME", "\\$HOME"},
  };
  for (const Case& c : cases) {
    std::string out, why;
    // The script makes the replaced {} its own argument list, then prints the count and the first
    // argument. "a  b\t*" left unquoted would split and expand the star, so the count would not be
    // 1. The first callback returns true to keep reading, the second false to never cancel.
    const bool ran = RunPreviewCommand(
        PreviewCommand("set -- {}; printf '%s:%s' \"$#\" \"$1\"", c.entry),
        [&](std::string_view chunk) {
          out += chunk;
          return true;
        },
        [] { return false; }, why);
    ASSERT_TRUE(ran) << why;
    EXPECT_EQ(out, "1:" + c.seen) << c.entry;
  }
  // One check after the loop is enough, as a marker created by any case would still be there.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ran"));
}

TEST(PreviewCommand, ErrorsAreShownAndBoundsEndTheCommand) {
  if (siftkit::testing::kIsWindows) GTEST_SKIP() << "preview commands are run on POSIX systems only";
  std::string out, why;
  // Both streams arrive through the same callback, in the order in which they were written.
  ASSERT_TRUE(RunPreviewCommand(
      "echo out; echo err >&2", [&](std::string_view c) { return out += c, true; }, [] { return false; }, why));
  EXPECT_EQ(out, "out\nerr\n");
  // An endless writer ends once enough is read.
  std::size_t read = 0;
  // "yes" never stops by itself, so the call returns only because the callback answers false once
  // the bound is reached. Ending a command this way still counts as success.
  ASSERT_TRUE(RunPreviewCommand(
      "yes", [&](std::string_view c) { return (read += c.size()) < kPreviewBytes; }, [] { return false; }, why));
  EXPECT_GE(read, kPreviewBytes);
}

// A slow command is ended when the preview moves on: what it would do later
// is not done, by it or by what it started.
TEST(PreviewCommand, CancelledBeforeItActs) {
  if (siftkit::testing::kIsWindows) GTEST_SKIP() << "preview commands are run on POSIX systems only";
  siftkit::testing::ScratchDir dir("preview-cancel");
  const std::string marker = platform::NameToBytes(dir.File(u"late"));
  const auto start = std::chrono::steady_clock::now();
  std::string why;
  // Two touches are due after one second, one from a background subshell and one from the shell
  // itself; cancelling starts at 200 ms. Ending only the shell would let the subshell create the
  // file.
  ASSERT_TRUE(RunPreviewCommand(
      "(sleep 1; touch '" + marker + "') & sleep 1; touch '" + marker + "'", [](std::string_view) { return true; },
      [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200); }, why));
  // Waits past the moment when either touch was due; checking at once would pass even if a process
  // had survived.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "late"));
}

// Accepts every entry whatever the filter, so both entries stay in the list and the first can be
// previewed.
std::int32_t SIFTKIT_CALL All(const siftkit_char*, const siftkit_char*) { return 1; }

// The frame with the preview: beside the list each line is the list's part
// (cut to it), the border and the preview; above or below, a border line
// between.
TEST(PreviewFrame, BesideOrBelowTheList) {
  if (siftkit::testing::kIsWindows) GTEST_SKIP() << "preview commands are run on POSIX systems only";
  struct Case {
    const char16_t* window;
    int border_column;  // -1: a border line instead, at border_line
    int border_line;
    int cursor_line, cursor_column;
    int list_line, list_column;  // where the prompt starts
  };
  // The screen is 8 rows by 40 columns, and the preview's size includes its border. "left:15"
  // gives 14 columns of preview, the border in column 14 and the list from column 15; the cursor
  // stands after the two-character prompt, in column 17. "up:50%" takes 4 rows: three of preview,
  // the border in row 3, the list from row 4.
  const Case cases[] = {
      {u"right:50%", 20, 0, 0, 2, 0, 0},
      {u"left:15", 14, 0, 0, 17, 0, 15},
      {u"down:4", -1, 4, 0, 2, 0, 0},
      {u"up:50%", -1, 3, 4, 2, 4, 0},
  };
  for (const Case& c : cases) {
    Options o;
    o.preview = u"echo 'preview of' {}";
    o.preview_window = c.window;
    Entries e;
    // Nothing needs waking here, as the loop below polls.
    e.wake = [] {};
    // At 38 characters it is wider than the list in both side-by-side cases, so it has to be cut
    // there.
    e.Add(u"a-very-long-entry-name-that-is-cut.txt");
    e.Add(u"second");
    Plugin plugin{All, nullptr};
    std::thread worker([&] { Work(plugin, e); });
    Frame frame;
    {
      // The picker ends with this block, before the worker is stopped; the frame is declared
      // outside so that it can be checked afterwards.
      Picker p(o, e, {});
      bool shown = false;
      // The command's output arrives some time after the first drawing, so the frame is drawn
      // again every 10 ms, for about five seconds at most.
      for (int k = 0; k < 500 && !shown; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        {
          // The lock covers only the look at the worker's state and is released before Render is
          // called.
          std::lock_guard guard(e.m);
          if (e.Running()) continue;
        }
        frame = p.Render(8, 40);
        for (const ScreenLine& line : frame.lines)
          shown = shown || line.text.find(u"preview of a") != std::u16string::npos;
      }
      EXPECT_TRUE(shown) << platform::NameToBytes(c.window);
    }
    StopWorker(e, 100);
    // The worker uses plugin and e by reference, so it must be finished before they go out of
    // scope. Joining also has to come before the return below, since destroying a joinable thread
    // terminates the program.
    worker.join();
    if (::testing::Test::HasFailure()) return;
    const std::string name = platform::NameToBytes(c.window);
    ASSERT_EQ(frame.lines.size(), 8u) << name;
    EXPECT_EQ(frame.cursor_line, c.cursor_line) << name;
    EXPECT_EQ(frame.cursor_column, c.cursor_column) << name;
    EXPECT_EQ(frame.lines[std::size_t(c.list_line)].text.substr(std::size_t(c.list_column), 2), u"> ") << name;
    if (c.border_column >= 0) {
      for (const ScreenLine& line : frame.lines) {
        // The index of the border in the string, which can differ from its screen column. The
        // width check shows that the part before it fills its columns exactly, so the border stays
        // straight from row to row.
        const std::size_t at = FitStart(line.text, c.border_column).text.size();
        EXPECT_EQ(FitStart(line.text, c.border_column).width, c.border_column) << name;
        ASSERT_LT(at, line.text.size()) << name;
        EXPECT_EQ(line.text[at], u'\u2502') << name;
        // The preview is plain on the selected row too.
        const Span* span = SpanAt(line, at);
        ASSERT_NE(span, nullptr) << name;
        EXPECT_EQ(span->paint, Paint::preview) << name;
      }
    } else {
      EXPECT_EQ(frame.lines[std::size_t(c.border_line)].text, std::u16string(40, u'\u2500')) << name;
    }
  }
}

}  // namespace
