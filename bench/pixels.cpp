// Compares two greyscale pictures (binary PGM, as pdftoppm -gray writes
// them) pixel by pixel: prints the pixels, those of ink in the first,
// those that differ at all, those that differ by more than the threshold
// (of 255) from every pixel of the other picture within one pixel of
// them (a glyph whose edge or baseline falls on the other side of a
// pixel's border moves by one pixel), and the largest such difference;
// exits 1 when any pixel differs so or the sizes differ.
//
//     qlncl_pixels OLD.pgm NEW.pgm THRESHOLD
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

bool Read(const char *path, int &w, int &h, std::string &pixels) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max;
  if (!(in >> magic >> w >> h >> max) || magic != "P5" || max != 255) return false;
  in.get();
  pixels.assign(std::istreambuf_iterator<char>(in), {});
  return pixels.size() == size_t(w) * size_t(h);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) return std::fprintf(stderr, "usage: qlncl_pixels OLD.pgm NEW.pgm THRESHOLD\n"), 2;
  int w1, h1, w2, h2, threshold = std::atoi(argv[3]);
  std::string a, b;
  if (!Read(argv[1], w1, h1, a) || !Read(argv[2], w2, h2, b)) return std::fprintf(stderr, "qlncl_pixels: not a PGM\n"), 2;
  if (w1 != w2 || h1 != h2) return std::printf("sizes differ: %dx%d against %dx%d\n", w1, h1, w2, h2), 1;
  auto at = [w1, h1](const std::string &p, int x, int y) {
    return int(static_cast<unsigned char>(p[size_t(y) * size_t(w1) + size_t(x)]));
  };
  // how far a pixel of `p` is from the nearest of `q` around it
  auto apart = [&](const std::string &p, const std::string &q, int x, int y) {
    int best = 255;
    for (int dy = -1; dy <= 1; dy++)
      for (int dx = -1; dx <= 1; dx++)
        if (x + dx >= 0 && x + dx < w1 && y + dy >= 0 && y + dy < h1)
          best = std::min(best, std::abs(at(p, x, y) - at(q, x + dx, y + dy)));
    return best;
  };
  long ink = 0, differ = 0, over = 0;
  int most = 0;
  for (int y = 0; y < h1; y++) {
    for (int x = 0; x < w1; x++) {
      ink += at(a, x, y) < 128;
      if (at(a, x, y) == at(b, x, y)) continue;
      differ++;
      int d = std::max(apart(a, b, x, y), apart(b, a, x, y));
      over += d > threshold;
      most = std::max(most, d);
    }
  }
  std::printf("%ld pixels, %ld of ink, %ld differ, %ld by more than %d, at most %d\n", long(a.size()), ink, differ,
              over, threshold, most);
  return over > 0;
}
