// Record formatter.
//
// A record is one line of the input, whatever its length.  Its line end
// (LF, or CR LF) is written as LF; a last line without one is given one.
// An output line carries at most W = ln_length - 7 columns of the record
// (columns as printed, chars.h), after the number field on the first line
// and after the continuation prefix on the others:
//
//     <margin><number, right-aligned in 5>: <at most W columns>
//     <margin>     : <at most W columns>
//     <margin>     : <the rest, ended by the line end>
//
// Before a character of c > 0 columns goes on a line that holds k > 0,
// the line is ended when k + c > W: a wide character never straddles the
// edge, a zero-width one stays with the character before it, and one
// wider than W stands alone.  The line end counts one column, so a record
// of exactly W columns is followed by an empty continuation line.
//
// A form feed is not copied and takes no column; the record tells its
// page to end.  With tb_length > 0 a tab becomes blanks up to the next
// multiple of tb_length columns, counted over the whole record, as if the
// line were expanded first and wrapped afterwards.
//
// Two paths: a record that lies whole in the input block and fits on its
// first line, or whose every byte takes a column, is written in one go
// (PutWhole); any other is wrapped an output line's piece at a time
// (Wrapper).  What the first path did is handed over to the second
// (Written): nothing written, the start of the first line written, or
// the whole record.  Runs of records that fit as they are, the most of
// any listing, are written by one loop before either (PutPlain).

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "record.h"

#include "chars.h"

namespace {

// The continuation prefix, in a block that may be copied a word at a time.
constexpr char kContinuedBlock[16] = "     : ";
constexpr std::string_view kContinued(kContinuedBlock, 7);
constexpr char kBlanks[17] = "                ";

// Bytes of the line end at p: 1 for LF, 2 for CR LF, 0 for none.
size_t LineEnd(const char *p, size_t avail) {
  if (avail >= 1 && p[0] == '\n') return 1;
  if (avail >= 2 && p[0] == '\r' && p[1] == '\n') return 2;
  return 0;
}

// Bytes at p, at most lim, of plain one-column text: ASCII from 0x0E up.
// It stops at anything that needs a closer look: a line end, a tab, a
// form feed, a byte outside ASCII.  Sixteen bytes are tested at a time
// with SSE2 (the last load may reach into the block's slack), eight
// without.
size_t PlainRun(const char *p, size_t lim) {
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
bool Ascii(const char *p, size_t n) {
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
  if (c >= 0x0E || (c == '\r' ? p[1] != '\n' : c != '\n' && c != '\f' && (c != '\t' || tabs == 0))) {
    if (k >= w) return 0;
    bool alone = static_cast<signed char>(p[1]) < 0;  // as a blank between words of another script
    size_t len = alone ? 1 : std::max<size_t>(PlainRun(p, std::min(n, size_t(w - k))), 1);
    cols = long(len);
    return len;
  }
  return 0;
}

// The three-byte characters at p, of n bytes, one after another (CJK
// text: its characters seldom share a block of 64 code points, so each
// is looked up), as far as they go on a line that holds k of w columns;
// adds their columns to k and returns their bytes.  It stops at anything
// else, and at the leads E0 and ED, whose characters may be overlong or
// surrogates.
inline size_t MeasureThrees(const char *p, size_t n, long w, long &k) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(p);
  size_t i = 0;
  for (; i < n; i += 3) {
    unsigned c = s[i], c1 = s[i + 1], c2 = s[i + 2];
    if (c - 0xE1 > 0xEF - 0xE1 || c == 0xED || ((c1 | c2 << 8) & 0xC0C0) != 0x8080) break;
    int cols = Width(utf8proc_int32_t((c & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F)));
    if (k + cols > w && cols > 0 && k > 0) break;
    k += cols;
  }
  return i;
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
  __m128i in = run.width == kMixed ? _mm_setzero_si128()
                                   : _mm_andnot_si128(_mm_or_si128(_mm_cmplt_epi8(x, first), _mm_cmpgt_epi8(x, last)), leads);
  long cols = ByteSum(_mm_and_si128(in, _mm_set1_epi8(char(run.width))));
  for (unsigned each = bits & ~unsigned(_mm_movemask_epi8(in)); each; each &= each - 1) {
    const char *s = p + std::countr_zero(each);
    cols += WidthOf(utf8proc_int32_t((s[0] & 0x1F) << 6 | (s[1] & 0x3F)));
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
#else
inline size_t MeasureBlock(const char *, size_t, long &) { return 0; }  // every character measured carefully
#endif

// How far a line that holds col of w columns goes on over the n bytes
// at p: whole characters up to the first that needs a closer look (a
// line end, a form feed, a tab to expand when tabs > 0) or would cross
// the edge.  Adds their columns to col and returns their bytes.  A
// character that starts before n is read whole: the bytes after n hold
// its end, or something that ends it (a line end, the zeros after the
// input's last byte).  Sixteen bytes are measured at a time while they
// go on the line whole; a block that does not is measured character by
// character.
[[gnu::always_inline]] inline size_t Measure(const char *p, size_t n, long w, long tabs, long &col) {
  long k = col;  // a copy the compiler may keep in a register
  size_t i = 0, careful_to = 0;
  while (i < n) {
    long cols;
    size_t len = i < careful_to ? 0 : MeasureBlock(p + i, n - i, cols);
    if (len > 0 && k + cols <= w) {  // plain text and two-byte characters
      k += cols;
      i += len;
      continue;
    }
    if (len == 0 && i >= careful_to && (len = MeasureThrees(p + i, n - i, w, k)) > 0) {  // CJK text
      i += len;
      continue;
    }
    if (i >= careful_to) careful_to = i + std::max<size_t>(len, 1);  // where the edge falls, or what stopped both
    len = MeasureChar(p + i, n - i, w, tabs, k, cols);
    if (len == 0) break;
    k += cols;
    i += len;
  }
  col = k;
  return i;
}

// What the one-go path did with a record, for the careful path to go on
// from: nothing written, the start of its first line written, or the
// whole record.  The start is its bytes of the record and its columns
// (measured first, then written); the hand-over itself goes back in a
// register, so that the next record does not wait on a store.
enum class Written { kNothing, kStart, kWhole };
struct Start {
  size_t bytes = 0;
  long cols = 0;
  long lines = 1;  // of a whole record
};

// True when the n bytes of a record's text fit on its first output line:
// no form feed, no tab to expand, fewer than w columns.  Fewer than w
// bytes always fit, for no character takes more columns than bytes; w
// bytes of ASCII or more never do, and 2w bytes seldom do (they are left
// to the wrap, which measures as quickly).  What was measured of a record
// that does not fit is kept in head, for the wrap to go on from.
bool MeasureHead(const char *p, size_t n, long w, long tabs, Start &head);

bool Fits(const char *p, size_t n, long w, long tabs, Start &head) {
  if (long(n) < w) return !FeedOrTab(p, n, tabs);
  if (long(n) >= 2 * w || Ascii(p, size_t(w))) return false;
  return MeasureHead(p, n, w, tabs, head);
}

// The measuring part of Fits, out of line, so that the path of the short
// records stays small.
[[gnu::noinline]] bool MeasureHead(const char *p, size_t n, long w, long tabs, Start &head) {
  head.bytes = Measure(p, n, w, tabs, head.cols);
  return head.bytes == n && head.cols < w;
}

// Copies n bytes sixteen at a time: up to 16 more are read and written,
// over the slack of both blocks.
inline void CopyShort(char *to, const char *from, size_t n) {
  static_assert(kSlack >= 16);
  std::memcpy(to, from, 16);
  for (size_t k = 16; k < n; k += 16) std::memcpy(to + k, from + k, 16);
}

// Writes at q the end of an output line and the start of a continuation
// line with a margin of m (up to 16 bytes more over the slack); returns
// the bytes it takes.
inline size_t PutContinuation(char *q, size_t m) {
  q[0] = '\n';
  if (m) std::memset(q + 1, ' ', m);
  CopyShort(q + 1 + m, kContinued.data(), kContinued.size());
  return 1 + m + kContinued.size();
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

// The LF that ends the record at p, of which avail bytes are read, when
// its text is one the fast loop takes: fewer than w bytes (the LF at w or
// before, for a CR may come first) and no form feed; null otherwise.
// When tabs are expanded (kExpand), `tabbed` tells whether it holds one.
// With SSE2 sixteen bytes are tested at a time, over the slack.
template <bool kExpand>
inline const char *PlainEnd(const char *p, size_t avail, long w, bool &tabbed) {
  size_t n = std::min(avail, size_t(w) + 1);
  tabbed = false;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n'), feed = _mm_set1_epi8('\f'), tab = _mm_set1_epi8('\t');
  unsigned tabs_before = 0;
  for (size_t k = 0; k < n; k += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf)));
    unsigned stops = ends | unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, feed)));
    unsigned tabs_here = kExpand ? unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, tab))) : 0;
    if (stops) {
      size_t first = size_t(std::countr_zero(stops));
      tabbed = (tabs_before | (tabs_here & ((1u << first) - 1))) != 0;
      return k + first < n && (ends >> first & 1) ? p + k + first : nullptr;
    }
    tabs_before |= tabs_here;
  }
  return nullptr;
#else
  const char *nl = static_cast<const char *>(std::memchr(p, '\n', n));
  if (!nl || std::memchr(p, '\f', size_t(nl - p))) return nullptr;
  tabbed = kExpand && std::memchr(p, '\t', size_t(nl - p));
  return nl;
#endif
}

// The blanks of a tab at column col of a record: up to the next stop.
inline long TabBlanks(long col, long tabs) { return tabs - col % tabs; }

// Writes to q the n bytes of ASCII text at p with their tabs expanded, as
// far as they go in w columns (a tab's blanks in fewer) and up to anything
// else that needs a closer look; head gets the bytes taken and the columns
// written.
void Expand(const char *p, size_t n, long w, long tabs, char *q, Start &head) {
  size_t i = 0;
  long col = 0;
  for (;;) {
    size_t k = PlainRun(p + i, std::min(n - i, size_t(w - col)));
    CopyShort(q + col, p + i, k);
    col += long(k);
    i += k;
    if (col == w || i == n || p[i] != '\t') break;
    size_t run = 1;  // of tabs, as an indent is
    while (i + run < n && p[i + run] == '\t') run++;
    long blanks = TabBlanks(col, tabs) + long(run - 1) * tabs;
    if (col + blanks >= w) break;
    for (long b = 0; b < blanks; b += 16) std::memcpy(q + col + b, kBlanks, 16);  // over the slack
    col += blanks;
    i += run;
  }
  head.bytes = i;
  head.cols = col;
}

// Writes to q the n bytes of text at p, of w bytes or more, each byte
// one column (ASCII, no form feed, no tab to expand), cut every w bytes
// onto continuation lines with a margin of m, and its line end; returns
// the bytes written and adds the lines to `lines`.
size_t Cut(const char *p, size_t n, size_t w, size_t m, char *q, long &lines) {
  size_t put = 0;
  for (size_t at = 0;; at += w) {
    size_t piece = std::min(n - at, w);
    std::memcpy(q + put, p + at, piece);
    put += piece;
    if (piece < w) break;  // the last, which may be empty
    put += PutContinuation(q + put, m);
    lines++;
  }
  q[put] = '\n';
  return put + 1;
}

// Of a record of n bytes that does not fit as it is, writes at q (after
// the lead bytes of margin and number) and commits the start of its first
// line, when Fits measured one or its tabs can be expanded here; or the
// whole record, its tabs expanded, when it fits so, or cut when each of
// its bytes takes a column (a record of 4w bytes or more is left to the
// wrap, which looks at it once where this looks twice).
[[gnu::noinline]] Written PutStart(InStream &in, OutStream &out, char *q, size_t lead, size_t n, const char *next,
                                   const Layout &layout, Start &head) {
  const long w = layout.wrap, tabs = layout.tb_length;
  size_t written = head.bytes;  // after the lead
  if (written == 0 && long(n) >= w && long(n) < 4 * w && !FeedOrTab(in.p, n, tabs) && Ascii(in.p, n)) {
    out.Commit(lead + Cut(in.p, n, size_t(w), size_t(layout.leftmargin), q + lead, head.lines));
    in.p = next;
    return Written::kWhole;
  }
  if (written > 0) {
    CopyShort(q + lead, in.p, written);
  } else if (tabs > 0 && long(n) < w) {  // it holds a tab or a form feed; expanded, w bytes never fit
    Expand(in.p, n, w, tabs, q + lead, head);
    written = size_t(head.cols);
    if (head.bytes == n && head.cols < w) {
      q[lead + written] = '\n';
      out.Commit(lead + written + 1);
      in.p = next;
      return Written::kWhole;
    }
  }
  if (head.bytes > 0) out.Commit(lead + written);
  in.p += head.bytes;
  return head.bytes > 0 ? Written::kStart : Written::kNothing;
}

// A record that lies whole in the buffer and fits, its tabs expanded or
// not, is written in one go, straight into the output block; of one that
// does not, the start of its first line may be (PutStart).
Written PutWhole(InStream &in, OutStream &out, const Layout &layout, std::string_view number, Start &head) {
  const char *nl = FindNewline(in.p, size_t(in.end - in.p));
  if (!nl && !in.AtEof()) {
    in.Refill();
    nl = FindNewline(in.p, size_t(in.end - in.p));
  }
  if (!nl && !in.AtEof()) return Written::kNothing;
  const char *text_end = nl ? nl : in.end, *next = nl ? nl + 1 : in.end;
  if (nl && nl > in.p && nl[-1] == '\r') text_end--;
  const long w = layout.wrap, tabs = layout.tb_length;
  size_t n = size_t(text_end - in.p), m = size_t(layout.leftmargin), lead = m + number.size();
  char *q = out.Room(lead + std::max(n, size_t(w)) + 1 + n / size_t(w) * (1 + m + kContinued.size()));
  if (!q) return Written::kNothing;
  if (m) std::memset(q, ' ', m);
  CopyShort(q + m, number.data(), number.size());
  if (!Fits(in.p, n, w, tabs, head)) return PutStart(in, out, q, lead, n, next, layout, head);
  CopyShort(q + lead, in.p, n);
  q[lead + n] = '\n';
  out.Commit(lead + n + 1);
  in.p = next;
  return Written::kWhole;
}

// Any record, taken an output line's piece at a time and wrapped at w
// columns.
class Wrapper {
 public:
  // Goes on from a line that holds col columns.
  Wrapper(InStream &in, OutStream &out, const Layout &layout, long col)
      : in_(in), out_(out), margin_(layout.leftmargin), w_(layout.wrap), tabs_(layout.tb_length), col_(col),
        pos_(col) {}

  long Put(bool &feed) {
    for (;;) {
      if (out_.err) return lines_;  // nothing more can be written
      size_t avail = in_.Ensure(4);
      size_t end = LineEnd(in_.p, avail);
      if (avail == 0 || end > 0) {  // the line end takes a column
        if (col_ >= w_) NewLine();
        out_.Put('\n');
        in_.p += end;
        return lines_;
      }
      unsigned char c = static_cast<unsigned char>(*in_.p);
      if (c == '\f') {
        feed = true;
        in_.p++;
      } else if (c == '\t' && tabs_ > 0) {
        PutBlanks(TabBlanks(pos_, tabs_));
        in_.p++;
      } else if (c >= 0x80) {
        PutPiece(in_.AtEof() ? avail : avail - 3);
      } else {  // a run of plain text, or one control character
        if (col_ >= w_) NewLine();
        size_t k = std::max<size_t>(PlainRun(in_.p, std::min(avail, size_t(w_ - col_))), 1);
        col_ += long(k);
        pos_ += long(k);
        out_.Put(in_.p, k);
        in_.p += k;
      }
    }
  }

 private:
  // As much of the line as goes on this output line (the bytes after n
  // may end a character, never start one), or a new output line when
  // the next character does not fit.
  void PutPiece(size_t n) {
    long col = col_;
    size_t k = Measure(in_.p, n, w_, tabs_, col);
    if (k == 0) return NewLine();
    out_.Put(in_.p, k);
    in_.p += k;
    pos_ += col - col_;
    col_ = col;
  }

  // The n blanks of a tab, over as many output lines as they need.
  void PutBlanks(long n) {
    while (n > 0) {
      if (col_ >= w_) NewLine();
      long k = std::min(n, w_ - col_);
      out_.PutRun(' ', k);
      col_ += k;
      pos_ += k;
      n -= k;
    }
  }

  // Ends the output line and starts a continuation line.
  [[gnu::always_inline]] void NewLine() {
    size_t m = size_t(margin_);
    if (char *q = out_.Room(1 + m + kContinued.size())) {
      out_.Commit(PutContinuation(q, m));
    } else {
      out_.Put('\n');
      out_.PutRun(' ', margin_);
      out_.Put(kContinued);
    }
    lines_++;
    col_ = 0;
  }

  InStream &in_;
  OutStream &out_;
  const long margin_, w_, tabs_;
  long lines_ = 1, col_, pos_;  // col_: on this output line; pos_: in the record
};

// The careful path, kept out of the fast one.
[[gnu::noinline]] long PutWrapped(InStream &in, OutStream &out, const Layout &layout, std::string_view number,
                                  Written written, const Start &head, bool &feed) {
  if (written == Written::kNothing) {
    out.PutRun(' ', layout.leftmargin);
    out.Put(number);
  }
  return Wrapper(in, out, layout, head.cols).Put(feed);
}

}  // namespace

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

namespace {

// The loop of PutPlain.  It keeps both blocks' positions in registers
// (a byte stored through a char pointer could otherwise be any stream's
// member, to be read again), and writes each record as PutWhole would:
// margin, number field, text (its tabs expanded, kExpand), LF.  The
// field is changed at every tenth record only; in between, the last
// digit is set in the copy.  A record that holds a form feed, that takes
// w columns or more, or that does not lie whole in the input block stops
// it, as does an output block without room for the widest line.
template <bool kExpand>
long PutPlainRun(InStream &in, OutStream &out, const Layout &layout, NumberField &field, long number, long most) {
  const long w = layout.wrap, tabs = layout.tb_length;
  const size_t m = size_t(layout.leftmargin), widest = m + 24 + size_t(w) + 1;  // the longest field is 21
  char *const start = out.Room(widest);
  if (!start) return 0;
  char *q = start, *const lim = start + out.Free();
  const char *p = in.p, *const end = in.end;
  std::string_view f;
  long k = 0, ones = 0;  // the last digit of the record's number
  for (; k < most && size_t(lim - q) >= widest; k++) {
    bool tabbed;
    const char *nl = PlainEnd<kExpand>(p, size_t(end - p), w, tabbed);
    if (!nl) break;
    size_t n = size_t(nl - p) - (nl > p && nl[-1] == '\r');
    if (long(n) >= w) break;
    if (k == 0) {
      f = field.Of(number);
      ones = number % 10;
    } else if (++ones == 10) {
      f = field.Of(number + k);
      ones = 0;
    }
    if (m) std::memset(q, ' ', m);
    CopyShort(q + m, f.data(), f.size());
    char *text = q + m + f.size();
    text[-3] = char('0' + ones);
    if (tabbed) {
      Start head;
      Expand(p, n, w, tabs, text, head);
      if (head.bytes < n || head.cols >= w) break;  // expanded, it does not fit
      n = size_t(head.cols);
    } else {
      CopyShort(text, p, n);
    }
    text[n] = '\n';
    q = text + n + 1;
    p = nl + 1;
  }
  out.Commit(size_t(q - start));
  in.p = p;
  return k;
}

}  // namespace

long RecordFormatter::PutPlain(InStream &in, long number, long most) {
  return layout_.tb_length > 0 ? PutPlainRun<true>(in, out_, layout_, field_, number, most)
                               : PutPlainRun<false>(in, out_, layout_, field_, number, most);
}

long RecordFormatter::PutLine(InStream &in, long number, bool &feed) {
  std::string_view f = field_.Of(number);
  feed = false;
  Start head;
  Written written = PutWhole(in, out_, layout_, f, head);
  if (written == Written::kWhole) return head.lines;
  return PutWrapped(in, out_, layout_, f, written, head, feed);
}
