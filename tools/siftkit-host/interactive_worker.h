// The entries and the passes over them. The worker threads are the only
// callers of the library: one pass per generation over the entries there
// are, and on over those that arrive later, cut into chunks that each thread
// takes in order from a shared counter and answers on its own. Chunks may end
// out of order; their matches join the pass's in the entries' order. A key
// arriving mid-pass starts a new generation, and every thread drops the
// chunk it was in at its next call. With one thread the calls come in the
// entries' order, one at a time. The reader thread appends lines of standard
// input while the user types.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"

namespace siftkit::host {

// An entry's text for the library, zero-terminated UTF-16 (names as bytes:
// NameToBytes gives back exactly the bytes read), in blocks that never move
// once written, so the worker hands them to the library outside the lock.
struct Record {
  const char16_t* text;
  std::uint32_t size;
  std::u16string_view view() const { return {text, size}; }
};

using SharedRows = std::shared_ptr<const std::vector<std::uint32_t>>;

// The matches of the last filter texts whose passes ended, newest first,
// bounded in texts and in rows held.
struct RecentResults {
  static constexpr std::size_t kTexts = 16;
  static constexpr std::size_t kRows = std::size_t(1) << 23;  // 32 MiB of indices
  std::vector<std::pair<std::u16string, SharedRows>> kept;
  std::size_t rows = 0;

  void Keep(const std::u16string& filter, SharedRows matches);
  SharedRows Find(const std::u16string& filter) const;
};

struct Entries {
  std::mutex m;
  std::condition_variable work;  // the worker waits here
  std::condition_variable idle;  // worker_done is announced here
  std::function<void()> wake;    // tells the drawing thread that something changed
  // The entries; only the table is guarded, not the blocks' text.
  std::vector<std::unique_ptr<char16_t[]>> blocks;
  std::size_t block_used = 0;
  std::vector<Record> records;
  bool reading = false;  // standard input still open
  std::string read_error;
  // The pass.
  std::atomic<std::uint64_t> generation{0};
  std::u16string filter;
  std::vector<std::uint32_t> matches;  // indices into records, in order
  std::size_t scanned = 0;             // records looked at in this generation, all before it
  std::size_t taken = 0;               // records handed to a thread in this generation
  // Chunks of this generation that ended before one in front of them: their
  // matches by the first record, joined once scanned reaches them.
  std::map<std::size_t, std::pair<std::size_t, std::vector<std::uint32_t>>> ahead;
  // The pass has just reached the rows on screen, or ended: drawn at once,
  // not at the next tick. The drawing thread clears it.
  bool screen_ready = false;
  // The rows the screen keeps while this pass has fewer than it shows: the
  // previous filter's, so that a key never empties the list, or, when
  // remembered, this filter's own from a recent pass, shown until this one
  // ends and confirms or mends them. Null once the pass has rows_wanted rows
  // (not remembered) or has ended.
  SharedRows earlier;
  bool remembered = false;
  std::size_t rows_wanted = 0;  // the rows of the list on screen
  RecentResults recent;
  bool quit = false;
  bool worker_done = false;  // every worker thread has left
  std::size_t workers = 0;   // worker threads still in Work
  std::size_t calling = 0;   // worker threads inside a chunk
  std::uint64_t calling_generation = 0;  // the generation of those chunks: one at a time
  // The library's log line of the last filter it gave up, and that filter's
  // text: the status line tells of it while the filter is the one typed.
  std::u16string given_up, given_up_filter;
  std::uint32_t given_up_seen = 0;  // the library's count of give-ups, as last read

  static constexpr std::size_t kBlock = 1 << 20;

  // Under the lock.
  void Add(std::u16string_view text);
  bool Running() const { return scanned < records.size(); }
  // A chunk's matches, from..to, of this generation.
  void Done(std::size_t from, std::size_t to, std::vector<std::uint32_t>& found);
  // The rows to show: this pass's once it has enough of them, else earlier.
  const std::vector<std::uint32_t>& Rows();
  // Other entries replace these (a folder entered): no row of the old ones
  // is kept or shown. The blocks stay, as the worker may be reading an old
  // entry outside the lock; the next SetFilter tells it to drop that pass.
  void NewListing();
  // A new filter: the pass starts again.
  void SetFilter(std::u16string text);
};

// The threads a pass is split over: n when given, else SIFTKIT_THREADS when it
// holds a count, else the number of cores; at least 1. False with why when n
// or the variable is not a count from 1 to kMostThreads.
constexpr unsigned kMostThreads = 256;
bool PassThreads(std::u16string_view n, unsigned& threads, std::string& why);

// The worker's body: runs threads - 1 more worker threads beside the caller's
// and returns once quit is set and all of them have left.
void Work(const Plugin& plugin, Entries& e, unsigned threads = 1);

// The reader's body: standard input into the records, records cut at line
// ends or, with nul, at NULs.
void Read(Entries& e, bool nul);

// Sets quit and waits at most wait_ms for the worker to leave; false when it
// is still inside a call (a plug-in that does not return).
bool StopWorker(Entries& e, int wait_ms);

}  // namespace siftkit::host
