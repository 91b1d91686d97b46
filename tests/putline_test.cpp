// The record formatter: numbering, wrapping, line ends and characters.

#include <fcntl.h>
#include <fstream>
#include <utf8proc.h>

#include "listing/chars.h"
#include "listing/measure.h"
#include "helpers.h"
#include "listing/page.h"

namespace {

struct LineCase {
  const char *name;
  int line_length, margin;
  std::string record;
  long number;
  std::string expected;
  long lines;
  int tabs = 0;
  bool feed = false;  // the record ends its page
};

const bool kFeed = true;

const LineCase kLines[] = {
    // Line length 12 leaves W = 5 characters of text a line.
    {"fits", 12, 0, "abcd\n", 3, "    3: abcd\n", 1},
    {"exactly_w_wraps_to_empty_line", 12, 0, "abcde\n", 3, "    3: abcde\n     : \n", 2},
    {"three_pieces", 12, 0, "abcdefghijkl\n", 3, "    3: abcde\n     : fghij\n     : kl\n", 3},
    {"exactly_2w", 12, 0, "abcdefghij\n", 3, "    3: abcde\n     : fghij\n     : \n", 3},
    {"empty_line", 12, 0, "\n", 3, "    3: \n", 1},
    {"margin_on_every_line", 12, 2, "abcdefg\n", 3, "      3: abcde\n       : fg\n", 2},
    {"negative_margin_is_none", 12, -3, "abcdefg\n", 3, "    3: abcde\n     : fg\n", 2},
    {"five_digits", 12, 0, "ab\n", 12345, "12345: ab\n", 1},
    {"six_digits_widen_the_field", 12, 0, "abcdefg\n", 123456, "123456: abcde\n     : fg\n", 2},
    {"default_width_72_fits", 80, 0, std::string(72, 'x') + "\n", 1,
     "    1: " + std::string(72, 'x') + "\n", 1},
    {"default_width_73_wraps", 80, 0, std::string(73, 'x') + "\n", 1,
     "    1: " + std::string(73, 'x') + "\n     : \n", 2},
    // Line ends: CR LF is a line end, a lone CR is text, the last line
    // gets a line end when it has none.
    {"no_final_newline", 12, 0, "abc", 3, "    3: abc\n", 1},
    {"no_final_newline_at_w", 12, 0, "abcde", 3, "    3: abcde\n     : \n", 2},
    {"crlf_is_a_line_end", 12, 0, "abcd\r\n", 3, "    3: abcd\n", 1},
    {"crlf_at_w", 12, 0, "abcde\r\n", 3, "    3: abcde\n     : \n", 2},
    {"lone_cr_is_text", 12, 0, "ab\rcd\n", 3, "    3: ab\rcd\n     : \n", 2},
    {"cr_at_end_of_data_is_text", 12, 0, "ab\r", 3, "    3: ab\r\n", 1},
    // Every other byte is copied: a tab, a NUL and other controls take one
    // column.  A form feed is dropped and ends the page.
    {"nul_is_a_character", 12, 0, std::string("a\0b\n", 4), 3, std::string("    3: a\0b\n", 11), 1},
    {"tabs_count_one", 12, 0, "\t\t\t\t\n", 3, "    3: \t\t\t\t\n", 1},
    {"controls_count_one", 12, 0, "\x01\x1b\x7f\xc2\x85x\n", 3, "    3: \x01\x1b\x7f\xc2\x85x\n     : \n", 2},
    {"form_feed_dropped", 12, 0, "a\fbcdef\n", 3, "    3: abcde\n     : f\n", 2, 0, kFeed},
    {"form_feed_alone", 12, 0, "\f\n", 3, "    3: \n", 1, 0, kFeed},
    {"two_form_feeds", 12, 0, "\fab\f\r\n", 3, "    3: ab\n", 1, 0, kFeed},
    {"form_feed_at_the_cut", 12, 0, "abcde\ffg\n", 3, "    3: abcde\n     : fg\n", 2, 0, kFeed},
    // Characters take the columns they print in; a UTF-8 sequence is never cut.
    {"two_byte_chars_fit", 12, 0, "äöüß\n", 3, "    3: äöüß\n", 1},
    {"two_byte_chars_wrap", 12, 0, "äöüßéè\n", 3, "    3: äöüßé\n     : è\n", 2},
    {"wide_chars_fit", 12, 0, "日本\n", 3, "    3: 日本\n", 1},
    {"wide_char_at_the_last_column_moves", 12, 0, "abcd日x\n", 3, "    3: abcd\n     : 日x\n", 2},
    {"wide_chars_exactly_w", 12, 0, "a日日\n", 3, "    3: a日日\n     : \n", 2},
    {"wide_chars_wrap_after_a_measured_start", 12, 0, "日本語\n", 3, "    3: 日本\n     : 語\n", 2},
    {"fullwidth_latin", 12, 0, "ＡＢＣ\n", 3, "    3: ＡＢ\n     : Ｃ\n", 2},
    {"emoji_two_columns", 12, 0, "😀😁😂😃😄😅\n", 3, "    3: 😀😁\n     : 😂😃\n     : 😄😅\n", 3},
    {"combining_mark_stays_with_its_letter", 12, 0, "abcde\u0301f\n", 3, "    3: abcde\u0301\n     : f\n", 2},
    {"combining_marks_take_no_column", 12, 0, "a\u0301b\u0308c\u0323d\n", 3, "    3: a\u0301b\u0308c\u0323d\n", 1},
    {"zero_width_space_and_joiner", 12, 0, "ab\u200bcd\u200de\n", 3, "    3: ab\u200bcd\u200de\n     : \n", 2},
    {"wide_char_wider_than_w_stands_alone", 8, 0, "日\u0301a\n", 3, "    3: 日\u0301\n     : a\n     : \n", 3},
    {"invalid_bytes_one_each", 12, 0, "\xff\xfe\x80\xc0\xaf\n", 3,
     "    3: \xff\xfe\x80\xc0\xaf\n     : \n", 2},
    {"surrogate_is_three_bytes", 12, 0, "ab\xed\xa0\x80\n", 3, "    3: ab\xed\xa0\x80\n     : \n", 2},
    {"truncated_sequence", 12, 0, "ab\xe6\x97" "cd\n", 3, "    3: ab\xe6\x97" "c\n     : d\n", 2},
    {"sequence_cut_by_the_end_of_the_data", 12, 0, "abc\xe6\x97", 3, "    3: abc\xe6\x97\n     : \n", 2},
    {"overlong_is_bytes", 12, 0, "\xe0\x80\xaf" "ab\n", 3, "    3: \xe0\x80\xaf" "ab\n     : \n", 2},
    {"above_u10ffff_is_bytes", 12, 0, "\xf4\x90\x80\x80" "a\n", 3, "    3: \xf4\x90\x80\x80" "a\n     : \n", 2},
    // Line length 27 leaves W = 20: room for whole blocks of sixteen bytes
    // measured at once, broken by what is measured one by one.
    {"cyrillic_blocks_across_a_wide_char", 27, 0, "ab вгдежз ийклм日нопрст уфхцчшщ\n", 1,
     "    1: ab вгдежз ийклм日ноп\n     : рст уфхцчшщ\n", 2},
    {"cyrillic_with_combining_marks", 27, 0, "абв\u0301где\u0483жзийклмнопрст\u0301уфх\n", 1,
     "    1: абв\u0301где\u0483жзийклмнопрст\u0301у\n     : фх\n", 2},
    {"cyrillic_with_stray_and_overlong_bytes", 27, 0, "абвгде\x80жзийк\xc1\xbfлмн\xd0 опрст\n", 1,
     "    1: абвгде\x80жзийк\xc1\xbfлмн\xd0 о\n     : прст\n", 2},
    {"cyrillic_lead_at_a_block_end", 27, 0, "xабвгдежзийклмнопрстуфхцч\n", 1,
     "    1: xабвгдежзийклмнопрст\n     : уфхцч\n", 2},
    {"cyrillic_exactly_w", 27, 0, "абвгдежзий клмнопрст\n", 1, "    1: абвгдежзий клмнопрст\n     : \n", 2},
    {"cjk_broken_by_bytes_outside_the_run", 27, 0, "日本語\xed\xa0\x80日本\xe0\xa4\x85語\xe6\x97日本😀語\u3099日本語日本\n", 1,
     "    1: 日本語\xed\xa0\x80日本\xe0\xa4\x85語\xe6\x97日\n     : 本😀語\u3099日本語日本\n", 2},
    // Tab stops every N columns of the record, across its output lines.
    {"tabs_4", 19, 0, "\tx\ty\n", 3, "    3:     x   y\n", 1, 4},
    {"tabs_1", 19, 0, "a\tb\t\tc\n", 3, "    3: a b  c\n", 1, 1},
    {"tab_expanded_to_exactly_w", 12, 0, "a\tb\n", 3, "    3: a   b\n     : \n", 2, 4},
    {"text_after_a_tab_cut_at_the_edge", 12, 0, "\tab\n", 3, "    3:     a\n     : b\n", 2, 4},
    {"tab_blanks_cross_the_wrap", 12, 0, "ab\tc\n", 3, "    3: ab   \n     :    c\n", 2, 8},
    {"tab_counts_from_the_record_not_the_line", 12, 0, "abcdefg\tx\n", 3, "    3: abcde\n     : fg x\n", 2, 8},
    {"tab_after_a_wide_char", 19, 0, "日\tx\n", 3, "    3: 日  x\n", 1, 4},
    {"tab_after_a_combining_mark", 19, 0, "e\u0301\tx\n", 3, "    3: e\u0301   x\n", 1, 4},
    {"tab_with_margin_and_feed", 19, 2, "\f\tx\n", 3, "      3:         x\n", 1, 8, kFeed},
};

void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

class PutLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(PutLineTest, Formats) {
  const LineCase &c = GetParam();
  Layout l = Pinned({.ln_length = c.line_length, .lm_length = c.margin, .tb_length = c.tabs});
  InStream in;
  LoadInput(in, c.record);
  long lines = 0;
  bool feed = !c.feed;
  std::string out = CaptureListing([&](OutStream &o) { lines = RecordFormatter(l, o).PutLine(in, c.number, feed); });
  EXPECT_TRUE(SameBytes(c.expected, out));
  EXPECT_EQ(c.lines, lines);
  EXPECT_EQ(c.feed, feed);
  EXPECT_TRUE(in.AtEnd()) << "the record was not taken whole";
}

INSTANTIATE_TEST_SUITE_P(Records, PutLineTest, ::testing::ValuesIn(kLines),
                         [](const auto &info) { return std::string(info.param.name); });

// The number field, counted up from the one before or written afresh,
// is the number right-aligned in five columns then ": ", at every carry
// (9 to 10 in a field of blanks, 99999 to 100000 widening it) up to the
// longest numbers.
TEST(NumberField, EveryCarry) {
  NumberField field;
  auto expect = [&](long n) {
    char text[32];
    std::snprintf(text, sizeof text, "%5ld: ", n);
    ASSERT_EQ(std::string_view(text), field.Of(n)) << "number " << n;
  };
  for (long n = 1; n <= 1100000; n++) expect(n);
  for (long power = 10;; power *= 10) {
    for (long n = std::max(1L, power - 12); n <= power + 12; n++) expect(n);
    if (power > LONG_MAX / 10) break;
  }
  for (long n : {7L, 3L, 120L, 121L, LONG_MAX - 1, LONG_MAX, 1L, 2L}) expect(n);  // jumps, back and forth
}

// A run of fields counted up in place is, from any start, the field of
// each number asked for: counted on within a ten, carried on at every
// carry past the tens (9 to 10, 99 to 100, 999 to 1000, 99999 to 100000
// widening the field), begun afresh where a number is not the run's next
// (one skipped, as a record another path wrote, or one asked again); a
// field of more than 16 bytes is never begun.
TEST(FieldRun, EveryNumberAskedFor) {
  for (long start : {1L, 2L, 9L, 10L, 11L, 89L, 95L, 99L, 100L, 101L, 990L, 9995L, 99990L, 99999L, 100000L, 999950L,
                     99999999999950L, 99999999999999L, 100000000000000L}) {
    for (long skip : {0L, 7L, 13L}) {  // every skip-th number not asked for
      NumberField field;
      FieldRun run;
      for (long n = start, i = 1; n < start + 400; n++, i++) {
        if (skip && i % skip == 0) continue;
        if (skip && i % (3 * skip) == 1) n--;  // the one before asked again
        char text[32], field_text[32];
        std::snprintf(text, sizeof text, "%5ld: ", n);
        run.Follow(n);
        if (!run.Ready(field, n)) {
          ASSERT_GT(std::strlen(text), 16u) << "number " << n;
          break;
        }
        run.PutNext(field_text);
        ASSERT_EQ(std::string_view(text), std::string_view(field_text, run.size())) << "number " << n;
      }
    }
  }
}

// Lines of every length up to 40, with CR LF and multi-byte text, across
// several input blocks: whichever line straddles a block end, each comes
// out whole under its own number.
TEST(PutLineBlocks, LinesAcrossBlockEnds) {
  Layout l = Pinned({.ln_length = 200});
  std::string input, expected;
  long n = 0;
  while (input.size() < 3 * InStream::kBlock) {
    std::string text;
    for (long k = 0; k < n % 41; k++) text += k % 7 == 3 ? "é" : k % 11 == 5 ? "\r" : "x";
    if (text.ends_with('\r')) text += 'y';
    input += text + (n % 2 ? "\r\n" : "\n");
    char field[32];
    std::snprintf(field, sizeof field, "%5ld: ", ++n);
    expected += field + text + "\n";
  }
  InStream in;
  LoadInput(in, input);
  std::string out = CaptureListing([&](OutStream &o) {
    RecordFormatter records(l, o);
    bool feed;
    for (long i = 1; !in.AtEnd(); i++) ASSERT_EQ(1, records.PutLine(in, i, feed));
  });
  EXPECT_TRUE(SameBytes(expected, out));
}

// With the smallest blocks every line end (LF and CR LF), every
// multi-byte character and every short record straddles a block edge
// somewhere: the listing is the same as with whole blocks.
TEST(PutLineBlocks, TinyBlocks) {
  std::string input;
  for (int i = 0; i < 400; i++) {
    input += std::string(size_t(i % 23), 'a') + (i % 3 ? "日本\u0301é" : "\t\f") + std::string(size_t(i % 7), 'x');
    input += i % 2 ? "\r\n" : "\n";
  }
  auto list = [&](size_t in_block, size_t out_block, int tabs) {
    Layout l = Pinned({.ln_length = 20, .tb_length = tabs});
    InStream in;
    LoadInput(in, input, in_block);
    return CaptureComposed(l, [&](Composer &composer) { composer.PutListing("f.c", in); }, out_block);
  };
  for (int tabs : {0, 8}) {
    std::string whole = list(InStream::kBlock, OutStream::kBlock, tabs);
    for (size_t in_block : {8, 9, 11, 13, 17}) {
      for (size_t out_block : {8, 64}) {
        ASSERT_TRUE(SameBytes(whole, list(in_block, out_block, tabs)))
            << "blocks of " << in_block << " and " << out_block << ", tabs " << tabs;
      }
    }
  }
}

// A line far longer than a block is wrapped the same all the way: every
// output line but the last carries W columns, or W - 1 where a wide
// character moved on, and together they give back the line.
TEST(PutLineBlocks, LineLongerThanBlocks) {
  Layout l = Pinned();
  std::string line;
  while (line.size() < 2 * InStream::kBlock + 7) line += "日本語ab";
  InStream in;
  LoadInput(in, line + "\n");
  long lines = 0;
  bool feed;
  std::string out = CaptureListing([&](OutStream &o) { lines = RecordFormatter(l, o).PutLine(in, 1, feed); });
  std::string back;
  size_t at = 0;
  for (long i = 0; i < lines; i++) {
    size_t nl = out.find('\n', at);
    ASSERT_NE(std::string::npos, nl);
    std::string piece = out.substr(at + 7, nl - at - 7);
    EXPECT_EQ(i == 0 ? "    1: " : "     : ", out.substr(at, 7));
    if (i + 1 < lines) {
      ASSERT_LE(72, Columns(piece)) << "output line " << i + 1;
      ASSERT_GE(73, Columns(piece)) << "output line " << i + 1;
    }
    back += piece;
    at = nl + 1;
  }
  EXPECT_EQ(out.size(), at);
  EXPECT_TRUE(back == line) << "the pieces do not give back the line";
}

// A stream that knows its file's size ends once that many bytes are read,
// as the file was when it was opened; one that does not reads on.
TEST(InStreamExpect, EndsAtTheSizeGiven) {
  TempDir dir;
  for (bool expect : {true, false}) {
    WriteFile(dir / "f", "abc\n");
    InStream in;
    in.Attach(open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC), 3);
    if (expect) in.Expect(4);
    EXPECT_EQ(3u, in.Ensure(1));
    std::string read(in.p, 3);
    in.p += 3;
    std::ofstream(dir / "f", std::ios::app) << "def\n";
    for (; !in.AtEnd(); in.p++) read += *in.p;
    EXPECT_EQ(expect ? "abc\n" : "abc\ndef\n", read);
    in.Close();
  }
}

// Texts that break a measure's blocks: every kind of character, invalid
// and cut-off sequences, line ends, tabs and feeds, in runs that cross
// sixteen-byte blocks at every offset.
std::vector<std::string> TrickyTexts() {
  const std::vector<std::string> pieces = {
      "абвгдежзийклмнопрст", " ", "日本語中文字", "結果を返すバッファエラー", "ab", "\t", "\f", "\r", "\r\n", "\n",
      "\xed\xa0\x80", "\xe0\x80\xaf", "\xe0\xa4\x85", "\xe6\x97", "\xd0", "\x80\xbf", "\xc1\xbf", "\xff",
      "\u0301", "\u200b", "\u3099", "ＡＢ", "\u4dc0\u4dff", "한국어", "😀", "\xf0\x9f\x98", "αβγ", "é", "\x01",
      "\xe4\xb8\x80\xe4\xb8", "\u0483",
  };
  std::vector<std::string> texts;
  uint32_t seed = 7;
  for (int t = 0; t < 120; t++) {
    std::string text;
    while (text.size() < 40 + size_t(t)) {
      seed = seed * 1103515245 + 12345;
      const std::string &piece = pieces[(seed >> 16) % pieces.size()];
      for (int r = int(seed >> 8 & 3); r >= 0; r--) text += piece;
    }
    texts.push_back(text);
  }
  return texts;
}

// The careful rule, a character at a time: how far a line that holds col
// of w columns goes on over the n bytes of s, and the columns it then holds.
size_t MeasureByRule(const std::string &s, size_t n, long w, long tabs, long &col) {
  size_t i = 0;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n' || c == '\f' || (c == '\t' && tabs > 0) || (c == '\r' && s[i + 1] == '\n')) break;
    int cols;
    size_t len = CharAt(s.data() + i, s.size() - i, cols);
    if (col + cols > w && cols > 0 && col > 0) break;
    col += cols;
    i += len;
  }
  return i;
}

// The measure, its blocks of sixteen bytes and of five three-byte
// characters included, takes what the careful rule takes, on any text
// cut anywhere, for any width and any start.
TEST(Measure, AsTheCarefulRule) {
  for (const std::string &text : TrickyTexts()) {
    std::string s = text + std::string(32, '\0');  // the slack after a block
    for (long w : {1L, 2L, 3L, 5L, 8L, 17L, 20L, 33L, 73L}) {
      for (long start : {0L, 1L, w - 1, w}) {
        for (long tabs : {0L, 4L}) {
          for (size_t n = 0; n <= text.size(); n++) {
            long col = start, expected_col = start;
            size_t expected = MeasureByRule(s, n, w, tabs, expected_col);
            ASSERT_EQ(expected, Measure(s.data(), n, w, tabs, col))
                << "w " << w << ", start " << start << ", tabs " << tabs << ", n " << n << ": " << text;
            ASSERT_EQ(expected_col, col) << "w " << w << ", start " << start << ", n " << n << ": " << text;
          }
        }
      }
    }
  }
}

// Five three-byte characters checked and looked up together count as
// they do one at a time, wherever the five begin.
TEST(Measure, ThreesTogetherAsOneByOne) {
  for (const std::string &text : TrickyTexts()) {
    std::string s = text + std::string(32, '\0');
    for (size_t at = 0; at < text.size(); at++) {
      for (size_t most = 1; most <= 5; most++) {
        long cols, plain_cols;
        size_t chars = Threes(s.data() + at, most, cols);
        ASSERT_EQ(ThreesPlain(s.data() + at, most, plain_cols), chars) << "at " << at << ": " << text;
        ASSERT_EQ(plain_cols, cols) << "at " << at << ": " << text;
      }
    }
  }
}

// The first block of a file is a whole block, read ahead or not: what a
// run of several files looks at for a NUL byte.
TEST(InStreamExpect, FirstBlockWhole) {
  TempDir dir;
  std::string text(3 * InStream::kBlock, 'x');
  WriteFile(dir / "f", text);
  for (bool ahead : {false, true}) {
    InStream in;
    in.Attach(open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
    if (ahead) in.Expect(text.size());
    EXPECT_EQ(InStream::kBlock, in.Ensure(1)) << (ahead ? "read ahead" : "read here");
    in.Close();
  }
}

// A file read ahead, in blocks small enough that every record, line end
// and character crosses a block edge somewhere, lines longer than the
// room kept at a block's head and longer than a block among them, is
// listed as one block read here lists it: no block lost, doubled or
// taken out of turn.  One that is shorter than expected (it shrank since
// it was opened) ends where the file does.
TEST(InStreamExpect, ReadAheadAsReadHere) {
  std::string input;
  for (int i = 0; i < 400; i++) {
    input += std::string(size_t(i % 5), '\t') + std::string(size_t(i * 7 % 97), char('a' + i % 26));
    input += i % 3 ? "\xe6\x97\xa5\xcc\x81" : "\f";
    if (i % 100 == 7) input += std::string(size_t(2500 + i), 'L');
    input += i % 2 ? "\r\n" : "\n";
  }
  input += std::string(3000, 'z') + "\tno line end";
  auto list = [&](size_t block, bool ahead, const Layout &l) {
    InStream in;
    LoadInput(in, input, block);
    if (ahead) in.Expect(input.size());
    return CaptureComposed(l, [&](Composer &composer) { composer.PutListing("f.c", in); });
  };
  for (const Layout &l : {Pinned({.ln_length = 20}), Pinned({.tb_length = 8})}) {
    std::string whole = list(input.size() + 1, false, l);
    for (size_t block : {size_t(8), size_t(9), size_t(17), size_t(64), size_t(1000), size_t(4096)})
      ASSERT_TRUE(SameBytes(whole, list(block, true, l))) << "blocks of " << block << ", tabs " << l.tb_length;
  }
  TempDir dir;
  WriteFile(dir / "f", input);
  InStream in;
  in.Attach(open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC), 64);
  in.Expect(input.size() + 1000);
  std::string read;
  for (; !in.AtEnd(); in.p++) read += *in.p;
  EXPECT_TRUE(read == input);
  EXPECT_EQ(0, in.err);
  in.Close();
}

// The width tables made at build time give every code point the columns
// utf8proc gives it (a three-byte character by its bytes too), and each
// block of the two-byte characters the run of blocks of one width that
// holds it.
TEST(Widths, AsUtf8procGivesThem) {
  for (int32_t cp = 0; cp < 0x110000; cp++)
    if (Width(cp) != utf8proc_charwidth(cp)) FAIL() << "U+" << std::hex << cp << ": " << Width(cp);
  for (unsigned cp = 0x800; cp < 0x10000; cp++)
    if (ThreeByteWidth(0xE0 | cp >> 12, 0x80 | (cp >> 6 & 0x3F), 0x80 | (cp & 0x3F)) != Width(int32_t(cp)))
      FAIL() << "U+" << std::hex << cp << " by its three bytes";
  auto block = [](unsigned b) {
    int w = WidthOf(int32_t(b << 6));
    for (int32_t cp = int32_t(b << 6); cp < int32_t((b + 1) << 6); cp++)
      if (WidthOf(cp) != w) return kMixedWidths;
    return w;
  };
  for (unsigned b = 2; b < 32; b++) {
    WidthRun run = RunOf(b);
    EXPECT_EQ(block(b), run.width) << "block " << b;
    EXPECT_TRUE(run.first <= b && b <= run.last) << "block " << b;
    for (unsigned in = run.first; in <= run.last; in++) EXPECT_EQ(run.width, block(in)) << "block " << in;
    if (run.width != kMixedWidths) {
      EXPECT_TRUE(run.first == 2 || block(run.first - 1u) != run.width) << "block " << b;
      EXPECT_TRUE(run.last == 31 || block(run.last + 1u) != run.width) << "block " << b;
    } else {
      EXPECT_EQ(run.first, run.last) << "block " << b;
    }
  }
}

}  // namespace
