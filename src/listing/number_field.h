// The number field: the line number right-aligned in five columns, then
// ": "; a longer number is written in full.
#ifndef QLNCL_NUMBER_FIELD_H
#define QLNCL_NUMBER_FIELD_H

#include <cstddef>
#include <cstring>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Records come in order, so the field of the one before is changed in
// place where it can be: its last digit within a ten, counted up into the
// next.
class NumberField {
 public:
  NumberField() { Write(0); }
  std::string_view Of(long n);

 private:
  void Write(long n);
  bool Step(long n);

  char text_[32];
  size_t len_;
  long number_ = 0;
};

// The fields of records numbered one after another, for a loop that
// writes them: kept as sixteen bytes (in a register, with SSE2) and
// counted up in place, by one to the last digit, or at a carry by one to
// the tens and the last digit back to 0.  Where the tens carry too (at
// 10, and every hundred) the field is carried on a byte at a time, or
// made afresh by NumberField where that widens it, as at a run's first
// record.  Each field is stored whole, with bytes after it for the text
// to write over.  A loop keeps a copy, in registers, of the run its
// formatter keeps from one loop to the next.
class FieldRun {
 public:
  // The run goes on at n: where n is not its next, its next field is
  // begun afresh.
  void Follow(long n) {
    if (n != next_) left_ = size_ = 0;
  }
  // Makes the next field, n's, ready to store: at once within its ten,
  // else carried on or begun afresh.  False, nothing ready, where it
  // takes more than sixteen bytes.
  bool Ready(NumberField &field, long n) { return left_ > 0 || Renew(field, n); }
  size_t size() const { return size_; }
  // Stores the field at `to`, sixteen bytes, and counts on to the next.
  void PutNext(char *to) {
    const bool carry = ones_ == 9;
    ones_ = carry ? 0 : ones_ + 1;
    left_--;
    next_++;
#ifdef __SSE2__
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), text_);
    text_ = _mm_add_epi8(text_, steps_[carry]);  // no branch on the carry
#else
    std::memcpy(to, text_, sizeof text_);
    text_[size_ - 3] = carry ? '0' : char(text_[size_ - 3] + 1);
    text_[size_ - 4] = char(text_[size_ - 4] + carry);
#endif
  }

 private:
  bool Renew(NumberField &field, long n);
  bool Start(NumberField &field, long n);
  bool CarryPastTens();

#ifdef __SSE2__
  __m128i text_{}, steps_[2]{};  // the field; what is added to it without a carry, and with one
#else
  char text_[16] = {};
#endif
  size_t size_ = 0;
  long ones_ = 0, left_ = 0;  // the last digit; the fields to store before the tens carry
  long next_ = 0;             // the number of the next field stored
};

#endif
