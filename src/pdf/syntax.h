// PDF's syntax for the values the writer writes: numbers, strings of
// bytes, and text strings (UTF-8 in, PDF's encoding out).
#ifndef QLNCL_PDF_SYNTAX_H
#define QLNCL_PDF_SYNTAX_H

#include <string>
#include <string_view>

void AppendInt(std::string &out, long n);
// A reference to object `n`: "n 0 R".
std::string ObjectRef(long n);
// `x` with at most `decimals` digits after the point, trailing zeros left
// out ("12", "0.5", "-3.25").
void AppendNumber(std::string &out, double x, int decimals = 3);
// A literal string of any bytes: "(" ... ")" with ( ) \ and CR escaped.
void AppendLiteral(std::string &out, std::string_view bytes);
// A text string: printable ASCII as a literal, anything else as UTF-16BE
// with its byte order mark.  Bytes outside UTF-8 become U+FFFD.
void AppendText(std::string &out, std::string_view utf8);

#endif
