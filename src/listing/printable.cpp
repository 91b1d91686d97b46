#include "listing/printable.h"

#include "listing/chars.h"

namespace {

// Whether the character of n bytes at s is a control character: C0, DEL
// or C1 (U+0080 to U+009F), or a stray byte that a terminal with 8-bit
// controls takes for one of C1.
bool IsControl(const unsigned char *s, size_t n) {
  if (n == 1) return s[0] < 0x20 || s[0] == 0x7f || (s[0] >= 0x80 && s[0] < 0xa0);
  return n == 2 && s[0] == 0xc2 && s[1] < 0xa0;
}

}  // namespace

std::string Printable(const std::string &name) {
  std::string shown;
  for (size_t i = 0, n; i < name.size(); i += n) {
    int cols;
    n = CharAt(name.data() + i, name.size() - i, cols);
    bool control = IsControl(reinterpret_cast<const unsigned char *>(name.data()) + i, n);
    shown.append(control ? "?" : name.substr(i, n));
  }
  return shown;
}
