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

void Bound::Start() {
  cpu_start_ = cpu_ = weighed_ = CpuTime();
  wall_checked_ = Nanoseconds(CLOCK_MONOTONIC_COARSE);
  allowed_ = kBaseTime;
  heavy_ = 0;
  heap_start_ = HeapInUse();
}

bool Bound::Due(size_t bytes) {
  allowed_ += int64_t(bytes) * kTimePerByte;
  int64_t wall = Nanoseconds(CLOCK_MONOTONIC_COARSE);
  if (wall - wall_checked_ < 1'000'000) return false;
  wall_checked_ = wall;
  cpu_ = CpuTime();
  return true;
}

const char *Bound::Past(int64_t with, int64_t without) {
  if (cpu_ - cpu_start_ > allowed_) return "time";
  if (with < 0) return nullptr;
  weighed_ = cpu_;
  heavy_ = with > kStateFactor * without + kStateTime ? heavy_ + 1 : 0;
  if (heavy_ == 2) return "state";
  size_t heap = HeapInUse();  // which walks the heap: not every millisecond
  if (heap > heap_start_ && heap - heap_start_ > kHeapGrowth) return "memory";
  return nullptr;
}
