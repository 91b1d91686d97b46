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

#include "chars.h"
#include "listing.h"

namespace {

constexpr std::string_view kContinued = "     : ";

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
// form feed, a byte outside ASCII.  Eight bytes are tested at a time.
size_t PlainRun(const char *p, size_t lim) {
  constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  size_t k = 0;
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
}

// A record that lies whole in the buffer, with fewer than w bytes before
// its line end and neither a form feed nor a tab to expand, fits on one
// output line (no character takes more columns than it has bytes): it is
// written at once.
bool PutShort(InStream &in, long w) {
  size_t avail = size_t(in.end - in.p);
  auto *nl = static_cast<const char *>(std::memchr(in.p, '\n', avail));
  if (!nl && !in.AtEof()) {
    in.Refill();
    avail = size_t(in.end - in.p);
    nl = static_cast<const char *>(std::memchr(in.p, '\n', avail));
  }
  if (!nl && !in.AtEof()) return false;
  const char *text_end = nl ? nl : in.end;
  if (nl && nl > in.p && nl[-1] == '\r') text_end--;
  size_t n = size_t(text_end - in.p);
  if (long(n) >= w || std::memchr(in.p, '\f', n) || (tb_length > 0 && std::memchr(in.p, '\t', n)))
    return false;
  OutPutFile.Put(in.p, n);
  OutPutFile.Put('\n');
  in.p = nl ? nl + 1 : in.end;
  return true;
}

// Any record, taken a character at a time (runs of plain text at once)
// and wrapped at w columns.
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
      size_t k = PlainRun(in_.p, col_ < w_ ? std::min(avail, size_t(w_ - col_)) : 0);
      if (k > 0) {
        col_ += long(k);
        pos_ += long(k);
      } else if (*in_.p == '\f') {
        feed = true;
        in_.p++;
        continue;
      } else if (*in_.p == '\t' && tb_length > 0) {
        for (long n = tb_length - pos_ % tb_length; n > 0; n--) {
          Place(1);
          OutPutFile.Put(' ');
        }
        in_.p++;
        continue;
      } else {
        k = CharLen(in_.p, avail);
        Place(CharColumns(in_.p, k));
      }
      OutPutFile.Put(in_.p, k);
      in_.p += k;
    }
  }

 private:
  // Makes room for a character of c columns on the current output line.
  void Place(long c) {
    if (c > 0 && col_ > 0 && col_ + c > w_) {
      OutPutFile.Put('\n');
      PutMargin();
      OutPutFile.Put(kContinued);
      lines_++;
      col_ = 0;
    }
    col_ += c;
    pos_ += c;
  }

  InStream &in_;
  const long w_;
  long lines_ = 1, col_ = 0, pos_ = 0;  // col_: on this output line; pos_: in the record
};

}  // namespace

long PutLine(InStream &record, long number, bool &feed) {
  long w = long(ln_length) - 7;
  feed = false;
  PutMargin();
  OutPutFile.Put(field.Of(number));
  return PutShort(record, w) ? 1 : Wrapper(record, w).Put(feed);
}
