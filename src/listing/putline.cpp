// Record formatter.
//
// A record is one line of the input, whatever its length.  Its line end
// (LF, or CR LF) counts as its last character and is written as LF; a last
// line without one is given one.  An output line carries W = ln_length - 7
// characters of the record, after the number field on the first line and
// after the continuation prefix on the others:
//
//     <margin><number, right-aligned in 5>: <W characters>
//     <margin>     : <W characters>
//     <margin>     : <the rest, ended by the line end>
//
// so a record of len characters takes ceil(len / W) output lines.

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

// Bytes at p, at most lim, before the first one that needs a closer look:
// a line end or a byte outside ASCII.  Eight bytes are tested at a time.
size_t PlainRun(const char *p, size_t lim) {
  constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  size_t k = 0;
  for (; k + 8 <= lim; k += 8) {
    uint64_t x, lf, cr;
    std::memcpy(&x, p + k, 8);
    lf = x ^ (ones * '\n');
    cr = x ^ (ones * '\r');
    uint64_t stop = (x | ((lf - ones) & ~lf) | ((cr - ones) & ~cr)) & highs;
    if (stop) {
      bool little = std::endian::native == std::endian::little;
      return k + size_t(little ? std::countr_zero(stop) : std::countl_zero(stop)) / 8;
    }
  }
  for (; k < lim; k++) {
    unsigned char c = static_cast<unsigned char>(p[k]);
    if (c >= 0x80 || c == '\n' || c == '\r') break;
  }
  return k;
}

// A record that lies whole in the buffer with fewer than w bytes before
// its line end fits on one output line: written at once.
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
  if (text_end - in.p >= w) return false;
  OutPutFile.Put(in.p, size_t(text_end - in.p));
  OutPutFile.Put('\n');
  in.p = nl ? nl + 1 : in.end;
  return true;
}

// Any record, taken a character at a time (runs of ASCII at once) and
// wrapped every w characters.
long PutWrapped(InStream &in, long w) {
  long lines = 1, col = 0;
  for (;;) {
    size_t avail = in.Ensure(4);
    size_t end = LineEnd(in.p, avail);
    if (col >= w) {
      OutPutFile.Put('\n');
      OutPutFile.Put(leftmargin);
      OutPutFile.Put(kContinued);
      lines++;
      col = 0;
    }
    if (avail == 0 || end > 0) {
      OutPutFile.Put('\n');
      in.p += end;
      return lines;
    }
    size_t k = PlainRun(in.p, std::min(avail, size_t(w - col)));
    if (k > 0) {
      col += long(k);
    } else {
      k = CharLen(in.p, avail);
      col++;
    }
    OutPutFile.Put(in.p, k);
    in.p += k;
  }
}

}  // namespace

long PutLine(InStream &record, long number) {
  long w = long(ln_length) - 7;
  OutPutFile.Put(leftmargin);
  OutPutFile.Put(field.Of(number));
  return PutShort(record, w) ? 1 : PutWrapped(record, w);
}
