#include "content/field_value_cache.h"

#include "content/content_host.h"

namespace siftkit {

void StoreFieldValues(FieldValueCache& cache, std::u16string_view previous, const std::vector<ContentField>& fields) {
  if (previous.empty()) return;
  // Eviction comes first and takes at most one path, even when nothing is
  // added afterwards; so the cache holds at most capacity + 1 paths.
  // A capacity below zero finds the list empty at the first store.
  if (!cache.order.empty() && std::int64_t(cache.order.size()) > std::int64_t(cache.capacity)) {
    const auto oldest = cache.entries.find(cache.order.front());
    if (oldest != cache.entries.end()) cache.entries.erase(oldest);
    cache.order.pop_front();
  }
  cache.probe.assign(previous);
  const auto found = cache.entries.find(cache.probe);
  if (found == cache.entries.end()) {
    std::vector<CachedValue> slots(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) slots[i] = {fields[i].value_text, fields[i].fetched};
    cache.order.emplace_back(previous);
    cache.entries.emplace(std::u16string(previous), std::move(slots));
    return;
  }
  for (std::size_t i = 0; i < fields.size() && i < found->second.size(); ++i) {
    if (fields[i].fetched) found->second[i] = {fields[i].value_text, true};
  }
}

const std::u16string* LookupFieldValue(FieldValueCache& cache, std::u16string_view path, std::size_t field) {
  cache.probe.assign(path);
  const auto found = cache.entries.find(cache.probe);
  if (found == cache.entries.end() || field >= found->second.size() || !found->second[field].valid) return nullptr;
  return &found->second[field].text;
}

void ClearFieldValues(FieldValueCache& cache) {
  cache.entries.clear();
  cache.order.clear();
}

}  // namespace siftkit
