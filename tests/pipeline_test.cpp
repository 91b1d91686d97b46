// In pipelines and Makefiles: standard input and output, --output,
// --quiet, --exit-zero.

#include <cstdlib>

#include "helpers.h"

namespace {

// Three lines, each ending in CRLF, with multi-byte characters in the first two and a tab in the
// third; the console text in the table therefore counts 3 lines.
const std::string kCrlfUtf8 = "Grüße aus Köln\r\n日本語のテキスト\r\nplain\tline\r\n";

// The line length 50 and page length 10 are fixed in the text, so each row of kPipes that expects
// a banner must pass "50", "10".
std::string Banner(const std::string &from, const std::string &to) {
  return "\nQuorlen List Code\nNumbered, paged source listings for the printer.\nProcessing...\n"
         "From File: " + from + "\n  To File: " + to + "\n"
         "Operating Parameters:  Line Length: 50\tPage Length: 10\n"
         "                       Left Margin: 0\tTop Margin : 0\n\n";
}

struct PipeCase {
  const char *name;
  std::vector<std::string> args;  // d.c holds kCrlfUtf8; so does standard input
  const char *listing_at;         // "-" for standard output, else a file
  const char *expected;           // under tests/expected
  // A finished listing gives 1 here; the rows with --exit-zero expect 0.
  int status;
  std::string out, err;           // the console text on each stream ("LISTING": the listing)
};

// A marker that the test swaps for the bytes of the expected file, so a row need not load them
// itself.
const std::string kListing = "LISTING";

// Built at start-up from kListing, which must stay defined above it: objects in one source file
// are initialised in order.
const PipeCase kPipes[] = {
    {"stdin_to_stdout", {"-", "50", "10"}, "-", "stdin-crlf-utf8.qln", 1, kListing,
     Banner("-", "-") + "Processed 3 Lines\n"},
    {"stdin_to_file", {"--output=out.lst", "-", "50", "10"}, "out.lst", "stdin-crlf-utf8.qln", 1,
     Banner("-", "out.lst") + "Processed 3 Lines\n", ""},
    {"output_file", {"--output", "listing.txt", "d.c", "50", "10"}, "listing.txt", "file-crlf-utf8.qln", 1,
     Banner("d.c", "listing.txt") + "Processed 3 Lines\n", ""},
    {"output_stdout_banner_on_stderr", {"--output=-", "d.c", "50", "10"}, "-", "file-crlf-utf8.qln", 1, kListing,
     Banner("d.c", "-") + "Processed 3 Lines\n"},
    {"quiet", {"--quiet", "d.c", "50", "10"}, "d.qln", "file-crlf-utf8.qln", 1, "", ""},
    {"quiet_to_stdout", {"--quiet", "--output=-", "d.c", "50", "10"}, "-", "file-crlf-utf8.qln", 1, kListing, ""},
    {"exit_zero", {"--exit-zero", "d.c", "50", "10"}, "d.qln", "file-crlf-utf8.qln", 0,
     Banner("d.c", "d.qln") + "Processed 3 Lines\n", ""},
    {"all_with_tabs", {"--exit-zero", "--quiet", "--tabs=8", "--output=-", "--", "-", "50", "10"}, "-",
     "stdin-crlf-utf8-tabs-8.qln", 0, kListing, ""},
};

// GoogleTest finds this by argument type, so it belongs in the namespace of PipeCase; failures
// then show the row's name instead of raw bytes.
void PrintTo(const PipeCase &c, std::ostream *os) { *os << c.name; }

class Pipeline : public ::testing::TestWithParam<PipeCase> {};

TEST_P(Pipeline, ListingAndConsole) {
  const PipeCase &c = GetParam();
  TempDir dir;
  WriteFile(dir / "d.c", kCrlfUtf8);
  // Standard input is d.c in every row, even those that name the file as an argument.
  RunResult r = RunQlncl(dir.path(), c.args, {.stdin_from = (dir / "d.c").string()});
  EXPECT_EQ(c.status, r.status) << r.err;
  std::string expected = ReadFile(Expected(c.expected));
  // Made a std::string first, since == on two char pointers would compare addresses.
  std::string listing = std::string(c.listing_at) == "-" ? r.out : ReadFile(dir / c.listing_at);
  EXPECT_TRUE(SameBytes(expected, listing));
  EXPECT_TRUE(SameBytes(c.out == kListing ? expected : c.out, r.out)) << "standard output";
  EXPECT_TRUE(SameBytes(c.err, r.err)) << "standard error";
  // Rows that send the listing elsewhere must leave no d.qln; for output_file only listing.txt may
  // appear.
  if (std::string(c.listing_at) != "d.qln") {
    EXPECT_FALSE(fs::exists(dir / "d.qln")) << "a listing beside the input";
  }
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(CommandLines, Pipeline, ::testing::ValuesIn(kPipes),
                         [](const auto &info) { return std::string(info.param.name); });

// The same listing whichever way a value is given.
TEST(Options, ValueAfterEqualsOrAsNextArgument) {
  TempDir dir;
  WriteFile(dir / "ring.c", Fixture("tabs.c"));
  // ASSERT stops the test here, as the comparisons below need both listings.
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--tabs=4", "--output=a.lst", "ring.c"}).status);
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--tabs", "4", "--output", "b.lst", "ring.c"}).status);
  EXPECT_TRUE(SameBytes(ReadFile(Expected("tabs-4.qln")), ReadFile(dir / "a.lst")));
  EXPECT_TRUE(SameBytes(ReadFile(Expected("tabs-4.qln")), ReadFile(dir / "b.lst")));
}

// A pattern rule of a Makefile lists every source, quietly and with
// status 0, so that make goes on.
TEST(Makefile, PatternRule) {
  if (std::system("command -v make > /dev/null") != 0) GTEST_SKIP() << "make is not installed";
  TempDir dir;
  WriteFile(dir / "a.c", "int a;\n");
  WriteFile(dir / "b.c", "int b;\n");
  WriteFile(dir / "Makefile",
            "QLNCL = " QLNCL_BIN "\n"
            "all: a.lst b.lst\n"
            "%.lst: %.c\n"
            "\t$(QLNCL) --exit-zero --quiet --output=$@ $<\n");
  // a make of its own, not a sub-make of one that runs the tests
  std::string make = "cd '" + dir.path().string() + "' && SOURCE_DATE_EPOCH=1 env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL "
                     "make -s > out 2>&1";
  // Make stops on a nonzero status, so 0 here depends on --exit-zero in the recipe.
  EXPECT_EQ(0, std::system(make.c_str())) << ReadFile(dir / "out");
  // out collects both streams: -s keeps make from echoing the recipe, and --quiet keeps the banner
  // away.
  EXPECT_EQ("", ReadFile(dir / "out"));
  EXPECT_NE(std::string::npos, ReadFile(dir / "a.lst").find("    1: int a;\n"));
  EXPECT_NE(std::string::npos, ReadFile(dir / "b.lst").find("    1: int b;\n"));
}

}  // namespace
