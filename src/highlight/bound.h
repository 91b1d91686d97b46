// The bound on the work and the memory of highlighting one file, that
// holds whatever the file and its language: the syntax library's rules
// may cost more than linear time in a line's length, and some of its
// definitions keep a state that grows with the input (a context opened
// and never closed, nested again on every line), which every line that
// changes it then copies whole.
//
// - A line is highlighted up to its first kLineCap characters (UTF-16
//   units); the rest of it is drawn plain.
// - A file is highlighted while the time the highlighting threads have
//   spent on it (CPU time, so a busy machine does not count; every
//   thread's) stays within kBaseTime plus kTimePerByte for each byte of
//   its lines styled so far (a line styled again, from another state,
//   counted again); while its state does not make a line cost more than
//   kStateFactor times what the line costs from the start state plus
//   kStateTime, twice in a row; and while the heap has grown by less than
//   kHeapGrowth since it began.  Past any of them the rest of the file is
//   drawn plain.  The time is looked at once a millisecond, the state
//   and the heap once in kWeighEvery of a thread's CPU time.
#ifndef QLNCL_HIGHLIGHT_BOUND_H
#define QLNCL_HIGHLIGHT_BOUND_H

#include <atomic>
#include <cstddef>
#include <cstdint>

// Built with the address sanitizer, the syntax library's work takes some
// ten times as long (its allocations most of all): the times are as many
// times longer, so that a file highlighted whole in a plain build is
// highlighted whole there too.
#if defined(__SANITIZE_ADDRESS__)  // GCC's way of telling it
#define QLNCL_ADDRESS_SANITIZER
#elif defined(__has_feature)       // clang's
#if __has_feature(address_sanitizer)
#define QLNCL_ADDRESS_SANITIZER
#endif
#endif
#ifdef QLNCL_ADDRESS_SANITIZER
constexpr int64_t kSlowdown = 10;
#else
constexpr int64_t kSlowdown = 1;
#endif

constexpr size_t kLineCap = 512;
constexpr int64_t kBaseTime = 20'000'000 * kSlowdown, kTimePerByte = 2'000 * kSlowdown;  // ns
constexpr int64_t kStateFactor = 8, kStateTime = 100'000 * kSlowdown, kWeighEvery = 10'000'000;
constexpr size_t kHeapGrowth = size_t(48) << 20;

// The thread's CPU time, in nanoseconds.
int64_t CpuTime();

// What a file may still cost, shared by every highlighter that styles
// its lines.
struct Budget {
  std::atomic<int64_t> spent{0}, allowed{kBaseTime};
  std::atomic<size_t> heap_start{0};    // 0 until its first line
  std::atomic<const char *> past{nullptr};  // the bound the file went past, once it has
};

class Bound {
 public:
  // The lines that follow are `budget`'s file's.
  void Start(Budget *budget);
  // After a line of `bytes` bytes: whether the bound is to be looked at,
  // a millisecond having gone by since it last was.
  bool Due(size_t bytes);
  // What the file went past in any highlighter, or null.
  const char *Ended() const { return budget_->past; }
  // Whether the next line is to be weighed, the next time the bound is.
  bool WeighDue() const { return cpu_ - weighed_ >= kWeighEvery; }
  // Null while the file is within its bound, else what it went past;
  // `with` and `without`, when the line was weighed: the CPU time it took
  // with the file's state and from the start state.
  const char *Past(int64_t with = -1, int64_t without = -1);

 private:
  Budget *budget_ = nullptr;
  int64_t cpu_ = 0, weighed_ = 0, wall_checked_ = 0;
  int heavy_ = 0;  // weighings in a row that found the state past its bound
};

#endif
