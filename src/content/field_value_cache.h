// The value texts of recent entries of the current directory, so a second
// pass over a listing asks no plug-in again. First in, first out.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace siftkit {

struct ContentField;

struct CachedValue {
  std::u16string text;
  // text holds what the plug-in gave for this path (maybe nothing at all).
  bool valid = false;
};

struct FieldValueCache {
  // wdx_cache: every value is taken; 0 or less still keeps the one path.
  std::int32_t capacity = 1000;
  std::deque<std::u16string> order;
  std::map<std::u16string, std::vector<CachedValue>, std::less<>> entries;
};

// Keeps the values fetched for previous (the entry before the current one),
// dropping the oldest path first when the cache is over capacity.
void StoreFieldValues(FieldValueCache& cache, std::u16string_view previous, const std::vector<ContentField>& fields);
// Null when there is no valid text for the field of that path.
const std::u16string* LookupFieldValue(const FieldValueCache& cache, std::u16string_view path, std::size_t field);
void ClearFieldValues(FieldValueCache& cache);

}  // namespace siftkit
