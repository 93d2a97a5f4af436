#include "content/field_value_cache.h"

#include "content/content_host.h"

namespace siftkit {

void StoreFieldValues(FieldValueCache& cache, std::u16string_view previous, FileStamp stamp,
                      const std::vector<ContentField>& fields) {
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
    CachedEntry entry{stamp, std::vector<CachedValue>(fields.size())};
    for (std::size_t i = 0; i < fields.size(); ++i) entry.slots[i] = {fields[i].value_text, fields[i].fetched};
    cache.order.emplace_back(previous);
    cache.entries.emplace(std::u16string(previous), std::move(entry));
    return;
  }
  CachedEntry& entry = found->second;
  // Another file under the same name: what was kept belongs to the old one.
  if (entry.stamp != stamp) {
    entry.stamp = stamp;
    for (CachedValue& slot : entry.slots) slot = {};
  }
  for (std::size_t i = 0; i < fields.size() && i < entry.slots.size(); ++i) {
    if (fields[i].fetched) entry.slots[i] = {fields[i].value_text, true};
  }
}

const std::u16string* LookupFieldValue(FieldValueCache& cache, std::u16string_view path, FileStamp stamp,
                                       std::size_t field) {
  cache.probe.assign(path);
  const auto found = cache.entries.find(cache.probe);
  if (found == cache.entries.end() || found->second.stamp != stamp) return nullptr;
  const std::vector<CachedValue>& slots = found->second.slots;
  if (field >= slots.size() || !slots[field].valid) return nullptr;
  return &slots[field].text;
}

void ClearFieldValues(FieldValueCache& cache) {
  cache.entries.clear();
  cache.order.clear();
}

}  // namespace siftkit
