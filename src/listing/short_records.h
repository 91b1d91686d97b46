// Records counted 64 bytes at a time: the lines of a listing that only
// counts them (Composer::CountListing), where most records are short.
#ifndef QLNCL_SHORT_RECORDS_H
#define QLNCL_SHORT_RECORDS_H

#include <bit>
#include <cstdint>

#include "io/stream.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Bit k set where p[k] is c, for k below 64.
inline uint64_t BytesAre(const char *p, char c) {
#ifdef __SSE2__
  const __m128i x = _mm_set1_epi8(c);
  uint64_t bits = 0;
  for (int k = 0; k < 64; k += 16) {
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    bits |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, x)))) << k;
  }
  return bits;
#else
  uint64_t bits = 0;
  for (int k = 0; k < 64; k++) bits |= uint64_t(p[k] == c) << k;
  return bits;
#endif
}

// Counts, up to `most`, the records from in.p on whose line end (LF) is
// fewer than w bytes on, none holding a form feed, nor a tab when tabs
// are expanded (`expand`): records that are one line of their bytes, each
// of which RecordFormatter::CountPlain would count too.  The stream is
// left after the last; it stops before any record it cannot tell so,
// and 64 bytes before the data's end, for the careful count to go on.
// With w of 64 or more, every line end but a block's first is fewer
// than w bytes after the one before it, so only that one is measured.
inline long CountShortRecords(InStream &in, long w, bool expand, long most) {
  if (w < 64) return 0;
  const char *start = in.p, *block = in.p;  // the record's start; the 64 bytes looked at
  long k = 0;
  for (; k < most && in.end - block >= 64; block += 64) {
    uint64_t stops = BytesAre(block, '\f') | (expand ? BytesAre(block, '\t') : 0);
    uint64_t ends = BytesAre(block, '\n') & ((stops & -stops) - 1);  // those before the first stop
    if (!ends) {
      if (stops || block + 64 - start >= w) break;  // a record that may be long, or holds a stop
      continue;
    }
    if (block + std::countr_zero(ends) - start >= w) break;
    long n = std::popcount(ends);
    if (n > most - k) {  // only the first most - k line ends are taken
      uint64_t taken = 0;
      for (n = 0; n < most - k; n++) {
        taken |= ends & -ends;
        ends &= ends - 1;
      }
      ends = taken;
    }
    k += n;
    start = block + (63 - std::countl_zero(ends)) + 1;
    if (stops || k == most) break;
  }
  in.p = start;
  return k;
}

#endif
