// End to end: the real binary lists a file; the listing must match the
// expected file under tests/expected byte for byte.

#include <algorithm>
#include <cstdlib>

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
  std::vector<std::string> args;  // the first that is not an option names the input file, holding `input`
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
    // Columns as printed: wide characters take two, combining marks none.
    {"wide_characters", {"wide.txt", "20", "20"}, Fixture("wide.txt"), "wide-characters.qln", 1, ""},
    {"cjk_line_wraps_by_columns", {"zh.txt"}, Repeat("汉字", 35) + "\n" + Repeat("汉", 36) + "\n" + Repeat("汉", 37) + "\n",
     "cjk-line-wraps-by-columns.qln", 1, ""},
    {"cjk_path_and_header", {"源码.c", "40", "8", "2", "0", "日本語の見出し"}, Numbered(2), "cjk-path-and-header.qln", 1, ""},
    // A form feed in the source ends its page.
    {"form_feed_alone_on_a_line", {"f.c", "50", "10"}, "a\nb\n\f\nc\n", "form-feed-alone-on-a-line.qln", 1, ""},
    {"form_feed_in_a_line", {"f.c", "50", "10"}, "one\ntwo\f three\nfour\n", "form-feed-in-a-line.qln", 1, ""},
    {"form_feeds_twice_in_a_line", {"f.c", "50", "10"}, "one\n\ftwo\f\nthree\n", "form-feeds-twice-in-a-line.qln", 1, ""},
    {"form_feeds_on_first_and_last_line", {"f.c", "50", "10"}, "\fstart\nmiddle\nend\f\n",
     "form-feeds-on-first-and-last-line.qln", 1, ""},
    {"form_feed_on_a_full_page", {"f.c", "50", "10"},
     Numbered(5) + "\f" + std::string(100, 'L') + "\n" + "line 7\f\n" + Numbered(4),
     "form-feed-on-a-full-page.qln", 1, ""},
    {"form_feed_page_length_4", {"f.c", "50", "4"}, "a\n\fb\nc\n", "form-feed-page-length-4.qln", 1, ""},
    // ... unless it is the first record of its page: a page is never spent on it alone
    {"form_feed_first_on_a_page", {"f.c", "50", "10"}, Numbered(6) + "\f\n" + Numbered(2) + "\f\n",
     "form-feed-first-on-a-page.qln", 1, ""},
    // Tab stops of the source.
    {"tabs_8", {"--tabs=8", "ring.c"}, Fixture("tabs.c"), "tabs-8.qln", 1, ""},
    {"tabs_4", {"--tabs=4", "ring.c"}, Fixture("tabs.c"), "tabs-4.qln", 1, ""},
    {"tabs_1", {"--tabs=1", "ring.c", "60", "20"}, Fixture("tabs.c"), "tabs-1.qln", 1, ""},
    {"tabs_across_the_wrap_and_after_wide", {"--tabs=8", "t.c", "12", "12"}, "ab\tc\n日\tx\n\t\tz\n",
     "tabs-across-the-wrap-and-after-wide.qln", 1, ""},
};

void PrintTo(const GoldenCase &c, std::ostream *os) { *os << c.name; }

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, Listing) {
  const GoldenCase &c = GetParam();
  TempDir dir;
  auto input = std::find_if(c.args.begin(), c.args.end(), [](const std::string &a) { return !a.starts_with("--"); });
  WriteFile(dir / *input, c.input);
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

// Tabs are expanded as if the line were expanded first and wrapped
// afterwards: the same listing as that of the text expanded by expand(1),
// up to the widest stop there is.
TEST(Tabs, SameAsExpandedFirst) {
  if (std::system("command -v expand > /dev/null") != 0) GTEST_SKIP() << "expand is not installed";
  for (const char *n : {"1", "3", "8", "13", "256"}) {
    TempDir dir;
    WriteFile(dir / "t.c", Fixture("tabs.c"));
    std::string expand = std::string("expand -t ") + n + " '" + (dir / "t.c").string() + "' > '" +
                         (dir / "e" / "t.c").string() + "'";
    fs::create_directory(dir / "e");
    ASSERT_EQ(0, std::system(expand.c_str()));
    for (const char *width : {"80", "30"}) {
      ASSERT_EQ(1, RunQlncl(dir.path(), {std::string("--tabs=") + n, "t.c", width}).status);
      ASSERT_EQ(1, RunQlncl(dir / "e", {"t.c", width}).status);
      EXPECT_TRUE(SameBytes(ReadFile(dir / "e" / "t.qln"), ReadFile(dir / "t.qln"))) << "--tabs=" << n << " at " << width;
    }
  }
}

}  // namespace
