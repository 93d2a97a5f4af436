#include "interactive_worker.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "interactive_terminal.h"
#include "platform/platform.h"

namespace siftkit::host {

void Entries::Add(std::u16string_view text) {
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

void RecentResults::Keep(const std::u16string& filter, SharedRows matches) {
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->first != filter) continue;
    rows -= it->second->size();
    kept.erase(it);
    break;
  }
  if (matches->size() > kRows) return;
  rows += matches->size();
  kept.emplace(kept.begin(), filter, std::move(matches));
  while (kept.size() > kTexts || rows > kRows) {
    rows -= kept.back().second->size();
    kept.pop_back();
  }
}

SharedRows RecentResults::Find(const std::u16string& filter) const {
  for (const auto& [text, matches] : kept)
    if (text == filter) return matches;
  return nullptr;
}

const std::vector<std::uint32_t>& Entries::Rows() {
  if (earlier != nullptr && (!Running() || (!remembered && matches.size() >= rows_wanted))) earlier.reset();
  return earlier != nullptr ? *earlier : matches;
}

void Entries::NewListing() {
  records.clear();
  matches.clear();
  scanned = taken = 0;
  ahead.clear();
  earlier.reset();
  remembered = false;
  recent = RecentResults{};
}

void Entries::SetFilter(std::u16string text) {
  // The rows on screen stay there until the new pass has its own; a pass
  // that ended is remembered for its filter text.
  Rows();
  if (earlier == nullptr) {
    earlier = std::make_shared<const std::vector<std::uint32_t>>(std::move(matches));
    if (!Running() && !records.empty()) recent.Keep(filter, earlier);
  }
  remembered = false;
  if (SharedRows mine = recent.Find(text)) {
    earlier = std::move(mine);
    remembered = true;
  }
  filter = std::move(text);
  generation.fetch_add(1);
  matches.clear();
  scanned = taken = 0;
  ahead.clear();
  screen_ready = false;
  work.notify_all();
}

void Entries::Done(std::size_t from, std::size_t to, std::vector<std::uint32_t>& found) {
  if (from != scanned) {
    ahead.emplace(from, std::make_pair(to, std::move(found)));
    return;
  }
  const std::size_t before = matches.size();
  matches.insert(matches.end(), found.begin(), found.end());
  scanned = to;
  for (auto next = ahead.begin(); next != ahead.end() && next->first == scanned; next = ahead.erase(next)) {
    matches.insert(matches.end(), next->second.second.begin(), next->second.second.end());
    scanned = next->second.first;
  }
  if ((before < rows_wanted && matches.size() >= rows_wanted) || !Running()) screen_ready = true;
}

namespace {

// A chunk: small at the start of the list, so that the first screenful is
// known after a few hundred calls, then larger, so that the lock and the
// drawing thread are seldom disturbed.
std::size_t ChunkAt(std::size_t from) { return std::clamp<std::size_t>(from / 4, 256, 4096); }

// One worker thread: takes the next chunk, answers it outside the lock and
// hands its matches in.
void WorkOn(const Plugin& plugin, Entries& e) {
  std::vector<Record> chunk;
  std::vector<std::uint32_t> found;
  std::u16string filter;
  std::uint64_t filter_generation = ~std::uint64_t(0);
  std::unique_lock lock(e.m);
  for (;;) {
    // A new generation's chunks wait for the old one's calls to return (one
    // call each at most), so that the calls between two moments with no
    // thread in one are all of one filter: the one a give-up told of then.
    e.work.wait(lock, [&] {
      return e.quit || (e.taken < e.records.size() && (e.calling == 0 || e.calling_generation == e.generation.load()));
    });
    if (e.quit) break;
    const std::uint64_t g = e.generation.load();
    if (g != filter_generation) {
      filter = e.filter;
      filter_generation = g;
    }
    const std::size_t from = e.taken;
    const std::size_t to = std::min(e.records.size(), from + ChunkAt(from));
    e.taken = to;
    // Copied: the table may grow and move while the calls run.
    chunk.assign(e.records.begin() + std::ptrdiff_t(from), e.records.begin() + std::ptrdiff_t(to));
    if (e.calling++ == 0) e.calling_generation = g;
    lock.unlock();
    found.clear();
    bool cancelled = false;
    for (std::size_t k = 0; k < chunk.size(); ++k) {
      if (e.generation.load(std::memory_order_relaxed) != g) {
        cancelled = true;
        break;
      }
      if (plugin.Matches(filter, chunk[k].text)) found.push_back(std::uint32_t(from + k));
    }
    lock.lock();
    // The library writes its notices inside the calls: read them only when
    // no thread is in one.
    if (--e.calling == 0) {
      if (const char16_t* message = plugin.NewGiveUp(e.given_up_seen)) {
        e.given_up = message;
        e.given_up_filter = filter;
        e.wake();
      }
      e.work.notify_all();
    }
    if (cancelled || e.generation.load() != g) continue;
    e.Done(from, to, found);
    e.wake();
  }
  if (--e.workers == 0) {
    e.worker_done = true;
    e.idle.notify_all();
  }
}

}  // namespace

bool PassThreads(std::u16string_view n, unsigned& threads, std::string& why) {
  std::u16string from_environment;
  const bool given = !n.empty();
  if (!given && platform::GetEnvironment(u"SIFTKIT_THREADS", from_environment) && !from_environment.empty())
    n = from_environment;
  if (n.empty()) {
    threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
    return true;
  }
  unsigned value = 0;
  for (const char16_t c : n) {
    if (c < u'0' || c > u'9' || value > kMostThreads) {
      value = 0;
      break;
    }
    value = value * 10 + unsigned(c - u'0');
  }
  if (value < 1 || value > kMostThreads) {
    why = std::string(given ? "--threads" : "SIFTKIT_THREADS") + " needs a count from 1 to " +
          std::to_string(kMostThreads) + ", not '" + platform::NameToBytes(std::u16string(n)) + "'";
    return false;
  }
  threads = value;
  return true;
}

void Work(const Plugin& plugin, Entries& e, unsigned threads) {
  threads = std::clamp(threads, 1u, kMostThreads);
  {
    std::lock_guard guard(e.m);
    e.workers = threads;
  }
  std::vector<std::thread> more;
  for (unsigned k = 1; k < threads; ++k) more.push_back(QuietThread([&] { WorkOn(plugin, e); }));
  WorkOn(plugin, e);
  for (std::thread& t : more) t.join();
}

void Read(Entries& e, bool nul) {
  // Decoded here, outside the lock, into pending.
  std::vector<std::u16string> pending;
  std::size_t used = 0;
  auto publish = [&] {
    std::lock_guard guard(e.m);
    for (std::size_t i = 0; i < used; ++i) e.Add(pending[i]);
    used = 0;
    e.work.notify_all();
  };
  std::string why;
  const bool ok = ReadRecords(
      [&](char* buffer, std::size_t n) -> long {
        if (used != 0) publish();
        e.wake();
        return ReadStandardInput(buffer, n, why);
      },
      nul,
      [&](std::string_view record) {
        if (used == pending.size()) pending.emplace_back();
        platform::BytesToName(record, pending[used++]);
        if (used >= 4096) publish();
      });
  publish();
  std::lock_guard guard(e.m);
  e.reading = false;
  if (!ok) e.read_error = "cannot read standard input: " + why;
  e.wake();
}

bool StopWorker(Entries& e, int wait_ms) {
  std::unique_lock lock(e.m);
  e.quit = true;
  e.generation.fetch_add(1);
  e.work.notify_all();
  return e.idle.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return e.worker_done; });
}

}  // namespace siftkit::host
