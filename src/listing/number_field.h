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
// the tens and the last digit back to 0.  NumberField makes the field
// afresh at the run's first record and wherever the tens carry too (at
// 10, and every hundred).  Each field is stored whole, with bytes after
// it for the text to write over.
class FieldRun {
 public:
  // Begins the run at n's field; false, nothing begun, where it takes
  // more than sixteen bytes.
  bool Start(NumberField &field, long n) {
    std::string_view f = field.Of(n);
    if (f.size() > 16) return false;
    size_ = f.size();
    ones_ = n % 10;
    left_ = n < 10 ? 10 - n : 100 - n % 100;
#ifdef __SSE2__
    text_ = _mm_loadu_si128(reinterpret_cast<const __m128i *>(f.data()));  // within NumberField's 32
    const __m128i at = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i last = _mm_cmpeq_epi8(at, _mm_set1_epi8(char(size_ - 3)));
    const __m128i tens = _mm_cmpeq_epi8(at, _mm_set1_epi8(char(size_ - 4)));
    steps_[0] = _mm_and_si128(last, _mm_set1_epi8(1));
    steps_[1] = _mm_sub_epi8(_mm_and_si128(tens, _mm_set1_epi8(1)), _mm_and_si128(last, _mm_set1_epi8(9)));
#else
    std::memcpy(text_, f.data(), sizeof text_);  // within NumberField's 32
#endif
    return true;
  }
  // True when the next field is to be begun afresh.
  bool Ended() const { return left_ == 0; }
  size_t size() const { return size_; }
  // Stores the field at `to`, sixteen bytes, and counts on to the next.
  void PutNext(char *to) {
    const bool carry = ones_ == 9;
    ones_ = carry ? 0 : ones_ + 1;
    left_--;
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
#ifdef __SSE2__
  __m128i text_, steps_[2];  // the field; what is added to it without a carry, and with one
#else
  char text_[16];
#endif
  size_t size_ = 0;
  long ones_ = 0, left_ = 0;  // the last digit; the fields before one is made afresh
};

#endif
