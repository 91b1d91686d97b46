#include "run/counter.h"

#include <algorithm>
#include <new>
#include <sys/resource.h>
#include <system_error>

#include "io/input.h"
#include "io/signals.h"

Counter::Counter(const Command &c, const Layout &layout, const std::vector<Input> &inputs, bool permissions,
                 int keep_below)
    : c_(c), layout_(layout), inputs_(inputs), permissions_(permissions), keep_below_(keep_below),
      chosen_(inputs.size()) {
  struct rlimit r, space;
  // each thread holds one descriptor beside those kept, which are below
  // keep_below, and takes address space for its stack and blocks that a
  // run under a limit on it may need later (the document's blocks)
  bool room = getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur >= 64 + 2 * kThreads;
  bool bounded = getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur != RLIM_INFINITY;
  if (inputs.size() < kMany || !room || bounded) return;
  rlim_t kept = std::min<rlim_t>(rlim_t(std::max(keep_below, 0)), inputs.size());
  ReserveDescriptors(std::min<rlim_t>(r.rlim_cur, 3 + 16 + kept + kThreads));  // the console's, a margin
  try {
    for (size_t t = 0; t < kThreads; t++) threads_.push_back(ThreadWithSignalsBlocked(&Counter::CountAll, this));
  } catch (const std::system_error &) {  // fewer threads, or none: the taker counts what they leave
  }
}

Counter::~Counter() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  counters_cv_.notify_all();
  for (std::thread &t : threads_) t.join();
}

void Counter::Looked(size_t n) {
  if (threads_.empty()) return;
  bool more;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t i = looked_; i < n; i++) {
      chosen_[i] = OpensAhead(inputs_[i]);
    }
    bool caught_up = claim_ == looked_;  // the counters may wait for these
    looked_ = n;
    if (caught_up) claim_ = NextChosen(claim_, looked_);
    more = caught_up && counters_wait_ > 0;
    if (n == inputs_.size()) next_ = NextChosen(0, n);
  }
  if (more) counters_cv_.notify_all();
}

// The first input chosen from `from` on, before `end`; `end` where none is.
size_t Counter::NextChosen(size_t from, size_t end) const {
  while (from < end && !chosen_[from]) from++;
  return from;
}

namespace {

// Takes `lock`'s mutex after a short spin: it is held for a few
// instructions at a time, and a thread that sleeps on it costs a wake
// (on a virtual machine, an interrupt between processors).
void Relock(std::unique_lock<std::mutex> &lock) {
  for (int i = 0; i < 100; i++)
    if (lock.try_lock()) return;
  lock.lock();
}

}  // namespace

// Counts the next input that may be counted, into its slot, the lock let
// go meanwhile; false where none may be: the rest not looked at yet, or
// every slot taken.
bool Counter::CountOne(std::unique_lock<std::mutex> &lock, InStream &stream, OutStream &nowhere) {
  if (claim_ == looked_ || claimed_ - taken_ == kAhead) return false;
  size_t i = claim_, n = claimed_++;
  claim_ = NextChosen(i + 1, looked_);
  Slot &slot = slots_[n % kAhead];
  lock.unlock();
  bool counted = true;
  try {
    CountNow(c_, layout_, inputs_[i], slot.outcome, stream, nowhere, permissions_, keep_below_);
  } catch (const std::bad_alloc &) {  // left to the run, which tells that memory ran out
    slot.outcome = CountOutcome();
    counted = false;
  }
  Relock(lock);
  slot.done = true;
  slot.counted = counted;
  short_of_memory_ = short_of_memory_ || !counted;
  if (taker_waits_ && slots_[taken_ % kAhead].done) taker_cv_.notify_one();
  return true;
}

void Counter::CountAll() try {
  InStream stream;
  stream.Attach(-1);  // its blocks, before anything is counted
  OutStream nowhere;
  nowhere.Attach(-1);
  std::unique_lock<std::mutex> lock(mu_, std::defer_lock);
  Relock(lock);
  while (!stop_ && !short_of_memory_) {
    if (CountOne(lock, stream, nowhere)) continue;
    if (claim_ == inputs_.size()) return;  // every input is looked at, and counted or being counted
    // all slots are taken, and it waits until half of them are free; or
    // it waits for the inputs not yet looked at
    counters_wait_++;
    counters_cv_.wait(lock, [this] {
      return stop_ || claim_ == inputs_.size() || (claim_ < looked_ && claimed_ - taken_ <= kAhead / 2);
    });
    counters_wait_--;
  }
} catch (const std::bad_alloc &) {  // no room for its blocks: the others and the run count without it
}

bool Counter::Take(const Input &in, CountOutcome &outcome, InStream &stream, OutStream &nowhere) {
  // taken_'s slot and next_: this thread's to change
  if (threads_.empty() || looked_ < inputs_.size() || next_ == inputs_.size() || &inputs_[next_] != &in) return false;
  Slot &slot = slots_[taken_ % kAhead];
  std::unique_lock<std::mutex> lock(mu_, std::defer_lock);
  Relock(lock);
  while (!slot.done) {
    if (CountOne(lock, stream, nowhere)) continue;  // one further on, rather than wait
    taker_waits_ = true;
    taker_cv_.wait(lock, [&slot] { return slot.done; });
    taker_waits_ = false;
  }
  outcome = std::move(slot.outcome);
  bool counted = slot.counted;
  slot.done = false;
  taken_++;
  if (counters_wait_ && claimed_ - taken_ <= kAhead / 2) counters_cv_.notify_all();
  lock.unlock();
  next_ = NextChosen(next_ + 1, inputs_.size());
  return counted;  // one that memory ran short for is the caller's to count
}
