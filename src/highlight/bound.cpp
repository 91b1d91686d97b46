/*
 * Adds up in the shared Budget what styling one file costs, while each Bound keeps its own
 * thread's clock readings. Due comes before Past, since it brings spent and cpu_ up to date.
 */
#include "highlight/bound.h"

#include <ctime>
#include <malloc.h>

namespace {

int64_t Nanoseconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The bytes the heap holds for the process: small blocks and mapped ones.
size_t HeapInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

}  // namespace

int64_t CpuTime() { return Nanoseconds(CLOCK_THREAD_CPUTIME_ID); }

void Bound::Start(Budget *budget) {
  budget_ = budget;
  cpu_ = weighed_ = CpuTime();
  wall_checked_ = Nanoseconds(CLOCK_MONOTONIC_COARSE);
  heavy_ = 0;
  size_t none = 0;
  // The first highlighter to start on the file sets this; for a later one the exchange fails on
  // the non-zero value.
  budget->heap_start.compare_exchange_strong(none, HeapInUse());
}

bool Bound::Due(size_t bytes) {
  // Credited before the early return, so that lines between two looks count too.
  budget_->allowed += int64_t(bytes) * kTimePerByte;
  int64_t wall = Nanoseconds(CLOCK_MONOTONIC_COARSE);
  if (wall - wall_checked_ < 1'000'000) return false;
  wall_checked_ = wall;
  int64_t cpu = CpuTime();
  budget_->spent += cpu - cpu_;
  cpu_ = cpu;
  return true;
}

const char *Bound::Past(int64_t with, int64_t without) {
  if (const char *past = budget_->past) return past;
  const char *past = nullptr;
  if (budget_->spent > budget_->allowed) past = "time";
  if (!past && with >= 0) {
    weighed_ = cpu_;
    // In a plain build, 50'000 ns from the start state allows 8 * 50'000 + 100'000 = 500'000 ns; a
    // weighing within that resets the count.
    heavy_ = with > kStateFactor * without + kStateTime ? heavy_ + 1 : 0;
    size_t heap = HeapInUse(), start = budget_->heap_start;  // which walks the heap: not every millisecond
    if (heavy_ == 2) past = "state";
    else if (heap > start && heap - start > kHeapGrowth) past = "memory";
  }
  if (past) budget_->past = past;
  return past;
}
