// Failures: each one is told on standard error, ends with status 255 and
// leaves alone what it should not touch.

#include <unistd.h>

#include "helpers.h"
#include "stream.h"

namespace {

struct FailCase {
  const char *name;
  std::vector<std::string> args;  // the input d.c holds "text\n" unless `setup` says otherwise
  std::function<void(const TempDir &)> setup;
  std::vector<std::string> env;
  std::string err;
  std::vector<std::string> absent = {};  // files that must not be made
};

void Nothing(const TempDir &) {}

void Symlink(const std::string &target, const fs::path &link) { fs::create_symlink(target, link); }

const std::string kEpoch = ": not a time in seconds since the epoch\n";
const std::string kTabs = ": must be a whole number from 0 to 256\n";

const FailCase kFailures[] = {
    {"listing_full_at_close", {"d.c"}, [](auto &d) { Symlink("/dev/full", d / "d.qln"); }, {},
     "qlncl: d.qln: No space left on device\n"},
    {"listing_full_midway", {"d.c"},
     [](auto &d) {
       WriteFile(d / "d.c", std::string(4 << 20, 'x') + "\n");
       Symlink("/dev/full", d / "d.qln");
     },
     {}, "qlncl: d.qln: No space left on device\n"},
    {"listing_named_like_input", {"notes.qln"}, [](auto &d) { WriteFile(d / "notes.qln", "keep me\n"); }, {},
     "qlncl: notes.qln: is the input file itself\n"},
    {"listing_symlink_to_input", {"d.c"}, [](auto &d) { Symlink("d.c", d / "d.qln"); }, {},
     "qlncl: d.qln: is the input file itself\n"},
    {"listing_hard_link_to_input", {"d.c"}, [](auto &d) { fs::create_hard_link(d / "d.c", d / "d.qln"); }, {},
     "qlncl: d.qln: is the input file itself\n"},
    {"input_missing", {"nope.c"}, Nothing, {}, "Cannot open the specified file: nope.c", {"nope.qln"}},
    {"input_is_directory", {"src.c"}, [](auto &d) { fs::create_directory(d / "src.c"); }, {},
     "Cannot open the specified file: src.c", {"src.qln"}},
    {"listing_is_directory", {"d.c"}, [](auto &d) { fs::create_directory(d / "d.qln"); }, {},
     "Cannot open the specified file: d.qln"},
    {"read_fails", {"mem.c"}, [](auto &d) { Symlink("/proc/self/mem", d / "mem.c"); }, {},
     "qlncl: mem.c: Input/output error\n"},
    {"line_length_7", {"d.c", "7"}, Nothing, {}, "qlncl: line length '7': must be at least 8\n", {"d.qln"}},
    {"line_length_not_a_number", {"d.c", "abc"}, Nothing, {}, "qlncl: line length 'abc': must be at least 8\n",
     {"d.qln"}},
    {"line_length_past_int", {"d.c", "2147483648"}, Nothing, {},
     "qlncl: line length '2147483648': out of range\n", {"d.qln"}},
    {"page_length_below_int", {"d.c", "80", "-2147483649"}, Nothing, {},
     "qlncl: page length '-2147483649': out of range\n", {"d.qln"}},
    {"top_margin_many_digits", {"d.c", "80", "60", "0", "99999999999999999999999"}, Nothing, {},
     "qlncl: top margin '99999999999999999999999': out of range\n", {"d.qln"}},
    {"settings_checked_before_files", {"missing.c", "5"}, Nothing, {},
     "qlncl: line length '5': must be at least 8\n"},
    {"epoch_not_a_number", {"d.c"}, Nothing, {"SOURCE_DATE_EPOCH=abc"}, "qlncl: SOURCE_DATE_EPOCH 'abc'" + kEpoch,
     {"d.qln"}},
    {"epoch_empty", {"d.c"}, Nothing, {"SOURCE_DATE_EPOCH="}, "qlncl: SOURCE_DATE_EPOCH ''" + kEpoch, {"d.qln"}},
    {"epoch_trailing_text", {"d.c"}, Nothing, {"SOURCE_DATE_EPOCH=12x"}, "qlncl: SOURCE_DATE_EPOCH '12x'" + kEpoch,
     {"d.qln"}},
    {"epoch_leading_blank", {"d.c"}, Nothing, {"SOURCE_DATE_EPOCH= 12"}, "qlncl: SOURCE_DATE_EPOCH ' 12'" + kEpoch,
     {"d.qln"}},
    {"epoch_past_time_t", {"d.c"}, Nothing, {"SOURCE_DATE_EPOCH=99999999999999999999"},
     "qlncl: SOURCE_DATE_EPOCH '99999999999999999999'" + kEpoch, {"d.qln"}},
    // Options are checked before any file is opened.
    {"tabs_negative", {"--tabs=-1", "d.c"}, Nothing, {}, "qlncl: --tabs '-1'" + kTabs, {"d.qln"}},
    {"tabs_not_a_number", {"--tabs=abc", "d.c"}, Nothing, {}, "qlncl: --tabs 'abc'" + kTabs, {"d.qln"}},
    {"tabs_trailing_text", {"--tabs", "8x", "d.c"}, Nothing, {}, "qlncl: --tabs '8x'" + kTabs, {"d.qln"}},
    {"tabs_past_256", {"--tabs=257", "d.c"}, Nothing, {}, "qlncl: --tabs '257'" + kTabs, {"d.qln"}},
    {"tabs_empty", {"--tabs=", "d.c"}, Nothing, {}, "qlncl: --tabs ''" + kTabs, {"d.qln"}},
    {"tabs_signed", {"--tabs=+8", "d.c"}, Nothing, {}, "qlncl: --tabs '+8'" + kTabs, {"d.qln"}},
    {"tabs_without_value", {"--tabs"}, Nothing, {}, "qlncl: --tabs: needs a value\n"},
    {"unknown_option", {"--wide", "d.c"}, Nothing, {}, "qlncl: --wide: unknown option\n", {"d.qln"}},
    {"unknown_option_with_value", {"--color=always", "d.c"}, Nothing, {}, "qlncl: --color: unknown option\n",
     {"d.qln"}},
    {"flag_with_value", {"--quiet=yes", "d.c"}, Nothing, {}, "qlncl: --quiet: takes no value\n", {"d.qln"}},
    {"option_checked_before_help", {"--bogus"}, Nothing, {}, "qlncl: --bogus: unknown option\n"},
    {"epoch_past_calendar", {"d.c"}, Nothing, {"SOURCE_DATE_EPOCH=99999999999999999"},
     "qlncl: SOURCE_DATE_EPOCH '99999999999999999'" + kEpoch, {"d.qln"}},
};

void PrintTo(const FailCase &c, std::ostream *os) { *os << c.name; }

class Failure : public ::testing::TestWithParam<FailCase> {};

TEST_P(Failure, ToldAndStopped) {
  const FailCase &c = GetParam();
  TempDir dir;
  WriteFile(dir / "d.c", "text\n");
  c.setup(dir);
  std::map<fs::path, std::string> before;
  for (const auto &e : fs::directory_iterator(dir.path()))
    if (e.is_regular_file() && !e.is_symlink()) before[e.path()] = ReadFile(e.path());

  RunResult r = RunQlncl(dir.path(), c.args, {.env = c.env});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(c.err, r.err);
  EXPECT_EQ(std::string::npos, r.out.find("Processed")) << "a failed run reports no count";
  for (const auto &[file, bytes] : before) {
    if (file.extension() != ".qln" || c.args[0] == file.filename()) {
      EXPECT_TRUE(SameBytes(bytes, ReadFile(file))) << file << " was changed";
    }
  }
  for (const std::string &name : c.absent) EXPECT_FALSE(fs::exists(dir / name)) << name << " was made";
}

INSTANTIATE_TEST_SUITE_P(CommandLines, Failure, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

// Standard output that cannot be written fails the run, but only after the
// listing is finished: the listing is the same as in a run that succeeds.
TEST(Failure, StandardOutputFull) {
  TempDir dir;
  WriteFile(dir / "d.c", Fixture("wc.c"));
  RunResult full = RunQlncl(dir.path(), {"d.c"}, {.stdout_to = "/dev/full"});
  EXPECT_EQ(255, full.status);
  EXPECT_EQ("qlncl: standard output: No space left on device\n", full.err);
  std::string listing = ReadFile(dir / "d.qln");
  RunResult ok = RunQlncl(dir.path(), {"d.c"});
  EXPECT_EQ(1, ok.status);
  EXPECT_TRUE(SameBytes(ReadFile(dir / "d.qln"), listing));

  EXPECT_EQ(255, RunQlncl(dir.path(), {"--help"}, {.stdout_to = "/dev/full"}).status);
  EXPECT_EQ(255, RunQlncl(dir.path(), {"--version"}, {.stdout_to = "/dev/full"}).status);
}

// A read that fails ends the input; it is never taken for more data.
TEST(Failure, ReadErrorEndsInput) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  InStream in;
  in.Attach(fds[1]);  // the write end: every read fails
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(EBADF, in.err);
  in.Close();
  close(fds[0]);
}

}  // namespace
