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

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "chars.h"
#include "listing.h"

namespace {

// The continuation prefix, in a block that may be copied a word at a time.
constexpr char kContinuedBlock[16] = "     : ";
constexpr std::string_view kContinued(kContinuedBlock, 7);

// The number field: the line number right-aligned in five columns, then
// ": "; a longer number is written in full.  Records come in order, so the
// field of the one before is counted up in place where it can be.
class NumberField {
 public:
  NumberField() { Write(0); }

  std::string_view Of(long n) {
    if (n != number_ + 1 || !CountUp()) Write(n);
    number_ = n;
    return {text_, len_};
  }

 private:
  void Write(long n) {
    char digits[24];
    size_t d = size_t(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
    size_t pad = d < 5 ? 5 - d : 0;
    std::memset(text_, ' ', pad);
    std::memcpy(text_ + pad, digits, d);
    std::memcpy(text_ + pad + d, ": ", 2);
    len_ = pad + d + 2;
  }

  // False when the number needs a column more than the field has.
  bool CountUp() {
    for (size_t i = len_ - 3;; i--) {
      char &c = text_[i];
      if (c == ' ') {
        c = '1';
        return true;
      }
      if (c != '9') {
        c++;
        return true;
      }
      c = '0';
      if (i == 0) return false;
    }
  }

  char text_[32];
  size_t len_;
  long number_;
};

NumberField field;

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

// True when the n bytes at p hold a form feed, or a tab to expand.  With
// SSE2, sixteen bytes are tested at a time (the last load may reach into
// the block's slack).
inline bool FeedOrTab(const char *p, size_t n) {
#ifdef __SSE2__
  const __m128i feed = _mm_set1_epi8('\f'), tab = _mm_set1_epi8(tb_length > 0 ? '\t' : '\f');
  auto hits = [&](size_t k) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, feed), _mm_cmpeq_epi8(x, tab))));
  };
  size_t k = 0;
  for (; k + 16 <= n; k += 16)
    if (hits(k)) return true;
  return k < n && (hits(k) & ((1u << (n - k)) - 1));
#else
  return std::memchr(p, '\f', n) || (tb_length > 0 && std::memchr(p, '\t', n));
#endif
}

// True when the n bytes of a record's text fit on its first output line:
// no form feed, no tab to expand, fewer than w columns.  Fewer than w
// bytes always fit, for no character takes more columns than bytes; w
// bytes of ASCII or more never do, and 2w bytes seldom do (they are left
// to the wrap, which is as quick as this count).
bool Fits(const char *p, size_t n, long w) {
  if (long(n) < w) return !FeedOrTab(p, n);
  if (long(n) >= 2 * w || Ascii(p, size_t(w)) || FeedOrTab(p, n)) return false;
  long cols = 0;
  for (size_t i = 0; i < n && cols < w;) {
    int c;
    i += CharAt(p + i, n - i, c);
    cols += c;
  }
  return cols < w;
}

// Copies n bytes; up to 16 as one word, over the slack of both blocks.
inline void CopyShort(char *to, const char *from, size_t n) {
  if (n <= kSlack)
    std::memcpy(to, from, kSlack);
  else
    std::memcpy(to, from, n);
}

// The first LF of the n bytes at p, or null.  With SSE2 the first sixteen
// (most lines of source are short) are searched inline, over the slack.
inline const char *FindNewline(const char *p, size_t n) {
#ifdef __SSE2__
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))));
  if (n < 16) hits &= (1u << n) - 1;
  if (hits) return p + std::countr_zero(hits);
  return n <= 16 ? nullptr : static_cast<const char *>(std::memchr(p + 16, '\n', n - 16));
#else
  return static_cast<const char *>(std::memchr(p, '\n', n));
#endif
}

// A record that lies whole in the buffer and fits is written in one go,
// straight into the output block.
bool PutWhole(InStream &in, std::string_view number, long w) {
  const char *nl = FindNewline(in.p, size_t(in.end - in.p));
  if (!nl && !in.AtEof()) {
    in.Refill();
    nl = FindNewline(in.p, size_t(in.end - in.p));
  }
  if (!nl && !in.AtEof()) return false;
  const char *text_end = nl ? nl : in.end;
  if (nl && nl > in.p && nl[-1] == '\r') text_end--;
  size_t n = size_t(text_end - in.p), m = size_t(leftmargin), len = m + number.size() + n + 1;
  char *q = OutPutFile.Room(len);
  if (!q || !Fits(in.p, n, w)) return false;
  if (m) std::memset(q, ' ', m);
  CopyShort(q + m, number.data(), number.size());
  CopyShort(q + m + number.size(), in.p, n);
  q[len - 1] = '\n';
  OutPutFile.Commit(len);
  in.p = nl ? nl + 1 : in.end;
  return true;
}

// Any record, taken a character at a time (runs of plain text and of
// tab blanks at once) and wrapped at w columns.
class Wrapper {
 public:
  Wrapper(InStream &in, long w) : in_(in), w_(w) {}

  long Put(bool &feed) {
    for (;;) {
      if (OutPutFile.err) return lines_;  // nothing more can be written
      size_t avail = in_.Ensure(4);
      size_t end = LineEnd(in_.p, avail);
      if (avail == 0 || end > 0) {
        Place(1);
        OutPutFile.Put('\n');
        in_.p += end;
        return lines_;
      }
      unsigned char c = static_cast<unsigned char>(*in_.p);
      if (c == '\f') {
        feed = true;
        in_.p++;
      } else if (c == '\t' && tb_length > 0) {
        PutBlanks(tb_length - pos_ % tb_length);
        in_.p++;
      } else if (c >= 0x80) {
        PutChars(avail);
      } else {
        if (col_ >= w_) NewLine();
        size_t k = std::max<size_t>(PlainRun(in_.p, std::min(avail, size_t(w_ - col_))), 1);
        col_ += long(k);
        pos_ += long(k);
        OutPutFile.Put(in_.p, k);
        in_.p += k;
      }
    }
  }

 private:
  // A run of characters outside ASCII (at least the one at p), as long as
  // the buffer holds a whole character's four bytes; copied a line's
  // piece at a time.
  void PutChars(size_t avail) {
    const char *end = in_.p + avail, *piece = in_.p;
    do {
      int cols;
      size_t k = CharAt(in_.p, size_t(end - in_.p), cols);
      if (cols > 0 && col_ > 0 && col_ + cols > w_) {
        OutPutFile.Put(piece, size_t(in_.p - piece));
        NewLine();
        piece = in_.p;
      }
      col_ += cols;
      pos_ += cols;
      in_.p += k;
    } while (end - in_.p >= 4 && static_cast<unsigned char>(*in_.p) >= 0x80);
    OutPutFile.Put(piece, size_t(in_.p - piece));
  }

  // The n blanks of a tab, over as many output lines as they need.
  void PutBlanks(long n) {
    while (n > 0) {
      if (col_ >= w_) NewLine();
      long k = std::min(n, w_ - col_);
      OutPutFile.PutRun(' ', k);
      col_ += k;
      pos_ += k;
      n -= k;
    }
  }

  // Ends the output line and starts a continuation line.
  void NewLine() {
    size_t m = size_t(leftmargin);
    if (char *q = OutPutFile.Room(1 + m + kContinued.size())) {
      q[0] = '\n';
      if (m) std::memset(q + 1, ' ', m);
      CopyShort(q + 1 + m, kContinued.data(), kContinued.size());
      OutPutFile.Commit(1 + m + kContinued.size());
    } else {
      OutPutFile.Put('\n');
      PutMargin();
      OutPutFile.Put(kContinued);
    }
    lines_++;
    col_ = 0;
  }

  // Makes room for a character of c columns on the current output line.
  void Place(long c) {
    if (c > 0 && col_ > 0 && col_ + c > w_) NewLine();
    col_ += c;
    pos_ += c;
  }

  InStream &in_;
  const long w_;
  long lines_ = 1, col_ = 0, pos_ = 0;  // col_: on this output line; pos_: in the record
};

// The careful path, kept out of the fast one.
[[gnu::noinline]] long PutWrapped(InStream &record, std::string_view number, long w, bool &feed) {
  PutMargin();
  OutPutFile.Put(number);
  return Wrapper(record, w).Put(feed);
}

}  // namespace

long PutLine(InStream &record, long number, bool &feed) {
  long w = long(ln_length) - 7;
  std::string_view f = field.Of(number);
  feed = false;
  if (PutWhole(record, f, w)) return 1;
  return PutWrapped(record, f, w, feed);
}
