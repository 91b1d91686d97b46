#include "listing/number_field.h"

#include <bit>
#include <charconv>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

std::string_view NumberField::Of(long n) {
  if (!Step(n)) Write(n);
  number_ = n;
  return {text_, len_};
}

void NumberField::Write(long n) {
  char digits[24];
  size_t d = size_t(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
  size_t pad = d < 5 ? 5 - d : 0;
  std::memset(text_, ' ', pad);
  std::memcpy(text_ + pad, digits, d);
  std::memcpy(text_ + pad + d, ": ", 2);
  len_ = pad + d + 2;
}

// Makes the field that of n when n lies in the ten of the number before
// (its last digit changes) or begins the next ten (counted up from a last
// digit of 9); false otherwise, or when n needs a column more than the
// field has.  With SSE2 the field is changed in a register and stored
// with one 16-byte store, so that the copy of the field that follows is
// forwarded from the store (a load over a narrower store just written
// waits for it).
bool NumberField::Step(long n) {
  const long ten = n / 10, ones = n - ten * 10, last_ten = number_ / 10;
  const bool carry = ten == last_ten + 1 && ones == 0;
  if (ten != last_ten && !carry) return false;
  const size_t last = len_ - 3;  // the last digit
  const char digit = carry ? '9' : char('0' + ones);
#ifdef __SSE2__
  if (last >= 16) return false;
  const __m128i at = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i at_last = _mm_cmpeq_epi8(at, _mm_set1_epi8(char(last)));
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text_));
  x = _mm_or_si128(_mm_andnot_si128(at_last, x), _mm_and_si128(at_last, _mm_set1_epi8(digit)));
  if (carry) {
    unsigned nines = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('9'))));
    size_t carried = size_t(std::countl_one(nines << (31 - last)));  // the 9s that become 0s
    if (carried > last) return false;
    const __m128i bumped = _mm_set1_epi8(char(last - carried)), end = _mm_set1_epi8(char(last + 1));
    __m128i bump = _mm_and_si128(_mm_cmpeq_epi8(at, bumped),  // a digit + 1, a blank + ('1' - ' ')
                                 _mm_add_epi8(_mm_set1_epi8(1), _mm_and_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                                                                               _mm_set1_epi8('1' - ' ' - 1))));
    __m128i zeroed = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi8(at, bumped), _mm_cmpgt_epi8(end, at)),
                                   _mm_set1_epi8('0' - '9'));
    x = _mm_add_epi8(x, _mm_or_si128(bump, zeroed));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i *>(text_), x);
  return true;
#else
  char copy[sizeof text_];
  std::memcpy(copy, text_, sizeof copy);
  copy[last] = digit;
  for (size_t i = last; carry; i--) {
    char &c = copy[i];
    if (c != '9') {
      c = c == ' ' ? '1' : char(c + 1);
      break;
    }
    c = '0';
    if (i == 0) return false;
  }
  std::memcpy(text_, copy, sizeof copy);
  return true;
#endif
}

bool FieldRun::Renew(NumberField &field, long n) {
  return (size_ > 0 && n >= 100 && CarryPastTens()) || Start(field, n);  // size_ 0: not counted
}

bool FieldRun::Start(NumberField &field, long n) {
  std::string_view f = field.Of(n);
  if (f.size() > 16) return false;
  size_ = f.size();
  ones_ = n % 10;
  left_ = n < 10 ? 10 - n : 100 - n % 100;
  next_ = n;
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

// The field of a hundred, counted up from the field before it (whose
// tens were counted past 9): the carry taken on into the hundreds and
// beyond, a blank becoming 1; false where every digit carries (the
// field widens: NumberField writes it).
bool FieldRun::CarryPastTens() {
  char t[16];
  std::memcpy(t, &text_, sizeof t);
  t[size_ - 4] = '0';
  for (size_t i = size_ - 4; i-- > 0;) {
    if (t[i] == '9') {
      t[i] = '0';
      continue;
    }
    t[i] = t[i] == ' ' ? '1' : char(t[i] + 1);
    std::memcpy(&text_, t, sizeof t);
    left_ = 100;
    return true;
  }
  return false;
}
