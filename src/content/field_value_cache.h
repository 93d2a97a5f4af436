// The value texts of recent entries of the current directory, so a second
// pass over a listing asks no plug-in again. First in, first out.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace siftkit {

struct ContentField;

struct CachedValue {
  std::u16string text;
  // text holds what the plug-in gave for this path (maybe nothing at all).
  bool valid = false;
};

// Which file a path's values were fetched for: a file replaced under the same
// name (moved over it, rewritten) has another size or modification time.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modification_time = 0;
  bool operator==(const FileStamp&) const = default;
};

struct CachedEntry {
  FileStamp stamp;
  std::vector<CachedValue> slots;  // one per field
};

struct FieldValueCache {
  // wdx_cache: every value is taken; 0 or less still keeps the one path.
  std::int32_t capacity = 1000;
  std::deque<std::u16string> order;
  // Hashed: the paths share their directory, which ordered comparisons
  // would read again at every step of a lookup.
  std::unordered_map<std::u16string, CachedEntry> entries;
  // The key of a lookup, reused so that a lookup allocates nothing.
  std::u16string probe;
};

// Keeps the values fetched for previous (the entry before the current one, a
// file with that stamp), dropping the oldest path first when the cache is over
// capacity. Values kept for the path under another stamp are dropped.
void StoreFieldValues(FieldValueCache& cache, std::u16string_view previous, FileStamp stamp,
                      const std::vector<ContentField>& fields);
// Null when there is no valid text for the field of that path, or when it was
// fetched for a file with another stamp.
const std::u16string* LookupFieldValue(FieldValueCache& cache, std::u16string_view path, FileStamp stamp,
                                       std::size_t field);
void ClearFieldValues(FieldValueCache& cache);

}  // namespace siftkit
