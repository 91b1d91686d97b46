/*
 * Builds PDF values as text, appended to the caller's string so that an object grows in one
 * buffer; only a reference comes back as a string of its own.
 */
#include "pdf/syntax.h"

#include <charconv>
#include <cmath>

#include "listing/chars.h"
#include "pdf/code_point.h"

void AppendInt(std::string &out, long n) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

void AppendNumber(std::string &out, double x, int decimals) {
  char buf[64];
  // The bound leaves at most 16 digits before the point, so the fixed form fits `buf` at the few
  // decimals asked for.
  if (!std::isfinite(x) || std::fabs(x) > 1e15) x = 0;
  char *end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals).ptr;
  // Without a point the zeros count: 120 must not become 12.
  if (decimals > 0) {
    while (end[-1] == '0') end--;
    if (end[-1] == '.') end--;
  }
  // A small negative rounds to nothing: -0.0004 at 3 decimals gives "-0.000", trimmed to "-0",
  // written "0".
  if (end - buf == 2 && buf[0] == '-' && buf[1] == '0') buf[0] = '0', end--;
  out.append(buf, end);
}

void AppendLiteral(std::string &out, std::string_view bytes) {
  out += '(';
  for (char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') out += '\\', out += c;
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  out += ')';
}

void AppendText(std::string &out, std::string_view utf8) {
  bool ascii = true;
  for (char c : utf8) ascii = ascii && c >= 0x20 && c < 0x7F;
  if (ascii) return AppendLiteral(out, utf8);
  static const char hex[] = "0123456789ABCDEF";
  auto unit = [&out](unsigned u) {
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[u >> shift & 0xF];
  };
  out += "<FEFF";
  for (size_t i = 0, len; i < utf8.size(); i += len) {
    int cols;
    len = CharAt(utf8.data() + i, utf8.size() - i, cols);
    char32_t cp = CodePointOf(utf8.data() + i, len);
    if (cp >= 0x110000) cp = 0xFFFD;
    // Past U+FFFF a surrogate pair: U+1F600 gives D83D DE00.
    if (cp >= 0x10000) unit(0xD800 + ((cp - 0x10000) >> 10)), unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    else unit(unsigned(cp));
  }
  out += '>';
}

std::string ObjectRef(long n) { return std::to_string(n) + " 0 R"; }
