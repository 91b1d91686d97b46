// The scanners of a record's bytes: where its text ends, and whether it
// holds what needs a closer look (a line end, a form feed, a tab to
// expand, a byte outside ASCII).  Each that has an SSE2 form has its
// plain one beside it.  They are the record loop's fast paths, and
// inline for it.
#ifndef QLNCL_SCAN_H
#define QLNCL_SCAN_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Bytes of the line end at p: 1 for LF, 2 for CR LF, 0 for none.
inline size_t LineEnd(const char *p, size_t avail) {
  if (avail >= 1 && p[0] == '\n') return 1;
  if (avail >= 2 && p[0] == '\r' && p[1] == '\n') return 2;
  return 0;
}

// Bytes at p, at most lim, of plain one-column text: ASCII from 0x0E up.
// It stops at anything that needs a closer look: a line end, a tab, a
// form feed, a byte outside ASCII.  Sixteen bytes are tested at a time
// with SSE2 (the last load may reach into the block's slack), eight
// without.
inline size_t PlainRun(const char *p, size_t lim) {
  size_t k = 0;
#ifdef __SSE2__
  const __m128i low = _mm_set1_epi8(0x0E);
  for (; k < lim; k += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    unsigned stop = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(x, low)));  // signed: >= 0x80 is below too
    if (stop) return std::min(lim, k + size_t(std::countr_zero(stop)));
  }
  return lim;
#else
  constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  for (; k + 8 <= lim; k += 8) {
    uint64_t x;
    std::memcpy(&x, p + k, 8);
    uint64_t stop = (x | ((x - ones * 0x0E) & ~x)) & highs;  // >= 0x80, or < 0x0E
    if (stop) {
      bool little = std::endian::native == std::endian::little;
      return k + size_t(little ? std::countr_zero(stop) : std::countl_zero(stop)) / 8;
    }
  }
  for (; k < lim; k++) {
    unsigned char c = static_cast<unsigned char>(p[k]);
    if (c >= 0x80 || c < 0x0E) break;
  }
  return k;
#endif
}

// True when none of the n bytes at p is at or above 0x80.  Eight bytes
// are tested at a time.
inline bool Ascii(const char *p, size_t n) {
  uint64_t high = 0;
  size_t k = 0;
  for (uint64_t x; k + 8 <= n; k += 8) high |= (std::memcpy(&x, p + k, 8), x);
  for (; k < n; k++) high |= static_cast<unsigned char>(p[k]);
  return (high & 0x8080808080808080u) == 0;
}

// True when the n bytes at p hold a form feed, or a tab to expand (tabs
// > 0).  With SSE2, sixteen bytes are tested at a time (the last load may
// reach into the block's slack).
inline bool FeedOrTab(const char *p, size_t n, long tabs) {
#ifdef __SSE2__
  const __m128i feed = _mm_set1_epi8('\f'), tab = _mm_set1_epi8(tabs > 0 ? '\t' : '\f');
  auto hits = [&](size_t k) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, feed), _mm_cmpeq_epi8(x, tab))));
  };
  size_t k = 0;
  for (; k + 16 <= n; k += 16)
    if (hits(k)) return true;
  return k < n && (hits(k) & ((1u << (n - k)) - 1));
#else
  return std::memchr(p, '\f', n) || (tabs > 0 && std::memchr(p, '\t', n));
#endif
}

// The first LF of the n bytes at p, or null.  With SSE2 the first 64
// (most lines of source are shorter) are searched inline, sixteen at a
// time, over the slack.
inline const char *FindNewline(const char *p, size_t n) {
#ifdef __SSE2__
  for (size_t k = 0; k < 64; k += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))));
    if (n - k < 16) hits &= (1u << (n - k)) - 1;
    if (hits) return p + k + std::countr_zero(hits);
    if (n - k <= 16) return nullptr;
  }
  return static_cast<const char *>(std::memchr(p + 64, '\n', n - 64));
#else
  return static_cast<const char *>(std::memchr(p, '\n', n));
#endif
}

// How far PlainEnd moves a record's text on to expand its indent of
// `indent` tabs: tabs - 1 columns a tab where the indent takes 64
// columns at most; not at all where it takes more (the caller expands
// that one itself).
inline size_t IndentShift(size_t indent, long tabs) {
  return indent * size_t(tabs) <= 64 ? indent * size_t(tabs - 1) : 0;
}

// The LF that ends the record at p, of which avail bytes are read, when
// its text is one the fast loop takes: fewer than w bytes (the LF at w or
// before, for a CR may come first) and no form feed; null otherwise.
// When tabs are expanded (kExpand), `indent` gets the tabs that begin it
// (of its first sixteen bytes), and `tabbed` tells whether it holds a
// tab after them.  Given `to`, the bytes are copied there as they are
// searched, the record's end and up to 15 bytes more (over the slack;
// where `wide`, 80 bytes at least), its indent as blanks and shifted by
// their number (tabs columns a tab) where the indent takes 64 columns
// at most: the rest of an indent's blanks are the caller's to write
// first.  A wider indent is not shifted, so that nothing is written
// past the 64 blanks' room.
// With SSE2 sixteen bytes are tested at a time, over the slack; the tabs
// are found in the same pass.  Where `wide`, the first 80 bytes are
// tested and copied at once (where at least as many are read), with no
// branch on which sixteen the record ends in: for records of 16 bytes or
// more, whose end falls in any of them; short records end in the first.
template <bool kExpand>
[[gnu::always_inline]] inline const char *PlainEnd(const char *p, size_t avail, long w, size_t &indent, bool &tabbed,
                                                    char *to = nullptr, long tabs = 1, bool wide = false) {
  size_t n = std::min(avail, size_t(w) + 1);
  indent = 0;
  tabbed = false;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n'), feed = _mm_set1_epi8('\f'), tab = _mm_set1_epi8('\t');
  __m128i x;
  unsigned ends, stops, tabs_here, tabs_before = 0;
  auto look = [&](size_t k) {
    x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf)));
    stops = ends | unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, feed)));
    tabs_here = kExpand ? unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, tab))) : 0;
  };
  auto stop = [&](size_t k) {
    size_t first = size_t(std::countr_zero(stops));
    tabbed = (tabs_before | (tabs_here & ((1u << first) - 1))) != 0;
    return k + first < n && (ends >> first & 1) ? p + k + first : nullptr;
  };
  // The indent is the run of tabs at 0 of the first sixteen bytes (a line
  // end or feed ends it); they are copied with any tab a blank: one after
  // the indent is the caller's to see (tabbed).
  auto put_first = [&](__m128i first, unsigned first_tabs) {
    indent = size_t(std::countr_one(first_tabs));
    if (!to) return;
    if (kExpand) {
      to += IndentShift(indent, tabs);
      first = _mm_xor_si128(first, _mm_and_si128(_mm_cmpeq_epi8(first, tab), _mm_set1_epi8('\t' ^ ' ')));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), first);
  };
  size_t k = 16;
  if (wide && avail >= 80) {  // the first 80 bytes at once: no branch on which sixteen the record ends in
    __m128i v[5];
    uint64_t stops64 = 0, tabs64 = 0;  // of the first 64; the last sixteen's apart
    unsigned stops_last = 0, tabs_last = 0;
    for (size_t j = 0; j < 5; j++) {
      v[j] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * j));
      unsigned s = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v[j], lf), _mm_cmpeq_epi8(v[j], feed))));
      unsigned t = kExpand ? unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v[j], tab))) : 0;
      if (j < 4) {
        stops64 |= uint64_t(s) << 16 * j;
        tabs64 |= uint64_t(t) << 16 * j;
      } else {
        stops_last = s;
        tabs_last = t;
      }
    }
    put_first(v[0], unsigned(tabs64 & 0xFFFF));
    if (to)
      for (size_t j = 1; j < 5; j++) _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 16 * j), v[j]);
    tabs64 &= ~((uint64_t(1) << indent) - 1);
    if (stops64 | stops_last) {
      size_t first = stops64 ? size_t(std::countr_zero(stops64)) : 64 + size_t(std::countr_zero(stops_last));
      uint64_t before = stops64 ? (stops64 & -stops64) - 1 : ~uint64_t(0);  // the bits below the first stop
      unsigned before_last = stops64 ? 0 : (stops_last & -stops_last) - 1;
      tabbed = ((tabs64 & before) | (tabs_last & before_last)) != 0;
      return first < n && p[first] == '\n' ? p + first : nullptr;
    }
    tabs_before = (tabs64 | tabs_last) != 0;
    k = 80;
  } else {
    look(0);
    put_first(x, tabs_here);
    tabs_here &= tabs_here + 1;
    if (stops) return stop(0);
  }
  for (; k < n; k += 16) {
    tabs_before |= tabs_here;
    look(k);
    if (to) _mm_storeu_si128(reinterpret_cast<__m128i *>(to + k), x);
    if (stops) return stop(k);
  }
  return nullptr;
#else
  const char *nl = static_cast<const char *>(std::memchr(p, '\n', n));
  if (!nl || std::memchr(p, '\f', size_t(nl - p))) return nullptr;
  if (kExpand) {
    size_t most = std::min<size_t>(size_t(nl - p), 16);
    while (indent < most && p[indent] == '\t') indent++;
    tabbed = std::memchr(p + indent, '\t', size_t(nl - p) - indent);
  }
  if (to) {
    to += IndentShift(indent, tabs);
    std::memcpy(to, p, size_t(nl - p));
    std::memset(to, ' ', indent);
  }
  return nl;
#endif
}

// The bytes of a record's text that ends at the LF nl and begins at p:
// less a CR before the LF.  Without a branch: where the text is empty,
// the LF itself is read for the byte before.
inline size_t TextBytes(const char *p, const char *nl) { return size_t(nl - p) - (nl[-(nl > p)] == '\r'); }

// The LF that ends the record at p, of which avail bytes are read, when
// its text (n bytes, told) is ASCII from w bytes to fewer than 4w, with no
// form feed: a record cut onto its lines as it is, or, with a tab
// (`tabbed`, looked for when tabs are expanded: kExpand), one to expand
// first; null otherwise.  With SSE2 sixteen bytes are tested at a time,
// over the slack, for all of these in one pass.
template <bool kExpand>
inline const char *CutEnd(const char *p, size_t avail, long w, size_t &n, bool &tabbed) {
  const size_t lim = std::min(avail, 4 * size_t(w) + 1);
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n'), feed = _mm_set1_epi8('\f'), tab = _mm_set1_epi8('\t');
  unsigned tabs_before = 0;
  for (size_t k = 0; k < lim; k += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf)));
    unsigned stops = ends | unsigned(_mm_movemask_epi8(_mm_or_si128(x, _mm_cmpeq_epi8(x, feed))));  // or >= 0x80
    unsigned tabs = kExpand ? unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, tab))) : 0;
    if (stops) {
      size_t first = size_t(std::countr_zero(stops));
      if (k + first >= lim || !(ends >> first & 1)) return nullptr;
      const char *nl = p + k + first;
      n = TextBytes(p, nl);
      tabbed = (tabs_before | (tabs & ((1u << first) - 1))) != 0;
      return long(n) >= w && long(n) < 4 * w ? nl : nullptr;
    }
    tabs_before |= tabs;
  }
  return nullptr;
#else
  const char *nl = static_cast<const char *>(std::memchr(p, '\n', lim));
  if (!nl) return nullptr;
  n = TextBytes(p, nl);
  if (long(n) < w || long(n) >= 4 * w || std::memchr(p, '\f', n) || !Ascii(p, n)) return nullptr;
  tabbed = kExpand && std::memchr(p, '\t', n);
  return nl;
#endif
}

#endif
