// Makes the benchmark's inputs, the same bytes on every machine:
//
//     qlncl_gen source BYTES   source-like text, lines of mixed length
//     qlncl_gen utf8 BYTES     Cyrillic and CJK lines of mixed length
//     qlncl_gen long BYTES     lines of 2,000 characters
//     qlncl_gen short BYTES    lines of 2 or 3 characters
//     qlncl_gen line BYTES     one line of BYTES characters and a newline
//     qlncl_gen noline BYTES   the same without the newline

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint64_t state = 0x9E3779B97F4A7C15u;

uint64_t Next() {  // xorshift64*
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1Du;
}

unsigned Below(unsigned n) { return unsigned(Next() % n); }

const char *const kWords[] = {"int",    "return", "if",     "else",  "for",   "while", "const",  "static",
                              "buffer", "count",  "length", "index", "value", "next",  "result", "error",
                              "(",      ")",      "{",      "}",     ";",     "=",     "==",     "+",
                              "->",     "*",      "&",      ",",     "0",     "1",     "\"%s\"", "/*"};

// One line of source text, without its newline.
std::string SourceLine() {
  unsigned kind = Below(100);
  if (kind < 15) return "";
  size_t length = kind < 40 ? 5 + Below(25) : kind < 90 ? 30 + Below(42) : 80 + Below(120);
  std::string line(Below(100) < 40 ? 1 + Below(4) : 0, '\t');
  while (line.size() < length) {
    line += kWords[Below(sizeof kWords / sizeof kWords[0])];
    line += ' ';
  }
  line.resize(length);
  return line;
}

const char *const kCyrillic[] = {"значение", "буфер", "длина", "индекс", "результат", "ошибка", "если", "иначе",
                                 "пока", "вернуть", "следующий", "счётчик"};
const char *const kCjk[] = {"缓冲区", "长度", "索引", "结果", "错误", "如果", "否则", "返回", "下一个", "计数",
                            "値", "結果を返す", "エラー", "バッファ"};

// A line of Cyrillic words, or of CJK text, as commented code has them.
std::string Utf8Line() {
  unsigned kind = Below(100);
  if (kind < 10) return "";
  size_t words = 2 + Below(kind < 60 ? 10 : 20);
  std::string line = Below(2) ? "\t// " : "";
  for (size_t i = 0; i < words; i++) {
    line += kind < 55 ? kCyrillic[Below(sizeof kCyrillic / sizeof kCyrillic[0])] : kCjk[Below(sizeof kCjk / sizeof kCjk[0])];
    if (kind < 55) line += ' ';
  }
  return line;
}

std::string LongLine() {
  std::string line;
  while (line.size() < 2000) line += SourceLine() + ' ';
  for (char &c : line)
    if (c == '\t') c = ' ';
  line.resize(2000);
  return line;
}

std::string ShortLine() { return std::string(2 + Below(2), char('a' + Below(26))); }

int Usage() {
  std::fputs("usage: qlncl_gen source|utf8|long|short|line|noline BYTES\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) return Usage();
  long long bytes = std::atoll(argv[2]);
  std::string kind = argv[1];
  std::string (*next)() = kind == "source" ? SourceLine
                          : kind == "utf8"  ? Utf8Line
                          : kind == "long"  ? LongLine
                          : kind == "short" ? ShortLine
                                            : nullptr;
  if (next) {
    std::string block;
    for (long long n = 0; n < bytes;) {
      block += next() + '\n';
      if (block.size() >= 1 << 16 || n + (long long)block.size() >= bytes) {
        n += (long long)block.size();
        std::fwrite(block.data(), 1, block.size(), stdout);
        block.clear();
      }
    }
  } else if (kind == "line" || kind == "noline") {
    std::string block(1 << 16, 'x');
    for (long long n = 0; n < bytes; n += (long long)block.size())
      std::fwrite(block.data(), 1, size_t(std::min<long long>(bytes - n, (long long)block.size())), stdout);
    if (kind == "line") std::fputc('\n', stdout);
  } else {
    return Usage();
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
