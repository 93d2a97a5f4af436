/*
 * Keeps the accepted filters between runs in one file, oldest first. Load fills the list from the
 * file; Add reads the file again through a second History, appends the new filter, trims the list
 * and writes it back whole. Both cut the list to kMost from the front, so the newest stay.
 */
#include "interactive_history.h"

#include <algorithm>

#include "host.h"
#include "platform/platform.h"
#include "platform/user_config.h"

namespace siftkit::host {

namespace platform = siftkit::platform;

namespace {
// Far beyond 1000 filters of a line each.
constexpr std::size_t kMostBytes = 1 << 22;
}  // namespace

std::u16string DefaultHistoryPath(std::string& why) {
  const std::u16string dir = platform::UserStateDirectory(u"siftkit", why);
  return dir.empty() ? dir : dir + u"history";
}

bool History::Load(std::string& why) {
  filters.clear();
  std::string bytes;
  // Without a reason in why, a failed read counts as an empty history and gives true, so callers
  // pass why in empty.
  if (!platform::ReadOwnFile(path, bytes, kMostBytes, why)) return why.empty();
  std::size_t at = 0;
  ReadRecords(
      [&](char* buffer, std::size_t n) -> long {
        const std::size_t got = std::min(n, bytes.size() - at);
        bytes.copy(buffer, got, at);
        at += got;
        // At the end of bytes this gives 0, which ends the input.
        return long(got);
      },
      false,
      [&](std::string_view line) {
        if (!line.empty()) filters.push_back(platform::BytesToName(line));
      });
  if (filters.size() > kMost) filters.erase(filters.begin(), filters.end() - std::ptrdiff_t(kMost));
  return true;
}

bool History::Add(const std::u16string& filter, std::string& why) {
  // A line each: a filter with a line end (from --query) is not kept.
  if (path.empty() || filter.empty() || filter.find_first_of(u"\r\n") != std::u16string::npos) return true;
  // What another run added since this one began is kept.
  std::string ignored;
  History now{path, {}};
  // If the file cannot be read now, the filters already in memory are the base instead.
  if (now.Load(ignored)) filters = std::move(now.filters);
  if (!filters.empty() && filters.back() == filter) return true;
  filters.push_back(filter);
  // With 1001 filters this drops just the first, the oldest.
  if (filters.size() > kMost) filters.erase(filters.begin(), filters.end() - std::ptrdiff_t(kMost));
  std::string bytes;
  for (const std::u16string& f : filters) {
    bytes += platform::NameToBytes(f);
    bytes.push_back('\n');
  }
  return platform::ReplaceOwnFile(path, bytes, why);
}

}  // namespace siftkit::host
