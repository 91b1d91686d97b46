// The command line: banner and report, argument conversion, where the
// listing goes.

#include "helpers.h"

namespace {

// Runs the program in temporary directories and holds its console output and listing files against
// expected text. Each test writes an input, calls RunQlncl and then looks at the status, the
// banner or the listing; status 1 is a successful run here. The kArgs table feeds the conversion
// of the numeric arguments, the kPaths table the place of the listing, and the other tests stand
// alone.
TEST(Run, BannerAndReport) {
  TempDir dir;
  WriteFile(dir / "d.c", Fixture("two-pages.c"));
  RunResult r = RunQlncl(dir.path(), {"d.c", "50", "10"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_TRUE(SameBytes(
      "\nQuorlen List Code\nNumbered, paged source listings for the printer.\nProcessing...\n"
      "From File: d.c\n  To File: d.qln\n"
      "Operating Parameters:  Line Length: 50\tPage Length: 10\n"
      "                       Left Margin: 0\tTop Margin : 0\n\n"
      "Processed 7 Lines\n",
      r.out));
}

// Cuts the settings out of the banner, from their heading up to the blank line that ends them. The
// heading must be in the output, since substr throws std::out_of_range for a position of npos.
std::string Parameters(const std::string &out) {
  size_t at = out.find("Operating Parameters:");
  return out.substr(at, out.find("\n\n", at) - at);
}

struct ArgsCase {
  const char *name;
  std::vector<std::string> args;  // after the input file
  std::string parameters;         // as the banner shows them
};

// The values stand in the order line length, page length, left margin, top margin. In the second
// row 72abc gives 72, abc gives 0, and a leading blank or plus sign is accepted.
const ArgsCase kArgs[] = {
    {"defaults", {}, "80\tPage Length: 60\n                       Left Margin: 0\tTop Margin : 0"},
    {"digits_up_to_other_text", {"72abc", "abc", " -3", "+2"},
     "72\tPage Length: 0\n                       Left Margin: -3\tTop Margin : 2"},
    {"args_after_the_sixth_ignored", {"60", "20", "1", "1", "Head", "extra", "more"},
     "60\tPage Length: 20\n                       Left Margin: 1\tTop Margin : 1"},
    {"lowest_int_taken", {"80", "-2147483648", "-2147483648", "-2147483648"},
     "80\tPage Length: -2147483648\n                       Left Margin: -2147483648\tTop Margin : -2147483648"},
};

void PrintTo(const ArgsCase &c, std::ostream *os) { *os << c.name; }

class Args : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(Args, Converted) {
  const ArgsCase &c = GetParam();
  TempDir dir;
  WriteFile(dir / "a.c", "x\n");
  std::vector<std::string> args{"a.c"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunResult r = RunQlncl(dir.path(), args);
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_EQ("Operating Parameters:  Line Length: " + c.parameters, Parameters(r.out));
}

INSTANTIATE_TEST_SUITE_P(Conversion, Args, ::testing::ValuesIn(kArgs),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Run, ArgsAfterTheSixthChangeNothing) {
  TempDir dir;
  WriteFile(dir / "a.c", Fixture("wc.c"));
  // The first listing is read before the second run, which writes to the same a.qln.
  RunQlncl(dir.path(), {"a.c", "60", "20", "1", "1", "Head"});
  std::string six = ReadFile(dir / "a.qln");
  RunQlncl(dir.path(), {"a.c", "60", "20", "1", "1", "Head", "extra", "99"});
  EXPECT_TRUE(SameBytes(six, ReadFile(dir / "a.qln")));
}

// Every input line is counted once, however long, with or without its
// line end.
TEST(Run, ReportCountsInputLines) {
  TempDir dir;
  WriteFile(dir / "a.c", std::string(600, 'x') + "\n" + std::string(254, 'y') + "\nlast");
  RunResult r = RunQlncl(dir.path(), {"a.c"});
  EXPECT_NE(std::string::npos, r.out.find("\nProcessed 3 Lines\n")) << r.out;
}

struct PathCase {
  const char *input, *listing;  // as typed, from the directory w under the test's own
};

// The name is cut at its first dot, so a.b.c goes to a.qln, but a leading dot or one in a
// directory's name is no cut: .hidden becomes .hidden.qln.
const PathCase kPaths[] = {
    {"main.c", "main.qln"},
    {"a.b.c", "a.qln"},
    {"noext", "noext.qln"},
    {"./main.c", "./main.qln"},
    {"../x.c", "../x.qln"},
    {"dir.v2/sub/f.c", "dir.v2/sub/f.qln"},
    {".hidden", ".hidden.qln"},
    {".hid.c", ".hid.qln"},
};

class ListingPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ListingPath, BesideTheInput) {
  const PathCase &c = GetParam();
  TempDir dir;
  // One level down, so that ../x.c still lands inside the temporary directory.
  fs::path work = dir / "w";
  WriteFile(work / c.input, "text\n");
  RunResult r = RunQlncl(work, {c.input});
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find(std::string("  To File: ") + c.listing + "\n")) << r.out;
  std::string listing = ReadFile(work / c.listing);
  EXPECT_NE(std::string::npos, listing.find(std::string("File: ") + c.input + " "));
  EXPECT_FALSE(fs::exists(work / ".qln"));
}

INSTANTIATE_TEST_SUITE_P(Table, ListingPath, ::testing::ValuesIn(kPaths));

}  // namespace
