// End to end: the real binary lists a file; the listing must match the
// expected file under tests/expected byte for byte.

#include "helpers.h"

namespace {

std::string Repeat(const std::string &s, size_t n) {
  std::string r;
  while (n--) r += s;
  return r;
}

// n lines "line k" for k = 1..n
std::string Numbered(int n) {
  std::string s;
  for (int k = 1; k <= n; k++) s += "line " + std::to_string(k) + "\n";
  return s;
}

struct GoldenCase {
  const char *name;
  std::vector<std::string> args;  // args[0] is the input file, holding `input`
  std::string input;
  const char *expected;  // under tests/expected
  int status;
  std::string err;
  bool last_page_only = false;  // compare the page after the last form feed
};

const GoldenCase kGolden[] = {
    {"defaults", {"wc.c"}, Fixture("wc.c"), "defaults.qln", 1, ""},
    {"typical_use", {"filename.c", "72", "55", "2", "1", "File Header"}, Fixture("wc.c"),
     "typical-use.qln", 1, ""},
    {"two_pages", {"d.c", "50", "10"}, Fixture("two-pages.c"), "two-pages.qln", 1, ""},
    {"empty_input", {"empty.c"}, "", "empty-input.qln", 1, ""},
    {"last_record_fills_page", {"f.c", "50", "10"}, Numbered(6), "last-record-fills-page.qln", 1, ""},
    {"page_length_4", {"p.c", "50", "4"}, Numbered(3), "page-length-4.qln", 1, ""},
    {"page_length_5", {"p.c", "50", "5"}, Numbered(3), "page-length-5.qln", 1, ""},
    {"wrap_exactly_w",
     {"w.c", "20", "14"},
     "123456789012\n1234567890123\n12345678901234\n12345678901234567890123456\nend\n",
     "wrap-exactly-w.qln", 1, ""},
    {"long_lines_keep_one_number",
     {"long.c"},
     Repeat("0123456789", 30) + "\n" + std::string(254, 'y') + "\n" + std::string(253, 'z') + "\nafter\n",
     "long-lines-keep-one-number.qln", 1, ""},
    {"no_final_newline", {"nonl.c", "50", "8"}, "first\nlast without newline", "no-final-newline.qln", 1, ""},
    {"crlf_input",
     {"dos.c", "20", "16"},
     "crlf\r\n\r\n1234567890123\r\nlone\rcr\r\nends in cr\r",
     "crlf-input.qln", 1, ""},
    {"utf8_wrap",
     {"utf8.c", "20", "16"},
     "Grüße aus Köln, schön!\n日本語のテキストを折り返します\n😀😁😂😃😄😅😆😇😈😉😊😋😌😍\n"
     "bad \xff\xfe bytes \xc0\xaf one each\n",
     "utf8-wrap.qln", 1, ""},
    {"bytes_copied_as_they_are",
     {"bin.c", "20", "12"},
     std::string("nul") + '\0' + "in line\ntab\there\nform\ffeed\n\x7f\x80\x9f\xa0\n",
     "bytes-copied-as-they-are.qln", 1, ""},
    {"negative_margin", {"neg.c", "80", "12", "-3"}, Numbered(3), "negative-margin.qln", 1, ""},
    {"margin_over_40",
     {"m.c", "60", "10", "45", "2", Repeat("Wide header ", 22)},
     Numbered(2),
     "margin-over-40.qln", 1, ""},
    {"header_wider_than_page", {"a-rather-long-file-name.c", "20", "8"}, Numbered(2),
     "header-wider-than-page.qln", 1, ""},
    {"six_digit_numbers", {"big.c"}, Numbered(100005), "six-digit-numbers-last-page.qln", 1, "", true},
};

void PrintTo(const GoldenCase &c, std::ostream *os) { *os << c.name; }

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, Listing) {
  const GoldenCase &c = GetParam();
  TempDir dir;
  WriteFile(dir / c.args[0], c.input);
  RunResult r = RunQlncl(dir.path(), c.args);
  EXPECT_EQ(c.status, r.status);
  EXPECT_EQ(c.err, r.err);

  std::vector<fs::path> listings;
  for (const auto &e : fs::directory_iterator(dir.path()))
    if (e.path().extension() == ".qln") listings.push_back(e.path());
  ASSERT_EQ(1u, listings.size()) << "exactly one listing expected";
  std::string listing = ReadFile(listings[0]);
  if (c.last_page_only) listing = listing.substr(listing.rfind("\f\n") + 2);
  EXPECT_TRUE(SameBytes(ReadFile(Expected(c.expected)), listing)) << "expected file " << c.expected;
}

INSTANTIATE_TEST_SUITE_P(Listings, Golden, ::testing::ValuesIn(kGolden),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
