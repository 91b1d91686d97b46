// A document's files counted ahead of their turn, in threads of their
// own: each file's lines and pages are its own, so while the run takes
// one count the next ones are made.  What a count found is told by the
// one who takes it, in order, as if it had counted the file then.
#ifndef QLNCL_RUN_COUNTER_H
#define QLNCL_RUN_COUNTER_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/options.h"
#include "listing/layout.h"
#include "run/inputs.h"
#include "run/listing.h"

class Counter {
 public:
  // Counts, in order, the inputs the run looked at as regular files (not
  // "-", nor those left out), each as CountNow does, at most kAhead
  // before the one taken; what each lets the listing be read by where
  // `permissions`; each kept open where its descriptor is below
  // `keep_below`.  No threads where fewer than kMany are to be counted,
  // where the limit on open files leaves no room for them, or where none
  // can be had: Take then tells the caller to count each itself.
  Counter(const Command &c, const Layout &layout, const std::vector<Input> &inputs, bool permissions, int keep_below);
  ~Counter();
  Counter(const Counter &) = delete;
  Counter &operator=(const Counter &) = delete;

  // The count of `in` made ahead, into `outcome`; false where it is not
  // counted ahead, for the caller to count.  Each input is taken in order.
  bool Take(const Input &in, CountOutcome &outcome);

 private:
  static constexpr size_t kAhead = 64, kMany = 8, kThreads = 4;
  void CountAll();
  bool Enough() const;
  size_t NextChosen(size_t from) const;

  const Command &c_;
  const Layout &layout_;
  const std::vector<Input> &inputs_;
  const bool permissions_;
  const int keep_below_;
  std::vector<bool> chosen_;  // those counted ahead, a bit an input, chosen before the threads start
  size_t chosen_count_ = 0;
  size_t next_ = 0;  // the input whose count is taken next: the taker's
  struct Slot {
    CountOutcome outcome;
    bool done = false;
  };
  Slot slots_[kAhead];  // the nth count in slot n % kAhead
  std::mutex mu_;
  std::condition_variable taker_cv_, counters_cv_;
  size_t claim_ = 0;                          // the input a counter takes next
  size_t claimed_ = 0, done_ = 0, taken_ = 0;  // counts begun, done in a row from the first, taken
  bool taker_waits_ = false, stop_ = false;
  int counters_wait_ = 0;
  std::vector<std::thread> threads_;
};

#endif
