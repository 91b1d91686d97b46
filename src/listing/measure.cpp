#include "listing/measure.h"

// The measuring part of Fits, out of line, so that the path of the short
// records stays small.
[[gnu::noinline]] bool MeasureHead(const char *p, size_t n, long w, long tabs, size_t &bytes, long &cols) {
  bytes = Measure(p, n, w, tabs, cols);
  return bytes == n && cols < w;
}
