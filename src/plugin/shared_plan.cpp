// The route of a call without the library lock, on the plan published for
// it, and the publishing and retiring of those plans (plugin/shared_plan.h;
// why they are kept as they are is in plugin/library_state.h).
#include "plugin/shared_plan.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "config/config_state.h"
#include "match/folded_search.h"
#include "match/search_mode.h"
#include "platform/platform.h"
#include "text/path_text.h"
#include "plugin/library_state.h"
#include "plugin/match_file.h"
#include "plugin/match_plan.h"

namespace siftkit {

namespace {

SharedPlanSlots& Slots() { return detail::shared_plan_slots; }

// The searches the readers run touch nothing a call changes: the simple and
// in-order searches of folded terms. Regex searches keep the engine's match
// data and the text's budget, Levenshtein the cells and the limit in force.
bool PlainSearch(SearchMode mode) {
  return mode == SearchMode::simple || mode == SearchMode::simple_match_beginning || mode == SearchMode::in_order;
}

// Whether every call of the plan's text, until the next locked call, would
// run nothing but the fast steps under the lock, and so may run on a copy.
// Asked at the end of every locked call, so the flags come before the texts.
bool Publishable(const LibraryState& state) {
  const MatchPlan& p = state.plan;
  const CompiledFilter& f = p.filter;
  const std::uint32_t generation = state.config.settings_generation;
  if (!state.loaded || state.fast_steps_off || !p.valid_terminated || p.generation != generation) return false;
  // A lone "*" answers before every later step.
  if (p.whole_path && p.text.size() == 1) return !platform::SettingsWritesPending();
  // No log record, no tables to apply, no attribute read, no preset.
  if (p.stage != PlanStage::ready || p.target_steps || p.entry_steps) return false;
  if (!f.early_answer && !(PlainSearch(f.mode) && (f.rest.empty() || p.fast_terms))) return false;
  // The new filter step done for this text (its reload check included), and
  // the compiled filter its own.
  if (!f.made || f.generation != generation || p.working != state.last_filter || f.source != p.working) return false;
  // A write still to land is tried again at every call.
  return !platform::SettingsWritesPending();
}

// What the route without the lock reads of the plan, copied; the compiled
// filter's parts are views into its own text and are not needed there.
std::unique_ptr<SharedPlan> CopyForReaders(const MatchPlan& from) {
  auto to = std::make_unique<SharedPlan>();
  to->valid = to->valid_terminated = true;
  to->generation = from.generation;
  to->text = from.text;
  to->whole_path = from.whole_path;
  to->stage = PlanStage::ready;
  to->filter.early_answer = from.filter.early_answer;
  to->filter.negated = from.filter.negated;
  to->filter.mode = from.filter.mode;
  to->filter.rest = from.filter.rest;
  to->fast_terms = from.fast_terms;
  to->single_term = from.single_term;
  to->fold_case = from.fold_case;
  to->equivalents = from.equivalents;
  to->terms.reserve(from.terms.size());
  for (const TermPlan& term : from.terms) {
    TermPlan& t = to->terms.emplace_back();
    t.folded = term.folded;
    t.anchor = term.anchor;
    t.holds_unseen = term.holds_unseen;
  }
  to->alternative_sizes = from.alternative_sizes;
  to->first_part_holds = from.first_part_holds;
  to->later_parts_hold = from.later_parts_hold;
  return to;
}

// Whether a call of the empty filter, which answers before any plan is
// looked at, would touch nothing under the lock: the settings are loaded and
// no write waits to be tried again.
bool Calm(const LibraryState& state) {
  return state.loaded && !state.fast_steps_off && !platform::SettingsWritesPending();
}

bool HeldByAReader(const SharedPlan* plan) {
  for (const SharedPlanSlots::Reader& reader : Slots().readers)
    if (reader.plan.load(std::memory_order_seq_cst) == plan) return true;
  return false;
}

// Makes next (null: none) the published plan; the one before is retired and
// freed once no reader holds it.
void Publish(SharedPlans& plans, std::unique_ptr<SharedPlan> next) {
  SharedPlanSlots& slots = Slots();
  // Room first: a failed allocation leaves nothing published and the plan in
  // force still owned.
  try {
    plans.retired.reserve(plans.retired.size() + 1);
  } catch (...) {
    slots.published.store(nullptr, std::memory_order_seq_cst);
    return;
  }
  slots.published.store(next.get(), std::memory_order_seq_cst);
  if (plans.current) plans.retired.push_back(std::move(plans.current));
  plans.current = std::move(next);
  // A reader that took a retired plan after this store finds it no longer
  // published and lets go of it without reading it.
  std::erase_if(plans.retired, [](const std::unique_ptr<SharedPlan>& plan) { return !HeldByAReader(plan.get()); });
}

// The calling thread's reader slot, handed out at its first call; threads
// beyond kReaderSlots share slots, and a call that finds its slot taken
// takes the lock instead.
SharedPlanSlots::Reader& ThisThreadsSlot() {
  constexpr std::uint32_t kNone = ~std::uint32_t(0);
  thread_local std::uint32_t slot = kNone;
  if (slot == kNone) slot = Slots().threads_seen.fetch_add(1, std::memory_order_relaxed) % kReaderSlots;
  return Slots().readers[slot];
}

// The filter as the host gives it (ended by a 0) is the plan's text, which
// holds no 0, so the host's is not read past its end.
bool IsPlanText(const char16_t* filter, const std::u16string& text) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i)
    if (filter[i] != text[i]) return false;
  return filter[n] == 0;
}

// The answer of MatchCall (plugin/match_file.cpp) for a plan that passed
// Publishable, step by step in its order; kNotAnswered where the locked
// route is to judge.
int AnswerFromPlan(const SharedPlan& plan, const char16_t* filter, const char16_t* path) {
  if (!IsPlanText(filter, plan.text)) return kNotAnswered;
  if (plan.whole_path && plan.text.size() == 1) return 1;
  // Read as the locked route reads it: once, for its end and (for a name)
  // its last separator.
  const EntryPath entry = plan.whole_path ? SplitEntry(path == nullptr ? std::u16string_view()
                                                                         : std::u16string_view(path, TextLength(path)),
                                                       false)
                                          : SplitEntryUnits(path);
  const std::u16string_view target = plan.whole_path ? entry.path : entry.Name();
  if (IsParentEntry(target)) return 0;
  const CompiledFilter& f = plan.filter;
  if (f.early_answer) return *f.early_answer;
  if (f.rest.empty()) return 1;
  // Published plans hold no regex term (PlainSearch), so no search of theirs
  // uses a match block: this one is never made nor touched.
  static RegexMatchBlock never_used;
  const Found first = FastFirstPart(plan, target, never_used);
  if (first == Found::unsure) return kNotAnswered;
  return FilterAnswer(first == Found::yes && plan.later_parts_hold, f.negated);
}

// Held from the start of a call on the locked route to its end.
struct LockedCall {
  // Saves that could not land yet are tried again at every call (cheap when
  // there are none); one that fails on the way stays pending for the next.
  LockedCall() noexcept {
    platform::AcquireLibraryLock();
    try {
      platform::RetrySettingsWrites();
    } catch (...) {
    }
  }
  // What the call changed decides what readers may use next.
  ~LockedCall() {
    PublishPlanForReaders();
    platform::ReleaseLibraryLock();
  }
  LockedCall(const LockedCall&) = delete;
  LockedCall& operator=(const LockedCall&) = delete;
};

}  // namespace

SharedPlans::~SharedPlans() {
  Slots().empty_filter_free.store(false, std::memory_order_seq_cst);
  Slots().published.store(nullptr, std::memory_order_seq_cst);
}

void PublishPlanForReaders() noexcept {
  if (!detail::library.state) return;
  LibraryState& state = *detail::library.state;
  SharedPlans& plans = state.shared_plans;
  try {
    if (!Publishable(state)) {
      if (Slots().published.load(std::memory_order_relaxed) != nullptr) Publish(plans, nullptr);
      Slots().empty_filter_free.store(Calm(state), std::memory_order_release);
      return;
    }
    // The plan of a text is the same under one settings generation, however
    // often it was made.
    const SharedPlan* published = Slots().published.load(std::memory_order_relaxed);
    if (published != nullptr && published->generation == state.plan.generation && published->text == state.plan.text)
      return;
    Publish(plans, CopyForReaders(state.plan));
  } catch (...) {
    Slots().empty_filter_free.store(false, std::memory_order_seq_cst);
    Slots().published.store(nullptr, std::memory_order_seq_cst);
  }
}

int AnswerWithoutLock(const char16_t* filter, const char16_t* path) noexcept {
  SharedPlanSlots& slots = Slots();
  const SharedPlan* plan = slots.published.load(std::memory_order_acquire);
  // Nothing published: no state yet, or its plan needs the lock; the empty
  // filter may still not need it.
  if (plan == nullptr) {
    if ((filter == nullptr || filter[0] == 0) && slots.empty_filter_free.load(std::memory_order_acquire))
      return detail::library.state->escape_pressed() ? 0 : 1;
    return kNotAnswered;
  }
  // A plan is published only while the state is there.
  if (detail::library.state->escape_pressed()) return 0;
  if (filter == nullptr || filter[0] == 0) return 1;
  // Held before it is read, then checked to be still the one published: a
  // plan retired before the hold was seen is not read, and one retired after
  // it is not freed while held.
  SharedPlanSlots::Reader& reader = ThisThreadsSlot();
  const SharedPlan* none = nullptr;
  if (!reader.plan.compare_exchange_strong(none, plan, std::memory_order_seq_cst)) return kNotAnswered;
  int answer = kNotAnswered;
  if (slots.published.load(std::memory_order_seq_cst) == plan) answer = AnswerFromPlan(*plan, filter, path);
  reader.plan.store(nullptr, std::memory_order_release);
  return answer;
}

int MatchFileFromAnyThread(const char16_t* filter, const char16_t* path) noexcept {
  const int answer = AnswerWithoutLock(filter, path);
  if (answer != kNotAnswered) return answer;
  const LockedCall held;
  return MatchFileAnswer(filter, path);
}

int MatchOptionsFromAnyThread() noexcept {
  const LockedCall held;
  return MatchOptionsAnswer();
}

}  // namespace siftkit
