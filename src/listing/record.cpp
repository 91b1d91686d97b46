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

#include "listing/record.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "listing/measure.h"
#include "listing/scan.h"

namespace {

// The continuation prefix, in a block that may be copied a word at a time.
constexpr char kContinuedBlock[16] = "     : ";
constexpr std::string_view kContinued(kContinuedBlock, 7);
constexpr char kBlanks[17] = "                ";

// What the one-go path did with a record, for the careful path to go on
// from: nothing written, the start of its first line written, or the
// whole record.  The start is its bytes of the record and its columns
// (measured first, then written); the hand-over itself goes back in a
// register, so that the next record does not wait on a store.
enum class Written { kNothing, kStart, kWhole };
struct FirstLine {
  size_t bytes = 0;
  long cols = 0;
  long lines = 1;  // of a whole record
};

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

// Writes to q the n bytes of ASCII text at p with their tabs expanded, as
// far as they go in w columns (a tab's blanks in fewer) and up to anything
// else that needs a closer look; head gets the bytes taken and the columns
// written.
void Expand(const char *p, size_t n, long w, long tabs, char *q, FirstLine &head) {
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

// What a record cut onto its lines took: its bytes in the output, and
// its continuation lines (returned in registers, so that the loop's own
// count of them need not live in memory).
struct Cuts {
  size_t bytes;
  long lines;
};

// Writes to q the n bytes of text at p, of w bytes or more, each byte
// one column (ASCII, no form feed, no tab to expand), cut every w bytes
// onto continuation lines with a margin of m, and its line end.
Cuts Cut(const char *p, size_t n, size_t w, size_t m, char *q) {
  size_t put = 0;
  long lines = 0;
  for (size_t at = 0;; at += w) {
    size_t piece = std::min(n - at, w);
    std::memcpy(q + put, p + at, piece);
    put += piece;
    if (piece < w) break;  // the last, which may be empty
    put += PutContinuation(q + put, m);
    lines++;
  }
  q[put] = '\n';
  return {put + 1, lines};
}

// Writes to q the n bytes of text at p, when they are an indent of tabs
// followed by plain text to their end (the most of tabbed records), with
// the indent expanded: tabs columns a tab, from column 0.  Returns their
// columns; -1, nothing written, for any other (Expand looks at it).  The
// 64 blanks of an indent of up to 64 columns are written whatever its
// width, over the room kept for them.
[[gnu::always_inline]] inline long ExpandIndent(const char *p, size_t n, long tabs, char *q) {
#ifdef __SSE2__
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  size_t run = size_t(std::countr_one(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\t'))))));
  size_t blanks = run * size_t(tabs), rest = n - run;  // the line end after the text is no tab: run <= n
  if (run == 0 || blanks > 64) return -1;
  for (size_t b = 0; b < 64; b += 16) std::memcpy(q + b, kBlanks, 16);
  const __m128i low = _mm_set1_epi8(0x0E);
  for (size_t k = 0; k < rest; k += 16) {  // copied as it is tested
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + run + k));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(q + blanks + k), t);
    unsigned stop = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(t, low)));  // signed: >= 0x80 is below too
    if (stop && k + size_t(std::countr_zero(stop)) < rest) return -1;
  }
  return long(blanks + rest);
#else
  (void)p, (void)n, (void)tabs, (void)q;
  return -1;
#endif
}

// Cuts the n bytes of expanded text at text (each a column, w of them or
// more, fewer than 4w) onto continuation lines with a margin of m, as
// Cut writes them, moving each line's piece along to make room for the
// continuation before it, and ends it.
Cuts CutExpanded(char *text, size_t n, size_t w, size_t m) {
  const size_t c = 1 + m + kContinued.size(), cuts = n / w;
  for (size_t j = cuts; j > 0; j--) {
    char *to = text + j * (w + c);
    std::memmove(to, text + j * w, j == cuts ? n - j * w : w);
    to[-long(c)] = '\n';
    if (m) std::memset(to - c + 1, ' ', m);
    std::memcpy(to - kContinued.size(), kContinued.data(), kContinued.size());
  }
  text[n + cuts * c] = '\n';
  return {n + cuts * c + 1, long(cuts)};
}

// Of a record of n bytes that does not fit as it is, writes at q (after
// the lead bytes of margin and number) and commits the start of its first
// line, when Fits measured one or its tabs can be expanded here; or the
// whole record, its tabs expanded, when it fits so, or cut when each of
// its bytes takes a column (a record of 4w bytes or more is left to the
// wrap, which looks at it once where this looks twice).
[[gnu::noinline]] Written PutStart(InStream &in, OutStream &out, char *q, size_t lead, size_t n, const char *next,
                                   const Layout &layout, FirstLine &head) {
  const long w = layout.wrap_width, tabs = layout.tb_length;
  size_t written = head.bytes;  // after the lead
  if (written == 0 && long(n) >= w && long(n) < 4 * w && !FeedOrTab(in.p, n, tabs) && Ascii(in.p, n)) {
    Cuts cut = Cut(in.p, n, size_t(w), size_t(layout.leftmargin), q + lead);
    head.lines += cut.lines;
    out.Commit(lead + cut.bytes);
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
Written PutWhole(InStream &in, OutStream &out, const Layout &layout, std::string_view number, FirstLine &head) {
  const char *nl = FindNewline(in.p, size_t(in.end - in.p));
  if (!nl && !in.AtEof()) {
    in.Refill();
    nl = FindNewline(in.p, size_t(in.end - in.p));
  }
  if (!nl && !in.AtEof()) return Written::kNothing;
  const char *text_end = nl ? nl : in.end, *next = nl ? nl + 1 : in.end;
  if (nl && nl > in.p && nl[-1] == '\r') text_end--;
  const long w = layout.wrap_width, tabs = layout.tb_length;
  size_t n = size_t(text_end - in.p), m = size_t(layout.leftmargin), lead = m + number.size();
  char *q = out.Room(lead + std::max(n, size_t(w)) + 1 + n / size_t(w) * (1 + m + kContinued.size()));
  if (!q) return Written::kNothing;
  if (m) std::memset(q, ' ', m);
  CopyShort(q + m, number.data(), number.size());
  if (!Fits(in.p, n, w, tabs, head.bytes, head.cols)) return PutStart(in, out, q, lead, n, next, layout, head);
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
      : in_(in), out_(out), margin_(layout.leftmargin), w_(layout.wrap_width), tabs_(layout.tb_length), col_(col),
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
        if (PutPiece(in_.AtEof() ? avail : avail - 3)) NewLine();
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
  // may end a character, never start one); true when the next character
  // does not fit: the measure stopped before n at one it does not stop at
  // otherwise.
  bool PutPiece(size_t n) {
    long col = col_;
    size_t k = Measure(in_.p, n, w_, tabs_, col);
    if (k > 0) {
      out_.Put(in_.p, k);
      in_.p += k;
      pos_ += col - col_;
      col_ = col;
    }
    return k < n && !EndsMeasure(in_.p, tabs_);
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
                                  Written written, const FirstLine &head, bool &feed) {
  if (written == Written::kNothing) {
    out.PutRun(' ', layout.leftmargin);
    out.Put(number);
  }
  return Wrapper(in, out, layout, head.cols).Put(feed);
}

// The loop of PutPlain.  It keeps both blocks' positions in registers
// (a byte stored through a char pointer could otherwise be any stream's
// member, to be read again), and writes each record as PutWhole would:
// margin, number field, text (its tabs expanded, kExpand), LF.  The
// field is counted up in place (FieldRun).  A record of ASCII from w
// bytes to fewer than 4w, without a form feed or a tab to expand, is
// cut onto its lines (Cut), as is one of ASCII and tabs whose tabs,
// expanded, take it from w columns to fewer than 4w (CutExpanded:
// expanded once, in place, then cut);
// any other that holds a form feed or takes w columns or more, or that
// does not lie whole in the input block, stops it, as does an output
// block without room for the widest line.  Of a record whose tabs take
// it to w columns, the start of its first line is written as expanded
// and its columns are `started`, for PutLine to go on from.  `lines`: the
// output lines written, `most` or more unless it stopped first.  Records
// are searched 80 bytes at once (kWide) where those of the last call
// took 16 bytes or more on average, `wide` telling it for the next.
template <bool kExpand, bool kWide>
long PutPlainRun(InStream &in, OutStream &out, const Layout &layout, NumberField &field, FieldRun &run, bool &wide,
                 long number, long most, long &lines, long &started) {
  const long w = layout.wrap_width, tabs = layout.tb_length;
  // The longest field is 21; the first 80 bytes of a record are copied
  // whatever its length, and an indent's 64 blanks whatever its width.
  const size_t m = size_t(layout.leftmargin), widest = m + 24 + std::max<size_t>(size_t(w) + 1, 80) + (kExpand ? 64 : 0);
  char *const start = out.Room(widest);
  lines = 0;  // an output block without room for the widest line writes none
  if (!start) return 0;
  char *q = start, *const lim = start + out.Free(), *const last = lim - widest;  // the widest line goes up to last
  const char *p = in.p, *const end = in.end;
  FieldRun field_run = run;  // in registers: the stores through char pointers would otherwise reload it
  field_run.Follow(number);
  long k = 0;
  long until = most;  // less the lines after records' first: a bound on k
  auto lead = [&](char *q) {  // margin and number field; where the text goes
    if (m) std::memset(q, ' ', m);
    field_run.PutNext(q + m);
    return q + m + field_run.size();
  };
  for (; k < until && q <= last; k++) {
    if (!field_run.Ready(field, number + k)) break;  // a field of more than 16 bytes: PutLine's
    char *const text = lead(q);  // in one place, before the record is looked at; undone by a stop
    if (kExpand) {  // an indent's blanks, then the text as it is searched (PlainEnd), without a branch
      std::memcpy(text, kBlanks, 16), std::memcpy(text + 16, kBlanks, 16);
      std::memcpy(text + 32, kBlanks, 16), std::memcpy(text + 48, kBlanks, 16);
    }
    size_t indent;
    bool tabbed;
    const char *nl = PlainEnd<kExpand>(p, size_t(end - p), w, indent, tabbed, text, tabs, kWide);
    size_t n;
    if (!nl) {
      nl = CutEnd<kExpand>(p, size_t(end - p), w, n, tabbed);
      if (!nl) break;
      if (!tabbed) {
        if (size_t(lim - q) < widest + n + n / size_t(w) * (1 + m + kContinued.size())) break;
        Cuts cut = Cut(p, n, size_t(w), m, text);
        q = text + cut.bytes;
        until -= cut.lines;
        p = nl + 1;
        continue;
      }
    } else {
      n = TextBytes(p, nl);
      if constexpr (kExpand) {
        // No tab but an indent (none, the most of records), and fewer than w
        // columns expanded: written, its blanks and then its text as it is,
        // for each of its bytes takes a column at most.
        size_t blanks = indent * size_t(tabs), cols = blanks + n - indent;
        if (!tabbed && blanks <= 64 && long(cols) < w) {
          text[cols] = '\n';
          q = text + cols + 1;
          p = nl + 1;
          continue;
        }
        tabbed = tabbed || indent > 0;
      }
      if (long(n) >= w) break;
    }
    if (kExpand && tabbed && size_t(lim - q) < widest + 3 * (size_t(w) + 1 + m + kContinued.size()) + 64) break;
    if (kExpand && tabbed) {
      FirstLine head;
      if ((head.cols = ExpandIndent(p, n, tabs, text)) >= 0)
        head.bytes = n;
      else
        Expand(p, n, 4 * w, tabs, text, head);
      if (head.bytes == n && head.cols >= w && head.cols < 4 * w) {  // expanded, a column a byte: cut
        Cuts cut = CutExpanded(text, size_t(head.cols), size_t(w), m);
        q = text + cut.bytes;
        until -= cut.lines;
        p = nl + 1;
        continue;
      }
      if (long(n) >= w) break;  // left to the wrap whole
      if (head.bytes < n || head.cols >= w) {  // it does not fit: what does is its first line
        if (head.cols >= w) Expand(p, n, w, tabs, text, head);
        if (head.bytes > 0) {
          q = text + head.cols;
          p += head.bytes;
          started = head.cols;
        }
        break;
      }
      n = size_t(head.cols);
    }
    text[n] = '\n';
    q = text + n + 1;
    p = nl + 1;
  }
  lines = k + (most - until);
  run = field_run;
  if (k > 0) wide = size_t(p - in.p) >= 16 * size_t(k);
  out.Commit(size_t(q - start));
  in.p = p;
  return k;
}

// Counts the records PutPlainRun would write, at most `most`.
template <bool kExpand>
long CountPlainRun(InStream &in, long w, long most) {
  const char *p = in.p, *const end = in.end;
  long k = 0;
  for (; k < most; k++) {
    size_t indent;
    bool tabbed;
    const char *nl = PlainEnd<kExpand>(p, size_t(end - p), w, indent, tabbed);
    if (!nl || tabbed || indent > 0 || long(TextBytes(p, nl)) >= w) break;
    p = nl + 1;
  }
  in.p = p;
  return k;
}

}  // namespace

long RecordFormatter::CountPlain(InStream &in, long most) {
  return layout_.tb_length > 0 ? CountPlainRun<true>(in, layout_.wrap_width, most)
                               : CountPlainRun<false>(in, layout_.wrap_width, most);
}

long RecordFormatter::PutPlain(InStream &in, long number, long most, long &lines) {
  auto run = layout_.tb_length > 0 ? (wide_ ? PutPlainRun<true, true> : PutPlainRun<true, false>)
                                   : (wide_ ? PutPlainRun<false, true> : PutPlainRun<false, false>);
  return run(in, out_, layout_, field_, run_, wide_, number, most, lines, started_);
}

long RecordFormatter::PutLine(InStream &in, long number, bool &feed) {
  std::string_view f = field_.Of(number);
  feed = false;
  FirstLine head;
  if (started_ >= 0) {  // PutPlain wrote its start
    head.cols = started_;
    started_ = -1;
    return PutWrapped(in, out_, layout_, f, Written::kStart, head, feed);
  }
  Written written = PutWhole(in, out_, layout_, f, head);
  if (written == Written::kWhole) return head.lines;
  return PutWrapped(in, out_, layout_, f, written, head, feed);
}

long RecordFormatter::Lines(InStream &in, long number, bool &feed) {
  const char *nl = static_cast<const char *>(std::memchr(in.p, '\n', size_t(in.end - in.p)));
  if (nl || in.AtEof()) {
    const char *text_end = nl ? nl - (nl > in.p && nl[-1] == '\r') : in.end;
    const long w = layout_.wrap_width;
    size_t n = size_t(text_end - in.p);
    if (!FeedOrTab(in.p, n, layout_.tb_length) && (long(n) < w || Ascii(in.p, n))) {  // a column a byte
      feed = false;
      in.p = nl ? nl + 1 : in.end;
      return long(n) / w + 1;  // the line end takes a column
    }
  }
  return PutLine(in, number, feed);
}
