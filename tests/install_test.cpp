// The installed tree: the program and its manual page, and the installed
// program runs.

#include <cstdlib>

#include "helpers.h"

namespace {

TEST(Install, ProgramAndManualPage) {
  TempDir dir;
  std::string install = std::string("'") + QLNCL_CMAKE + "' --install '" + QLNCL_BUILD + "' --prefix '" +
                        dir.path().string() + "' > /dev/null";
  ASSERT_EQ(0, std::system(install.c_str()));
  EXPECT_TRUE(fs::exists(dir / "share/man/man1/qlncl.1"));
  fs::path bin = dir / "bin/qlncl";
  ASSERT_TRUE(fs::exists(bin));
  std::string out = (dir / "version").string();
  std::string run = std::string("'") + bin.string() + "' --version > '" + out + "'";
  EXPECT_EQ(0, std::system(run.c_str()));
  EXPECT_EQ("qlncl 1.1\n", ReadFile(out));
}

// The manual page formats without a single warning.
TEST(Install, ManualPageIsClean) {
  if (std::system("command -v groff > /dev/null") != 0) GTEST_SKIP() << "groff is not installed";
  TempDir dir;
  std::string check = "groff -man -ww -z '" + std::string(QLNCL_TESTS) + "/../doc/qlncl.1' 2> '" +
                      (dir / "warnings").string() + "'";
  EXPECT_EQ(0, std::system(check.c_str()));
  EXPECT_EQ("", ReadFile(dir / "warnings"));
}

}  // namespace
