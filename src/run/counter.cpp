#include "run/counter.h"

#include <algorithm>
#include <sys/resource.h>
#include <system_error>

#include "io/input.h"
#include "io/signals.h"

Counter::Counter(const Command &c, const Layout &layout, const std::vector<Input> &inputs, bool permissions,
                 int keep_below)
    : c_(c), layout_(layout), inputs_(inputs), permissions_(permissions), keep_below_(keep_below),
      chosen_(inputs.size()) {
  for (size_t i = 0; i < inputs.size(); i++) {
    const Input &in = inputs[i];
    chosen_[i] = in.path != "-" && !in.left_out && in.kept.get() < 0 && in.looked && S_ISREG(in.look.mode);
    chosen_count_ += chosen_[i];
  }
  next_ = claim_ = NextChosen(0);
  struct rlimit r;
  // each thread holds one descriptor beside those kept, which are below keep_below
  bool room = getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur >= 64 + 2 * kThreads;
  if (chosen_count_ < kMany || !room) return;
  rlim_t kept = std::min<rlim_t>(rlim_t(std::max(keep_below, 0)), inputs.size());
  ReserveDescriptors(std::min<rlim_t>(r.rlim_cur, 3 + 16 + kept + kThreads));  // the console's, a margin
  try {
    for (size_t t = 0; t < kThreads; t++) threads_.push_back(ThreadWithSignalsBlocked(&Counter::CountAll, this));
  } catch (const std::system_error &) {  // fewer threads, or none: the taker counts what they leave
    if (threads_.empty()) return;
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

// Whether a taker that found none done may go on: half the window done,
// or all that are left.
bool Counter::Enough() const { return done_ - taken_ >= std::min(kAhead / 2, chosen_count_ - taken_); }

// The first input chosen from `from` on; the count of inputs where none is.
size_t Counter::NextChosen(size_t from) const {
  while (from < chosen_.size() && !chosen_[from]) from++;
  return from;
}

void Counter::CountAll() {
  InStream stream;
  OutStream nowhere;
  nowhere.Attach(-1);
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (claimed_ - taken_ == kAhead) {  // once all slots are taken, it waits until half of them are free
      counters_wait_++;
      counters_cv_.wait(lock, [this] { return stop_ || claimed_ - taken_ <= kAhead / 2; });
      counters_wait_--;
    }
    if (stop_ || claim_ == inputs_.size()) return;
    size_t i = claim_, n = claimed_++;
    claim_ = NextChosen(i + 1);
    Slot &slot = slots_[n % kAhead];
    lock.unlock();
    CountNow(c_, layout_, inputs_[i], slot.outcome, stream, nowhere, permissions_, keep_below_);
    lock.lock();
    slot.done = true;
    while (done_ < claimed_ && slots_[done_ % kAhead].done) done_++;
    if (taker_waits_ && Enough()) taker_cv_.notify_one();
  }
}

bool Counter::Take(const Input &in, CountOutcome &outcome) {
  // taken_'s slot and next_: this thread's to change
  if (threads_.empty() || next_ == inputs_.size() || &inputs_[next_] != &in) return false;
  Slot &slot = slots_[taken_ % kAhead];
  std::unique_lock<std::mutex> lock(mu_);
  if (done_ == taken_) {
    taker_waits_ = true;
    taker_cv_.wait(lock, [this] { return Enough(); });
    taker_waits_ = false;
  }
  outcome = std::move(slot.outcome);
  slot.done = false;
  taken_++;
  if (counters_wait_ && claimed_ - taken_ == kAhead / 2) counters_cv_.notify_all();
  lock.unlock();
  next_ = NextChosen(next_ + 1);
  return true;
}
