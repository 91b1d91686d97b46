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
#include <charconv>

#include "chars.h"
#include "listing.h"

namespace {

constexpr std::string_view kContinued = "     : ";

// The line number right-aligned in five columns, then ": "; a longer
// number is written in full.
size_t NumberField(long number, char *field) {
  char digits[24];
  size_t n = size_t(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
  size_t pad = n < 5 ? 5 - n : 0;
  std::memset(field, ' ', pad);
  std::memcpy(field + pad, digits, n);
  std::memcpy(field + pad + n, ": ", 2);
  return pad + n + 2;
}

// Bytes of the line end at p: 1 for LF, 2 for CR LF, 0 for none.
size_t LineEnd(const char *p, size_t avail) {
  if (avail >= 1 && p[0] == '\n') return 1;
  if (avail >= 2 && p[0] == '\r' && p[1] == '\n') return 2;
  return 0;
}

// Bytes at p, at most lim, before the first one that needs a closer look:
// a line end or a byte outside ASCII.
size_t PlainRun(const char *p, size_t lim) {
  size_t k = 0;
  while (k < lim) {
    unsigned char c = static_cast<unsigned char>(p[k]);
    if (c >= 0x80 || c == '\n' || c == '\r') break;
    k++;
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
  char field[32];
  long w = long(ln_length) - 7;
  OutPutFile.Put(leftmargin);
  OutPutFile.Put(field, NumberField(number, field));
  return PutShort(record, w) ? 1 : PutWrapped(record, w);
}
