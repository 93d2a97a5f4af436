#include "interactive_worker.h"

#include <algorithm>
#include <chrono>
#include <cstring>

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
  scanned = 0;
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
  scanned = 0;
  work.notify_one();
}

void Work(const Plugin& plugin, Entries& e) {
  constexpr std::size_t kBatch = 512;
  std::vector<Record> batch;
  std::vector<std::uint32_t> found;
  std::u16string filter;
  std::uint32_t seen = 0;  // the library's count of give-ups, as last read
  std::unique_lock lock(e.m);
  for (;;) {
    e.work.wait(lock, [&] { return e.quit || e.Running(); });
    if (e.quit) break;
    const std::uint64_t g = e.generation.load();
    filter = e.filter;
    const std::size_t from = e.scanned;
    const std::size_t to = std::min(e.records.size(), from + kBatch);
    batch.assign(e.records.begin() + std::ptrdiff_t(from), e.records.begin() + std::ptrdiff_t(to));
    lock.unlock();
    found.clear();
    bool cancelled = false;
    for (std::size_t k = 0; k < batch.size(); ++k) {
      if (e.generation.load(std::memory_order_relaxed) != g) {
        cancelled = true;
        break;
      }
      if (plugin.Matches(filter, batch[k].text)) found.push_back(std::uint32_t(from + k));
      if (const char16_t* message = plugin.NewGiveUp(seen)) {
        std::lock_guard guard(e.m);
        e.given_up = message;
        e.given_up_filter = filter;
        e.wake();
      }
    }
    lock.lock();
    if (cancelled || e.generation.load() != g) continue;
    e.matches.insert(e.matches.end(), found.begin(), found.end());
    e.scanned = to;
    e.wake();
  }
  e.worker_done = true;
  e.idle.notify_all();
}

void Read(Entries& e, bool nul) {
  // Decoded here, outside the lock, into pending.
  std::vector<std::u16string> pending;
  std::size_t used = 0;
  auto publish = [&] {
    std::lock_guard guard(e.m);
    for (std::size_t i = 0; i < used; ++i) e.Add(pending[i]);
    used = 0;
    e.work.notify_one();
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
  e.work.notify_one();
  return e.idle.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return e.worker_done; });
}

}  // namespace siftkit::host
