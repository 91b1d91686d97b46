// The measurers of a record's bytes: how many columns they take
// (chars.h) up to a line's edge; where its text ends is scan.h's.  Each
// that has an SSE2 form has its plain one beside it.  They are the
// record loop's fast paths, and inline for it.
#ifndef QLNCL_MEASURE_H
#define QLNCL_MEASURE_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "listing/chars.h"
#include "listing/scan.h"

// The blanks of a tab at column col of a record: up to the next stop.
inline long TabBlanks(long col, long tabs) { return tabs - col % tabs; }

// True when the character at p is one a line's measure stops at: a line
// end, a form feed, a tab to expand (tabs > 0).
inline bool EndsMeasure(const char *p, long tabs) {
  unsigned char c = static_cast<unsigned char>(p[0]);
  return c < 0x0E && (c == '\r' ? p[1] == '\n' : c == '\n' || c == '\f' || (c == '\t' && tabs > 0));
}

// The careful measure of one character at p, or of a run of plain text:
// its bytes, with its columns in cols; 0 when the line that holds k of
// w columns ends before it (it needs a closer look: a line end, a form
// feed, a tab to expand when tabs > 0; or it would cross the edge).
inline size_t MeasureChar(const char *p, size_t n, long w, long tabs, long k, long &cols) {
  unsigned char c = static_cast<unsigned char>(p[0]);
  if (c >= 0x80) {
    int width;
    size_t len = CharAt(p, 4, width);
    cols = width;
    return k + cols > w && cols > 0 && k > 0 ? 0 : len;
  }
  if (!EndsMeasure(p, tabs)) {
    if (k >= w) return 0;
    bool alone = static_cast<signed char>(p[1]) < 0;  // as a blank between words of another script
    size_t len = alone ? 1 : std::max<size_t>(PlainRun(p, std::min(n, size_t(w - k))), 1);
    cols = long(len);
    return len;
  }
  return 0;
}

// The columns of the three-byte character at s when it is one of those
// measured together (CJK text): lead E1 to EF but ED, whose characters
// may be surrogates (E0 may be overlong), and two continuation bytes;
// -1 for any other.
inline int ThreeWidth(const unsigned char *s) {
  unsigned c = s[0], c1 = s[1], c2 = s[2];
  if (c - 0xE1 > 0xEF - 0xE1 || c == 0xED || ((c1 | c2 << 8) & 0xC0C0) != 0x8080) return -1;
  return ThreeByteWidth(c, c1, c2);
}

// Of the first `most` (at most 5) three-byte characters at p, how many
// are such one after another; their columns in cols.  The plain form
// takes them one by one.
inline size_t ThreesPlain(const char *p, size_t most, long &cols) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(p);
  size_t i = 0;
  cols = 0;
  for (int width; i < most && (width = ThreeWidth(s + 3 * i)) >= 0; i++) cols += width;
  return i;
}

#ifdef __SSE2__
// The same over sixteen bytes at once (the load may reach into the
// block's slack): the leads at 0, 3, 6, 9 and 12 and the continuation
// bytes after each are checked together, and the widths of five looked
// up without a branch (Japanese text changes between blocks of one width
// and blocks of mixed widths every few characters).
inline size_t Threes(const char *p, size_t most, long &cols) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  auto bits = [](__m128i v) { return unsigned(_mm_movemask_epi8(v)); };
  __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(char(0xE0))), _mm_cmplt_epi8(x, _mm_set1_epi8(char(0xF0))));
  lead = _mm_andnot_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(char(0xED))), lead);
  unsigned cont = bits(_mm_cmplt_epi8(x, _mm_set1_epi8(char(0xC0))));  // 0x80 to 0xBF
  unsigned broken = (~bits(lead) & 0x1249) | (~cont & 0x6DB6) | ~0u << 3 * most;
  size_t chars = size_t(std::countr_zero(broken)) / 3;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(p);
  auto width = [s](size_t j) { return ThreeByteWidth(s[j], s[j + 1], s[j + 2]); };
  if (chars == 5) {  // the usual: added in a tree, not one after another
    cols = (width(0) + width(3)) + (width(6) + width(9)) + width(12);
    return 5;
  }
  cols = 0;
  for (size_t j = 0; j < 3 * chars; j += 3) cols += width(j);
  return chars;
}
#else
inline size_t Threes(const char *p, size_t most, long &cols) { return ThreesPlain(p, most, cols); }
#endif

// The three-byte characters at p, of n bytes, one after another (CJK
// text), as far as they go on a line that holds k of w columns (`edge`
// tells when the next does not); adds their columns to k and returns
// their bytes.  They are taken five at a time while five fit whatever
// their widths, then one by one up to the edge.  It stops at anything
// else, and at the leads E0 and ED.
inline size_t MeasureThrees(const char *p, size_t n, long w, long &k, bool &edge) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(p);
  size_t i = 0;
  for (;;) {
    // Those that start before n (i may be past it) and go on the line whatever their widths.
    size_t most = i + 12 < n && k + 10 <= w ? 5
                  : i >= n                  ? 0
                                            : std::min<size_t>({5, (n - i + 2) / 3, size_t(std::max(w - k, 0L)) / 2});
    if (most > 0) {
      long cols;
      size_t chars = Threes(p + i, most, cols);
      k += cols;
      if (chars == 5) {  // the usual step, by a constant: the next load need not wait for this block's tests
        i += 15;
        continue;
      }
      i += 3 * chars;
      if (chars < most) return i;
    }
    int width = i < n ? ThreeWidth(s + i) : -1;  // at the edge
    if (width < 0) return i;
    if (k + width > w && width > 0 && k > 0) return edge = true, i;
    k += width;
    i += 3;
  }
}

#ifdef __SSE2__
// The sum of the sixteen bytes of v (popcount is not in every x86-64).
inline long ByteSum(__m128i v) {
  __m128i s = _mm_sad_epu8(v, _mm_setzero_si128());
  return _mm_cvtsi128_si32(s) + _mm_extract_epi16(s, 4);
}

// Columns of the two-byte characters that begin at the bytes of leads
// (0xFF in each, 0 elsewhere) in the sixteen bytes x at p.  The lead byte
// of one names its block of 64 code points: those in the run of blocks
// of one width that holds the first (a run of Cyrillic, of Greek) are
// counted together, the others one by one.
inline long TwoByteColumns(__m128i x, const char *p, __m128i leads) {
  unsigned bits = unsigned(_mm_movemask_epi8(leads));
  if (!bits) return 0;
  WidthRun run = RunOf(p[std::countr_zero(bits)] & 0x1Fu);
  __m128i first = _mm_set1_epi8(char(0xC0 | run.first)), last = _mm_set1_epi8(char(0xC0 | run.last));
  __m128i in = run.width == kMixedWidths ? _mm_setzero_si128()
                                   : _mm_andnot_si128(_mm_or_si128(_mm_cmplt_epi8(x, first), _mm_cmpgt_epi8(x, last)), leads);
  long cols = ByteSum(_mm_and_si128(in, _mm_set1_epi8(char(run.width))));
  for (unsigned each = bits & ~unsigned(_mm_movemask_epi8(in)); each; each &= each - 1) {
    const char *s = p + std::countr_zero(each);
    cols += WidthOf(int32_t((s[0] & 0x1F) << 6 | (s[1] & 0x3F)));
  }
  return cols;
}

// The characters that lie whole in the first min(n, 16) bytes at p (the
// load may reach into the block's slack), up to the first that needs a
// closer look: what is measured in bulk is plain text from 0x0E up and
// the two-byte characters.  Returns their bytes, with their columns in
// cols.
[[gnu::always_inline]] inline size_t MeasureBlock(const char *p, size_t n, long &cols) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  auto below = [x](int c) {  // signed: every byte from 0x80 is below any of ASCII
    return _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(c)));
  };
  auto bits = [](__m128i v) { return unsigned(_mm_movemask_epi8(v)); };
  __m128i plain = _mm_andnot_si128(below(0x0E), _mm_set1_epi8(-1)), lead = _mm_andnot_si128(below(0xC2), below(0xE0));
  unsigned cont = bits(below(0xC0));
  unsigned bad = (cont ^ bits(lead) << 1) | ~(bits(plain) | cont | bits(lead)) | ~0u << std::min<size_t>(n, 16);
  unsigned ends = (bits(plain) | bits(lead) << 1) & ((1u << std::countr_zero(bad)) - 1);
  int len = std::bit_width(ends);
  const __m128i at = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m128i taken = _mm_cmplt_epi8(at, _mm_set1_epi8(char(len)));
  cols = ByteSum(_mm_and_si128(_mm_and_si128(plain, taken), _mm_set1_epi8(1))) + TwoByteColumns(x, p, _mm_and_si128(lead, taken));
  return size_t(len);
}

// Of the sixteen bytes x, those of plain text (from 0x0E, and `tab`)
// and the leads from first to last of two-byte characters, each taking
// `width` columns, and the continuation bytes: a bit each, and their
// columns (0 for continuation bytes).
struct TwoByteText {
  unsigned known, leads, conts;
  __m128i columns;
};
[[gnu::always_inline]] inline TwoByteText LookAt(__m128i x, __m128i first, __m128i last, __m128i width, __m128i tab) {
  auto bits = [](__m128i v) { return unsigned(_mm_movemask_epi8(v)); };
  __m128i plain = _mm_or_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x0D)), _mm_cmpeq_epi8(x, tab));
  __m128i lead = _mm_andnot_si128(_mm_or_si128(_mm_cmplt_epi8(x, first), _mm_cmpgt_epi8(x, last)), _mm_set1_epi8(-1));
  unsigned leads = bits(lead), conts = bits(_mm_cmplt_epi8(x, _mm_set1_epi8(char(0xC0))));  // 0x80 to 0xBF
  return {bits(plain) | leads | conts, leads, conts, _mm_or_si128(_mm_and_si128(plain, _mm_set1_epi8(1)), _mm_and_si128(lead, width))};
}

// Whole blocks of sixteen of the n bytes at p that hold plain text (a
// tab too when tabs are not expanded) and two-byte characters of the run
// of blocks of one width that holds the first in the first block, and the
// last fewer than sixteen, as many as go on a line that holds k of w
// columns, and of the block where the line's edge falls the characters
// before it (`edge` tells); adds their columns to k and returns their
// bytes.  Each block is taken whole and the next read at once, waiting on
// no test of this one: a character's columns are counted at its lead, a
// character cut by a block's end is checked with the next block (a lead
// and only a lead comes before each continuation byte) and given back
// when that block is not taken.
[[gnu::always_inline]] inline size_t MeasureWholeBlocks(const char *p, size_t n, long w, long tabs, long &k, bool &edge) {
  auto bits = [](__m128i v) { return unsigned(_mm_movemask_epi8(v)); };
  if (n < 16) return 0;
  auto load = [p](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at)); };
  __m128i x = load(0);
  unsigned leads = bits(_mm_andnot_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(char(0xC2))), _mm_cmplt_epi8(x, _mm_set1_epi8(char(0xE0)))));
  WidthRun run = leads ? RunOf(p[std::countr_zero(leads)] & 0x1Fu) : WidthRun{0, 0, kMixedWidths};
  if (run.width == kMixedWidths) run = {31, 0, 0};  // no lead from the first's to the last's
  const __m128i first = _mm_set1_epi8(char(0xC0 | run.first)), last = _mm_set1_epi8(char(0xC0 | run.last));
  const __m128i width = _mm_set1_epi8(char(run.width)), tab = _mm_set1_epi8(tabs > 0 ? 0x0E : '\t');
  const __m128i at = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  size_t i = 0;
  unsigned cut = 0;  // 1 when the last block taken ends with a lead
  for (; i + 16 <= n; i += 16, x = load(i)) {
    TwoByteText t = LookAt(x, first, last, width, tab);
    long cols = ByteSum(t.columns);
    if (t.known != 0xFFFF || t.conts != ((t.leads << 1 | cut) & 0xFFFF)) break;
    if (k + cols > w) {  // the edge: the characters before the first that takes the line past w
      __m128i upto = _mm_add_epi8(t.columns, _mm_slli_si128(t.columns, 1));  // the columns up to each byte, 32 at most
      upto = _mm_add_epi8(upto, _mm_slli_si128(upto, 2));
      upto = _mm_add_epi8(upto, _mm_slli_si128(upto, 4));
      upto = _mm_add_epi8(upto, _mm_slli_si128(upto, 8));
      unsigned over = bits(_mm_cmpgt_epi8(upto, _mm_set1_epi8(char(std::max(w - k, -1L)))));
      size_t take = size_t(std::countr_zero(over));  // a lead or plain byte, or 0
      if (take == 0) break;
      k += ByteSum(_mm_and_si128(t.columns, _mm_cmplt_epi8(at, _mm_set1_epi8(char(take)))));
      edge = true;
      return i + take;
    }
    k += cols;
    cut = t.leads >> 15;
  }
  if (i < n && i + 16 > n) {  // the last bytes, a lead among them read with its continuation byte
    size_t m = n - i;
    TwoByteText t = LookAt(x, first, last, width, tab);
    unsigned in = (1u << m) - 1, lead_last = t.leads >> (m - 1) & 1;
    long cols = ByteSum(_mm_and_si128(t.columns, _mm_cmplt_epi8(at, _mm_set1_epi8(char(m)))));
    if ((t.known & in) == in && (t.conts & in) == ((t.leads << 1 | cut) & in) && (t.conts >> m & 1) >= lead_last &&
        k + cols <= w) {
      k += cols;
      return n + lead_last;
    }
  }
  k -= long(cut) * run.width;
  return i - cut;
}
#else
inline size_t MeasureBlock(const char *, size_t, long &) { return 0; }  // every character measured carefully
inline size_t MeasureWholeBlocks(const char *, size_t, long, long, long &, bool &) { return 0; }
#endif

// How far a line that holds col of w columns goes on over the n bytes
// at p: whole characters up to the first that needs a closer look (a
// line end, a form feed, a tab to expand when tabs > 0) or would cross
// the edge.  Adds their columns to col and returns their bytes.  A
// character that starts before n is read whole: the bytes after n hold
// its end, or something that ends it (a line end, the zeros after the
// input's last byte).  Plain text and two-byte characters are measured
// sixteen bytes at a time, CJK text five characters at a time (each
// chosen by the byte it starts at), while they go on the line whole; a
// block that does not is measured character by character.
[[gnu::always_inline]] inline size_t Measure(const char *p, size_t n, long w, long tabs, long &col) {
  long k = col;  // a copy the compiler may keep in a register
  size_t i = 0, careful_to = 0;
  while (i < n) {
    long cols;
    size_t len = 0;
    bool blocks = i >= careful_to;
    if (blocks && static_cast<unsigned char>(p[i]) < 0xE0) {  // plain text and two-byte characters
      bool edge = false;
      size_t whole = MeasureWholeBlocks(p + i, n - i, w, tabs, k, edge);
      i += whole;
      if (edge) break;
      if (whole > 0) continue;
      len = MeasureBlock(p + i, n - i, cols);
      if (len > 0 && k + cols <= w) {
        k += cols;
        i += len;
        continue;
      }
    } else if (blocks) {  // CJK text
      bool edge = false;
      len = MeasureThrees(p + i, n - i, w, k, edge);
      i += len;
      if (edge) break;
      if (len > 0) continue;
    }
    if (blocks) careful_to = i + std::max<size_t>(len, 1);  // where the edge falls, or what stopped the blocks
    len = MeasureChar(p + i, n - i, w, tabs, k, cols);
    if (len == 0) break;
    k += cols;
    i += len;
  }
  col = k;
  return i;
}

// True when the n bytes of a record's text fit on its first output line:
// no form feed, no tab to expand, fewer than w columns.  Fewer than w
// bytes always fit, for no character takes more columns than bytes; w
// bytes of ASCII or more never do, and 2w bytes seldom do (they are left
// to the wrap, which measures as quickly).  What was measured of a record
// that does not fit is kept in `bytes` and `cols`, for the wrap to go on
// from.
bool MeasureHead(const char *p, size_t n, long w, long tabs, size_t &bytes, long &cols);

inline bool Fits(const char *p, size_t n, long w, long tabs, size_t &bytes, long &cols) {
  if (long(n) < w) return !FeedOrTab(p, n, tabs);
  if (long(n) >= 2 * w || (Ascii(p, 16) && Ascii(p, size_t(w)))) return false;  // other scripts seen in the first 16 (over the slack)
  return MeasureHead(p, n, w, tabs, bytes, cols);
}

#endif
