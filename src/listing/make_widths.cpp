// Writes the width tables of chars.h (listing/widths.h) from utf8proc's
// width data, at build time, so that the tool reads Unicode's widths
// without loading the library:
//
//     kWidthPage[cp >> 8]     the page of 256 code points that cp lies in
//     kWidthPages[page][cp & 0xFF]   the columns of cp: 0, 1 or 2
//     kWidthRuns[block]       of the blocks of the two-byte characters
//                             (2 to 31), the run of blocks next to each
//                             other of one width that holds it
//
//     make_widths widths.h
#include <cstdio>
#include <map>
#include <vector>

#include <utf8proc.h>

namespace {

constexpr int kMixedWidths = 3;  // as chars.h has it
constexpr long kCodePoints = 0x110000;

int WidthOf(long cp) { return cp < 0x300 ? 1 : utf8proc_charwidth(utf8proc_int32_t(cp)); }

int BlockWidth(long block) {
  int w = WidthOf(block << 6);
  for (int i = 1; i < 64; i++)
    if (WidthOf((block << 6) + i) != w) w = kMixedWidths;
  return w;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2 || !std::freopen(argv[1], "w", stdout)) return std::fprintf(stderr, "usage: make_widths FILE\n"), 2;
  std::vector<std::vector<int>> pages;
  std::map<std::vector<int>, size_t> page_at;
  std::vector<size_t> page_of;
  for (long first = 0; first < kCodePoints; first += 256) {
    std::vector<int> page;
    for (long cp = first; cp < first + 256; cp++) {
      int w = utf8proc_charwidth(utf8proc_int32_t(cp));
      if (w < 0 || w > 2) return std::fprintf(stderr, "make_widths: U+%04lX: a width of %d\n", cp, w), 1;
      page.push_back(w);
    }
    auto [at, fresh] = page_at.emplace(page, pages.size());
    if (fresh) pages.push_back(page);
    page_of.push_back(at->second);
  }
  std::printf("// Made by make_widths from utf8proc %s; not to be edited.\n", utf8proc_version());
  std::printf("constexpr unsigned short kWidthPage[%zu] = {", page_of.size());
  for (size_t i = 0; i < page_of.size(); i++) std::printf("%s%s%zu", i ? "," : "", i % 24 ? "" : "\n", page_of[i]);
  std::printf("};\nconstexpr signed char kWidthPages[%zu][256] = {", pages.size());
  for (const std::vector<int> &page : pages) {
    std::printf("\n{");
    for (size_t i = 0; i < page.size(); i++) std::printf("%s%d", i ? "," : "", page[i]);
    std::printf("},");
  }
  std::printf("};\nconstexpr WidthRun kWidthRuns[32] = {");
  for (long block = 0; block < 32; block++) {
    int w = BlockWidth(block);
    long first = block, last = block;
    for (; w != kMixedWidths && first > 2 && BlockWidth(first - 1) == w; first--) {}
    for (; w != kMixedWidths && last < 31 && BlockWidth(last + 1) == w; last++) {}
    std::printf("%s{%ld,%ld,%d}", block ? "," : "\n", first, last, w);
  }
  std::printf("};\n");
  if (std::fclose(stdout) != 0) return std::perror(argv[1]), 1;
  return 0;
}
