#include "io/listing_kind.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kLook = 64 << 10;

// Up to n bytes of fd from `at`.
std::string ReadAt(int fd, off_t at, size_t n) {
  std::string s(n, '\0');
  ssize_t r = at < 0 ? -1 : pread(fd, s.data(), n, at);
  s.resize(r > 0 ? size_t(r) : 0);
  return s;
}

bool IsTextListing(const std::string &head) {
  size_t at = head.find_first_not_of('\n');
  at = at == std::string::npos ? at : head.find_first_not_of(' ', at);
  return at != std::string::npos && head.compare(at, 6, "File: ") == 0;
}

// The number after `key` in s, or -1.
long NumberAfter(const std::string &s, const char *key, size_t from = 0) {
  size_t at = s.find(key, from);
  if (at == std::string::npos) return -1;
  const char *p = s.c_str() + at + std::strlen(key);
  char *end;
  long n = std::strtol(p, &end, 10);
  return end == p ? -1 : n;
}

// The document information's dictionary, object `info`, as the writer
// puts it: in the clear, before the last object stream and the
// cross-reference stream that begins at `xref`.
bool CreatedByQlncl(int fd, long info, long xref) {
  constexpr long kBefore = 256 << 10;  // the last object stream is far shorter
  off_t from = xref > kBefore ? xref - kBefore : 0;
  std::string before = ReadAt(fd, from, size_t(xref - from));
  size_t at = before.rfind("\n" + std::to_string(info) + " 0 obj\n<<");
  size_t end = at == std::string::npos ? at : before.find(">>", at);
  return end != std::string::npos && before.substr(at, end - at).find("/Creator (qlncl)") != std::string::npos;
}

// A PDF of this tool: the cross-reference stream at the end (startxref)
// names the document information (/Info N 0 R).
bool IsPdfListing(int fd, off_t size) {
  std::string tail = ReadAt(fd, size > 1024 ? size - 1024 : 0, 1024);
  long xref = NumberAfter(tail, "startxref");
  if (xref < 0 || xref >= size) return false;
  std::string dict = ReadAt(fd, xref, 1024);
  size_t end = dict.find(">>");
  long info = dict.find("/Type /XRef") < end ? NumberAfter(dict.substr(0, end), "/Info ") : -1;
  return info > 0 && CreatedByQlncl(fd, info, xref);
}

}  // namespace

bool IsListing(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  std::string head = ReadAt(fd, 0, kLook);
  return head.starts_with("%PDF-") ? IsPdfListing(fd, st.st_size) : IsTextListing(head);
}
