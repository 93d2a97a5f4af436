// A scripted terminal for the picker's tests: it hands out the events of a
// script, each once the pass before it has settled (unless told not to),
// and keeps the frames it was given.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "interactive.h"
#include "interactive_terminal.h"
#include "interactive_worker.h"

namespace picker_test {

using namespace siftkit::host;

struct Step {
  Event event;
  bool after_pass = true;        // wait for the pass to settle first
  std::function<void()> before;  // runs before the event is handed out
};

inline Step Char(char32_t c) { return {Pressed(Key{KeyCode::character, c}), true, {}}; }
inline Step Alt(char32_t c) { return {Pressed(Key{KeyCode::character, c, true}), true, {}}; }
inline Step Ctrl(char letter) { return Char(char32_t(letter - 'a' + 1)); }
inline Step Press(KeyCode code, bool alt = false) { return {Pressed(Key{code, 0, alt}), true, {}}; }
// A mouse report at a cell (row 0 is the prompt line).
inline Step MouseAt(int row, int column, MouseKind kind = MouseKind::press) {
  return {Clicked(siftkit::host::Mouse{kind, row, column}), true, {}};
}
inline Step Quiet() { return {Happened(EventKind::timeout), true, {}}; }  // time passes, no key
inline Step Now(Step s) {
  s.after_pass = false;
  return s;
}
inline std::vector<Step> Text(std::u16string_view text) {
  std::vector<Step> steps;
  for (char16_t c : text) steps.push_back(Char(c));
  return steps;
}

class ScriptedTerminal final : public Terminal {
 public:
  ScriptedTerminal(Entries& e, std::vector<Step> script, int rows = 8, int columns = 40)
      : e_(e), script_(script.begin(), script.end()), rows_(rows), columns_(columns) {}

  bool Open(std::string&) override {
    open_ = true;
    return true;
  }
  void Close() override {
    open_ = false;
    closed_ = true;
  }
  int Rows() const override { return rows_; }
  int Columns() const override { return columns_; }
  void Draw(const Frame& frame) override { frames_.push_back(frame); }
  Event Wait(int timeout_ms) override {
    if (script_.empty()) {
      // Only the worker's news can come now; without it the script has run
      // out before the picker left.
      std::unique_lock lock(m_);
      woken_.wait_for(lock, std::chrono::seconds(5), [&] { return woken_flag_.load(); });
      return woken_flag_.exchange(false) ? Happened(EventKind::wake) : Leave(-1);
    }
    const Step& next = script_.front();
    if (next.after_pass) Settle();
    // The worker's news first, as a terminal's wait ends with it.
    if (woken_flag_.exchange(false)) return Happened(EventKind::wake);
    // Typed later: a picker that waits with a limit sees the time pass
    // first, and draws.
    if (next.after_pass && timeout_ms >= 0 && frames_.size() == drawn_when_handed_) return Happened(EventKind::timeout);
    const Step step = script_.front();
    script_.pop_front();
    if (step.before) step.before();
    drawn_when_handed_ = frames_.size();
    return step.event;
  }
  void Wake() override {
    woken_flag_ = true;
    std::lock_guard guard(m_);
    woken_.notify_all();
  }
  void Suspend() override {}
  void Invalidate() override {}

  bool closed() const { return closed_ && !open_; }
  bool drawn() const { return !frames_.empty(); }
  const Frame& last() const { return frames_.back(); }

 private:
  void Settle() {
    for (;;) {
      {
        std::lock_guard guard(e_.m);
        if (!e_.Running() && !e_.reading) return;
      }
      std::unique_lock lock(m_);
      woken_.wait_for(lock, std::chrono::milliseconds(5));
    }
  }

  Entries& e_;
  std::deque<Step> script_;
  int rows_, columns_;
  bool open_ = false, closed_ = false;
  std::size_t drawn_when_handed_ = std::size_t(-1);
  std::vector<Frame> frames_;
  std::mutex m_;
  std::condition_variable woken_;
  std::atomic<bool> woken_flag_{false};
};

}  // namespace picker_test
