// The bound on the work and the memory of highlighting one file, that
// holds whatever the file and its language: the syntax library's rules
// may cost more than linear time in a line's length, and some of its
// definitions keep a state that grows with the input.
//
// - A line is highlighted up to its first kLineCap characters (UTF-16
//   units); the rest of it is drawn plain.
// - A file is highlighted while the time the highlighting thread has
//   spent on it (CPU time, so a busy machine does not count) stays within
//   kBaseTime plus kTimePerByte for each byte of its lines so far, and
//   while the heap has grown by less than kHeapGrowth since it began;
//   past either, the rest of the file is drawn plain.
#ifndef QLNCL_HIGHLIGHT_BOUND_H
#define QLNCL_HIGHLIGHT_BOUND_H

#include <cstddef>
#include <cstdint>

constexpr size_t kLineCap = 512;
constexpr int64_t kBaseTime = 20'000'000, kTimePerByte = 500;  // ns
constexpr size_t kHeapGrowth = size_t(48) << 20;

class Bound {
 public:
  // A file begins.
  void Start();
  // After a line of `bytes` bytes: null while the file is within its
  // bound, else what it went past.  The clocks are read only once a
  // millisecond has gone by, so that the check costs next to nothing.
  const char *Spend(size_t bytes);

 private:
  int64_t cpu_start_ = 0, wall_checked_ = 0, allowed_ = 0;
  size_t heap_start_ = 0;
};

#endif
