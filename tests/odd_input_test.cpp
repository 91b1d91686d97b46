// Odd and large inputs: the run completes and the listing, read back,
// gives every line of the input under its own number.


#include "helpers.h"
#include "unlist.h"

namespace {

std::string Random(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (char &c : s) {
    seed = seed * 1103515245u + 12345u;
    c = char(seed >> 16);
  }
  return s;
}

std::string Cycle(const std::string &unit, size_t n) {
  std::string s;
  while (s.size() < n) s += unit;
  return s;
}

// Records of leading tabs, and of a tab, a character of another script,
// a CR or a control character among the text after them, whose expanded
// columns run through every length up to 5w (w = 33) and beyond.
std::string Tabbed() {
  const char *ends[] = {"\n", "\tq\r\n", "\xc3\xa9\n", "a\rb\n", "\x01\n", "\n", "\r\n"};
  std::string s;
  for (int tabs = 0; tabs < 18; tabs++)
    for (int n = 0; n < 180; n += 3) s += std::string(size_t(tabs), '\t') + std::string(size_t(n), 'x') + ends[n % 7];
  return s;
}

// Records of every length up to 5w (w = 73) with one form feed, tab, CR,
// control character, character of two bytes or wide character in them,
// at each place in turn: wherever the record loop's steps of 16 and 64
// bytes fall, a stop falls before, in and after each.
std::string OneStop() {
  const char *stops[] = {"\f", "\t", "\r", "\x01", "\xc3\xa9", "\xe6\x97\xa5"};
  std::string s;
  for (size_t n = 1; n < 370; n += 5)
    for (size_t at = 0; at < n; at += 3) {
      std::string record(n, 'x');
      record.replace(at, 1, stops[(n + at) % 6]);
      s += record + (n % 2 ? "\n" : "\r\n");
    }
  return s;
}

// Pages of short records in turn with pages of longer ones, indented,
// some ending in CR LF: the record loop changes how it looks at them
// from one page to the next.
std::string ShortAndLong() {
  std::string s;
  for (int page = 0; page < 40; page++)
    for (int i = 0; i < 70; i++)
      s += page % 2 ? std::string(size_t(i % 4), '\t') + std::string(size_t(20 + i * 7 % 90), 'y') + (i % 3 ? "\n" : "\r\n")
                    : std::string(size_t(i % 5), 'x') + (i % 4 ? "\n" : "\r\n");
  return s;
}

std::string AllBytes() {
  std::string s;
  for (int c = 0; c < 256; c++) s += char(c);
  return Cycle(s, 1 << 20);
}

struct OddCase {
  const char *name;
  std::string input;
  ListingShape layout;  // path is the input's name
};

const OddCase kOdd[] = {
    {"only_newlines", std::string(5000, '\n'), {80, 60, 0, 0, "", "n.c"}},
    {"only_carriage_returns", std::string(5000, '\r'), {80, 60, 0, 0, "", "n.c"}},
    {"only_crlf", Cycle("\r\n", 6000), {40, 10, 2, 1, "H", "n.c"}},
    {"one_character_8mib", std::string(8 << 20, 'x'), {80, 60, 0, 0, "", "big.c"}},
    {"every_byte_value", AllBytes(), {20, 7, 3, 0, "", "bytes.bin"}},
    {"random_bytes", Random(1 << 20, 7), {8, 5, -4, 0, "", "r.bin"}},
    {"random_bytes_wide", Random(1 << 20, 11), {300, 100, 50, 2, "", "r.bin"}},
    {"broken_utf8", Cycle("é\xc3 日\xe6\x97 😀\xf0\x9f\x98 \xed\xa0\x80\xf8\x88\x80\x80\x80\n", 1 << 18),
     {9, 12, 0, 0, "", "u.txt"}},
    {"form_feeds", Cycle("\f\f\n\f", 40000), {60, 6, 0, 0, "", "ff.c"}},
    {"wide_and_zero_width", Cycle("日本語\u0301 ＡＢ😀e\u0301\u0308\t\f\n한국어 텍스트\n", 1 << 18), {8, 9, 1, 0, "", "w.txt"}},
    {"tabbed_records_of_every_length", Tabbed(), {40, 20, 2, 0, "", "t.c", 8}},
    {"tabbed_records_at_tabs_of_3", Tabbed(), {40, 61, 0, 0, "", "t.c", 3}},
    // over many output blocks, so that records of every indent come to a block's end
    {"tabbed_records_across_blocks", Cycle(Tabbed(), 3 << 20), {40, 20, 2, 0, "", "t.c", 8}},
    {"tabbed_records_at_tabs_of_100", Cycle(Tabbed(), 3 << 20), {40, 20, 0, 0, "", "t.c", 100}},
    // numbered past 99999 by the record loop, whose field widens there
    {"numbers_past_100000", Cycle("x\n\n\tyy\n" + std::string(90, 'z') + "\n" + std::string(30, 'a') + "\n", 4 << 20),
     {80, 60, 0, 0, "", "n.c", 8}},
    {"short_and_long_records_in_turn", ShortAndLong(), {80, 60, 0, 0, "", "s.c", 8}},
    {"short_and_long_records_in_turn_tabs_as_one", ShortAndLong(), {80, 60, 1, 0, "", "s.c", 0}},
    {"one_stop_anywhere", OneStop(), {80, 60, 0, 0, "", "s.c"}},
    {"one_stop_anywhere_tabs_expanded", OneStop(), {80, 60, 3, 0, "", "s.c", 8}},
    {"tabs_expanded", Cycle("\tif (x)\t{\t\t/* 日本 */\n\t\treturn;\n", 1 << 18), {31, 20, 0, 0, "", "t.c", 8}},
};

void PrintTo(const OddCase &c, std::ostream *os) { *os << c.name; }

class OddInput : public ::testing::TestWithParam<OddCase> {};

TEST_P(OddInput, ListedWhole) {
  const OddCase &c = GetParam();
  ListingShape l = c.layout;
  l.feeds = FeedLines(c.input);
  TempDir dir;
  WriteFile(dir / l.path, c.input);
  RunResult r = RunQlncl(dir.path(), {"--tabs=" + std::to_string(l.tabs), l.path, std::to_string(l.line_length),
                                      std::to_string(l.page_length), std::to_string(l.left_margin),
                                      std::to_string(l.top_margin), l.header});
  ASSERT_EQ(1, r.status) << r.err;
  std::vector<std::string> lines = InputLines(c.input, l.tabs);
  EXPECT_NE(std::string::npos, r.out.find("\nProcessed " + std::to_string(lines.size()) + " Lines\n"));

  fs::path listing = dir / (l.path.substr(0, l.path.find('.')) + ".qln");
  std::string error;
  std::vector<std::string> records = Unlist(ReadFile(listing), l, error);
  EXPECT_EQ("", error);
  ASSERT_EQ(lines.size(), records.size());
  for (size_t i = 0; i < lines.size(); i++) ASSERT_TRUE(lines[i] == records[i]) << "line " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Inputs, OddInput, ::testing::ValuesIn(kOdd),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
