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
  // `keep_below`.  The counts begin while the run still looks at the
  // inputs (Looked), so that neither waits for the other; nothing of
  // them is told before the run takes them.  No threads for fewer than
  // kMany inputs, where the limit on open files leaves no room for
  // them, under a limit on address space, or where none can be had: Take
  // then tells the caller to count each itself.
  Counter(const Command &c, const Layout &layout, const std::vector<Input> &inputs, bool permissions, int keep_below);
  ~Counter();
  Counter(const Counter &) = delete;
  Counter &operator=(const Counter &) = delete;

  // The run has looked at the inputs before inputs[n] (AllReadable), and
  // will not change what it saw of them before it takes their counts.
  void Looked(size_t n);
  // The count of `in` made ahead, into `outcome`; false where it is not
  // counted ahead, or where memory ran short for its count, for the
  // caller to count.  Each input is taken in
  // order, once the run has looked at every one.  While it is not yet
  // counted, the caller counts the next ones with `stream` and `nowhere`
  // (as Count takes them) rather than wait.
  bool Take(const Input &in, CountOutcome &outcome, InStream &stream, OutStream &nowhere);

 private:
  static constexpr size_t kAhead = 64, kMany = 8, kThreads = 4;
  void CountAll();
  bool CountOne(std::unique_lock<std::mutex> &lock, InStream &stream, OutStream &nowhere);
  size_t NextChosen(size_t from, size_t end) const;

  const Command &c_;
  const Layout &layout_;
  const std::vector<Input> &inputs_;
  const bool permissions_;
  const int keep_below_;
  // Those counted ahead, a bit an input: chosen by the run as it looks
  // at them; the counters read them under the lock.
  std::vector<bool> chosen_;
  size_t next_ = 0;  // the input whose count is taken next: the taker's
  struct Slot {
    CountOutcome outcome;
    bool done = false;
    bool counted = false;  // not where memory ran short: the taker counts it
  };
  Slot slots_[kAhead];  // the nth count in slot n % kAhead
  std::mutex mu_;
  std::condition_variable taker_cv_, counters_cv_;
  size_t looked_ = 0;               // the inputs looked at
  size_t claim_ = 0;                // the input a counter takes next
  size_t claimed_ = 0, taken_ = 0;  // counts begun, and taken
  bool taker_waits_ = false, stop_ = false;
  bool short_of_memory_ = false;  // a count failed for memory: the counters stop
  int counters_wait_ = 0;
  std::vector<std::thread> threads_;
};

#endif
