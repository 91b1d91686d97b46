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

void Bound::Start() {
  cpu_start_ = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
  wall_checked_ = Nanoseconds(CLOCK_MONOTONIC);
  allowed_ = kBaseTime;
  heap_start_ = HeapInUse();
}

const char *Bound::Spend(size_t bytes) {
  allowed_ += int64_t(bytes) * kTimePerByte;
  int64_t wall = Nanoseconds(CLOCK_MONOTONIC);
  if (wall - wall_checked_ < 1'000'000) return nullptr;
  wall_checked_ = wall;
  if (Nanoseconds(CLOCK_THREAD_CPUTIME_ID) - cpu_start_ > allowed_) return "time";
  size_t heap = HeapInUse();
  if (heap > heap_start_ && heap - heap_start_ > kHeapGrowth) return "memory";
  return nullptr;
}
