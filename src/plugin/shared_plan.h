// The plan published to calls that run without the library lock, and the two
// routes of an export call: without the lock on the published plan where
// that plan can answer, else under the lock as every call used to run (the
// threading rule is in plugin/library_state.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "plugin/match_plan.h"

namespace siftkit {

// A published plan is a read-only copy of the plan in force (only what the
// route without the lock reads of it), made under the lock.
using SharedPlan = MatchPlan;

inline constexpr std::size_t kReaderSlots = 64;

// What a reader and the publisher share, outside the library's state: a
// reader reaches it before taking anything and may find no state at all.
// Constant-initialised atomics only, so it needs no destructor.
struct SharedPlanSlots {
  // The plan readers may use, or null (none ready, or the state is gone).
  alignas(64) std::atomic<const SharedPlan*> published{nullptr};
  // With no plan published: the empty filter, which answers before any
  // plan, may still be answered without the lock (the settings are loaded,
  // no write is pending).
  std::atomic<bool> empty_filter_free{false};
  // The plan each reader holds while it uses it, one cache line each, so a
  // call writes only its own thread's line.
  struct alignas(64) Reader {
    std::atomic<const SharedPlan*> plan{nullptr};
  };
  Reader readers[kReaderSlots];
  // Hands each thread its slot, once per thread.
  alignas(64) std::atomic<std::uint32_t> threads_seen{0};
};

namespace detail {
inline SharedPlanSlots shared_plan_slots;
}  // namespace detail

// The plans the library made for readers, owned by LibraryState: the one
// published and those retired while a reader may still hold them.
struct SharedPlans {
  SharedPlans() = default;
  SharedPlans(const SharedPlans&) = delete;
  SharedPlans& operator=(const SharedPlans&) = delete;
  // No reader runs once the state goes (the library is being unloaded).
  ~SharedPlans();

  std::unique_ptr<SharedPlan> current;
  std::vector<std::unique_ptr<SharedPlan>> retired;
};

// Under the lock, at the end of every call: publishes the plan in force when
// a call of its text can be answered without touching what calls change, and
// otherwise withdraws the one published.
void PublishPlanForReaders() noexcept;

// The route without the lock: the answer of the published plan when it is the
// plan of this filter text and its fast steps settle the entry, else
// kNotAnswered (the caller takes the lock and answers as always).
inline constexpr int kNotAnswered = -1;
int AnswerWithoutLock(const char16_t* filter, const char16_t* path) noexcept;

// The bodies of the exports, as the host calls them from any thread.
int MatchFileFromAnyThread(const char16_t* filter, const char16_t* path) noexcept;
int MatchOptionsFromAnyThread() noexcept;

}  // namespace siftkit
