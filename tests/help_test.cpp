// Help and version requests: the usage text, and which command lines ask
// for it.

#include <algorithm>
#include <sstream>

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

// The options the README's table documents, as "--name".
std::vector<std::string> DocumentedOptions() {
  std::vector<std::string> names;
  std::istringstream readme(ReadFile(fs::path(QLNCL_TESTS) / "../README.md"));
  for (std::string line; std::getline(readme, line);)
    if (line.starts_with("| `--")) names.push_back(line.substr(3, line.find_first_of("=`\\", 3) - 3));
  return names;
}

// The closing paragraph after the usage text names every option the
// README documents, in the order of the table, each an option the tool
// takes, and ends its last line.
TEST(Help, ClosingNamesEveryOption) {
  TempDir dir;
  std::string usage = RunQlncl(dir.path(), {"--help"}).out;
  ASSERT_TRUE(usage.ends_with(".\n")) << usage;
  std::string closing = usage.substr(usage.find("\n\nOptions stand"));
  std::replace(closing.begin(), closing.end(), '\n', ' ');
  std::vector<std::string> named;
  for (size_t at = 0; (at = closing.find(" --", at)) != std::string::npos; at++) {
    size_t end = closing.find_first_of("[=,. ", at + 3);
    if (end > at + 3) named.push_back(closing.substr(at + 1, end - at - 1));
  }
  std::vector<std::string> documented = DocumentedOptions();
  ASSERT_LT(15u, documented.size());
  auto next = named.begin();
  for (const std::string &option : documented) {
    next = std::find(next, named.end(), option);
    EXPECT_NE(named.end(), next) << option << " is not named, or not in the README's order";
  }
  for (const std::string &option : named)
    EXPECT_EQ(std::string::npos, RunQlncl(dir.path(), {option}).err.find("unknown option")) << option;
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
    {"double_dash_help_is_an_option", {"--help", "72"}, 0, "usage"},
    {"version_is_an_option", {"--version", "72"}, 0, "version"},
    {"options_then_nothing", {"--tabs=8", "--quiet"}, 0, "usage"},
    {"options_then_dash_h", {"--tabs", "8", "-h"}, 0, "usage"},
    {"dash_h_after_double_dash_is_a_path", {"--", "-h"}, 1, "-h.qln"},
    {"double_dash_path_after_double_dash", {"--", "--help"}, 1, "--help.qln"},
};

void PrintTo(const HelpCase &c, std::ostream *os) { *os << c.name; }

class HelpRequest : public ::testing::TestWithParam<HelpCase> {};

// Each argument is also the name of an existing file, so a command line
// that is not a help request lists that file.
TEST_P(HelpRequest, Decided) {
  const HelpCase &c = GetParam();
  TempDir dir;
  for (const std::string &a : c.args)
    if (a != "--" && !a.starts_with("--tabs") && a != "8") WriteFile(dir / a, "text\n");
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
