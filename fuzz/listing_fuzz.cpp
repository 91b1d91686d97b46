// Fuzz target for the listing composition: random input text under random
// layout settings, tab stops and stream block sizes.  The listing must read
// back into exactly the lines of the input, on well-formed pages.  Bytes
// F5 to FA (never part of UTF-8) stand for characters the wrap must weigh:
// wide, zero-width, emoji, form feed, tab, fullwidth.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "listing/page.h"
#include "unlist.h"

namespace {

int MemFile(const std::string &bytes) {
  int fd = memfd_create("qlncl-fuzz", 0);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string ReadAll(int fd) {
  std::string s;
  char buf[65536];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
  return s;
}

// The input with the stand-in bytes replaced.
std::string Text(const uint8_t *data, size_t size) {
  static const char *const kStandIns[] = {"日", "\u0301", "😀", "\f", "\t", "Ａ"};
  std::string s;
  for (size_t i = 0; i < size; i++) {
    if (data[i] >= 0xF5 && data[i] <= 0xFA)
      s += kStandIns[data[i] - 0xF5];
    else
      s += char(data[i]);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 7) return 0;
  ListingShape l;
  l.line_length = 8 + data[0] % 120;
  l.page_length = -2 + data[1] % 40;
  l.left_margin = -5 + data[2] % 50;
  l.top_margin = data[3] % 3;
  l.header = std::string(data[4] % 4, 'H');
  l.path = "f.c";
  l.tabs = data[6] % 4 == 0 ? 0 : data[6] % 20;
  size_t in_block = 8 + data[5] % 64, out_block = data[5] >= 0xC0 ? 4096 : 8 + data[5] / 4;
  std::string input = Text(data + 7, size - 7);
  l.feeds = FeedLines(input);

  const Layout layout(
      {l.line_length, l.page_length, l.left_margin, l.top_margin, l.tabs, l.header, /*print_time=*/0});
  InStream in;
  in.Attach(MemFile(input), in_block);
  int out = memfd_create("qlncl-fuzz-out", 0);
  OutStream listing;
  listing.Attach(dup(out), out_block);
  Document document(listing);
  long records = Composer(layout, document).PutListing(l.path, in);
  if (in.err || !listing.Close()) std::abort();
  in.Close();

  std::string error;
  std::vector<std::string> got = Unlist(ReadAll(out), l, error);
  close(out);
  std::vector<std::string> want = InputLines(input, l.tabs);
  if (!error.empty() || got != want || records != long(want.size())) {
    std::fprintf(stderr, "listing does not read back: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}
