// Help and version requests: the usage text, and which command lines ask
// for it.

#include "helpers.h"

namespace {

size_t FileCount(const fs::path &dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir)) n++;
  return n;
}

TEST(Help, UsageText) {
  TempDir dir;
  RunResult r = RunQlncl(dir.path(), {}, {.argv0 = "/usr/local/bin/qlncl"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_TRUE(SameBytes(ReadFile(Expected("usage-text.txt")), r.out));
}

struct HelpCase {
  const char *name;
  std::vector<std::string> args;
  int status;
  const char *shown;  // "usage", "version", or the listing made of a file named args[0]
};

const HelpCase kHelp[] = {
    {"no_arguments", {}, 0, "usage"},
    {"dash_h", {"-h"}, 0, "usage"},
    {"dash_help", {"-help"}, 0, "usage"},
    {"dash_hx", {"-hx"}, 0, "usage"},
    {"double_dash_help", {"--help"}, 0, "usage"},
    {"version", {"--version"}, 0, "version"},
    {"capital_h_is_a_path", {"-H"}, 1, "-H.qln"},
    {"dash_x_is_a_path", {"-x"}, 1, "-x.qln"},
    {"dash_h_with_more_is_a_path", {"-h", "72"}, 1, "-h.qln"},
    {"double_dash_help_with_more_is_a_path", {"--help", "72"}, 1, "--help.qln"},
    {"version_with_more_is_a_path", {"--version", "72"}, 1, "--version.qln"},
};

void PrintTo(const HelpCase &c, std::ostream *os) { *os << c.name; }

class HelpRequest : public ::testing::TestWithParam<HelpCase> {};

// Each argument is also the name of an existing file, so a command line
// that is not a help request lists that file.
TEST_P(HelpRequest, Decided) {
  const HelpCase &c = GetParam();
  TempDir dir;
  if (!c.args.empty()) WriteFile(dir / c.args[0], "text\n");
  size_t files = FileCount(dir.path());
  RunResult r = RunQlncl(dir.path(), c.args);
  EXPECT_EQ(c.status, r.status);
  EXPECT_EQ("", r.err);
  std::string shown = c.shown;
  if (shown == "usage") {
    EXPECT_TRUE(r.out.starts_with("Quorlen Code Listing\nVersion 1.1\n")) << r.out;
    EXPECT_EQ(files, FileCount(dir.path())) << "a help request touches no file";
  } else if (shown == "version") {
    EXPECT_EQ("qlncl 1.1\n", r.out);
    EXPECT_EQ(files, FileCount(dir.path()));
  } else {
    EXPECT_TRUE(fs::exists(dir / shown)) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, HelpRequest, ::testing::ValuesIn(kHelp),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
