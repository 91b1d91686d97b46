// The installed tree and the Debian package: what they hold, that the
// installed program runs, and that lintian finds nothing to warn of.

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <utility>

#include "helpers.h"

namespace {

TEST(Install, ProgramAndManualPage) {
  TempDir dir;
  std::string install = std::string("'") + QLNCL_CMAKE + "' --install '" + QLNCL_BUILD + "' --prefix '" +
                        dir.path().string() + "' > /dev/null";
  ASSERT_EQ(0, std::system(install.c_str()));
  for (const char *file : {"share/man/man1/qlncl.1.gz", "share/doc/qlncl/README.md", "share/doc/qlncl/copyright",
                           "share/doc/qlncl/changelog.Debian.gz", "share/bash-completion/completions/qlncl"})
    EXPECT_TRUE(fs::exists(dir / file)) << file;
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

// What a shell command prints, and its status.
std::pair<int, std::string> Shell(const std::string &command) {
  std::string out;
  FILE *p = popen((command + " 2>&1").c_str(), "r");
  char buf[4096];
  for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = p ? pclose(p) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The command that packages the build into `dir`.
std::string Cpack(const fs::path &dir) {
  return "cpack -G DEB -B '" + dir.string() + "' --config '" + QLNCL_BUILD + "/CPackConfig.cmake'";
}

// The package of the build tree, made once before these tests by the
// test "package" (ctest runs it first), never rebuilding the tree.
class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v dpkg-deb dpkg-shlibdeps > /dev/null") != 0) GTEST_SKIP() << "dpkg-dev is not installed";
    if (fs::is_directory(QLNCL_PACKAGE))
      for (const auto &e : fs::directory_iterator(QLNCL_PACKAGE))
        if (e.path().extension() == ".deb") deb_ = e.path();
    if (deb_.empty()) GTEST_SKIP() << "no package in " QLNCL_PACKAGE ": ctest makes it first, with the test package";
  }
  TempDir dir_;
  fs::path deb_;
};

// The package unpacked into a scratch root: its files, and the program
// lists a file, as text and (where built in) as PDF.
TEST_F(Package, InstallsAndRuns) {
  auto [status, files] = Shell("dpkg-deb -c '" + deb_.string() + "'");
  ASSERT_EQ(0, status);
  for (const char *file : {"./usr/bin/qlncl", "./usr/share/man/man1/qlncl.1.gz", "./usr/share/doc/qlncl/README.md",
                           "./usr/share/doc/qlncl/copyright", "./usr/share/doc/qlncl/changelog.Debian.gz",
                           "./usr/share/bash-completion/completions/qlncl"})
    EXPECT_NE(std::string::npos, files.find(std::string(file) + "\n")) << file;
  fs::path root = dir_ / "root";
  ASSERT_EQ(0, Shell("dpkg-deb -x '" + deb_.string() + "' '" + root.string() + "'").first);
  std::string bin = (root / "usr/bin/qlncl").string();
  EXPECT_EQ(std::make_pair(0, std::string("qlncl 1.1\n")), Shell("'" + bin + "' --version"));
  WriteFile(dir_ / "d.c", Fixture("two-pages.c"));
  auto [listed, out] = Shell("cd '" + dir_.path().string() + "' && SOURCE_DATE_EPOCH=" + kPinnedEpoch +
                             " TZ=UTC '" + bin + "' --exit-zero --quiet d.c 50 10");
  EXPECT_EQ(0, listed) << out;
  EXPECT_TRUE(SameBytes(ReadFile(Expected("two-pages.qln")), ReadFile(dir_ / "d.qln")));
  EXPECT_NE(std::string::npos, files.find("/qlncl-git.so\n"));
  EXPECT_NE(std::string::npos, files.find("/qlncl-acl.so\n"));
  if (Shell("setfacl -m u:4242:r '" + (dir_ / "d.c").string() + "'").first == 0) {  // the ACL module reads it
    auto [read, said] = Shell("cd '" + dir_.path().string() + "' && '" + bin + "' --exit-zero --quiet --output=acl.qln d.c");
    EXPECT_EQ(0, read) << said;
  }
  WriteFile(dir_ / "tree/e.c", "e\n");
  auto [walked, told] = Shell("cd '" + dir_.path().string() + "' && '" + bin + "' --exit-zero --output=tree.qln tree");
  EXPECT_EQ(0, walked) << told;
  EXPECT_NE(std::string::npos, told.find("From File: tree/e.c\n")) << told;
#ifdef QLNCL_PDF
  EXPECT_NE(std::string::npos, files.find("/qlncl-pdf.so\n"));
  auto [drawn, why] = Shell("cd '" + dir_.path().string() + "' && '" + bin + "' --exit-zero --quiet --pdf d.c");
  EXPECT_EQ(0, drawn) << why;
  EXPECT_TRUE(ReadFile(dir_ / "d.pdf").starts_with("%PDF-"));
#endif
#ifdef QLNCL_PRINT
  EXPECT_NE(std::string::npos, files.find("/qlncl-print.so\n"));
  auto [printed, said] = Shell("cd '" + dir_.path().string() + "' && CUPS_SERVER='" + (dir_ / "no-scheduler").string() +
                               "' '" + bin + "' --quiet --print=q d.c 2>&1");
  EXPECT_EQ(255, printed);
  EXPECT_NE(std::string::npos, said.find("qlncl: --print: the scheduler at ")) << "the module was not loaded: " << said;
#endif
#ifdef QLNCL_HIGHLIGHT
  EXPECT_NE(std::string::npos, files.find("/qlncl-highlight.so\n"));
  WriteFile(dir_ / "k.c", "int main(void) { return 0; }  /* a comment */\n");
  std::string run = "cd '" + dir_.path().string() + "' && SOURCE_DATE_EPOCH=" + kPinnedEpoch + " '" + bin +
                    "' --exit-zero --quiet --pdf ";
  auto [styled, reason] = Shell(run + "--language=c --output=c.pdf k.c");
  EXPECT_EQ(0, styled) << reason;
  EXPECT_EQ(0, Shell(run + "--highlight=none --output=plain.pdf k.c").first);
  EXPECT_FALSE(ReadFile(dir_ / "plain.pdf") == ReadFile(dir_ / "c.pdf")) << "drawn plain";
#endif
}

// Depends names the shared libraries that the program and its modules
// load; the faces --pdf draws with are recommended: DejaVu Sans Mono with
// its oblique faces, which highlighting uses, and a CJK font, without
// which --pdf draws CJK text as U+FFFD.
TEST_F(Package, DependsOnItsLibrariesAndRecommendsItsFonts) {
  auto [status, depends] = Shell("dpkg-deb -f '" + deb_.string() + "' Depends");
  ASSERT_EQ(0, status) << depends;
  std::vector<std::string> libraries = {"libc6 ", "libutf8proc", "libgit2-", "libacl1 "};
#ifdef QLNCL_PDF
  libraries.insert(libraries.end(), {"libfontconfig1 ", "libharfbuzz0b ", "libharfbuzz-subset0 ", "zlib1g ", "libpaper"});
#endif
#ifdef QLNCL_PRINT
  libraries.push_back("libcups2 ");
#endif
  for (const std::string &library : libraries) EXPECT_NE(std::string::npos, depends.find(library)) << depends;
  std::string recommends = Shell("dpkg-deb -f '" + deb_.string() + "' Recommends").second;
  for (const char *font : {"fonts-dejavu-core", "fonts-dejavu-extra", "fonts-wqy-microhei", "fonts-noto-cjk"})
    EXPECT_NE(std::string::npos, recommends.find(font)) << recommends;
}

// Without dpkg-shlibdeps, CPack would write a package that depends on
// nothing: packaging fails instead, saying why, and writes no package.
// Where dpkg-shlibdeps is installed, it is hidden in a private mount
// namespace.
TEST(PackageRefused, WithoutShlibdeps) {
  TempDir dir;
  std::string package = Cpack(dir / "out") + " > '" + (dir / "log").string() + "' 2>&1; echo $? > '" +
                        (dir / "status").string() + "'\n";
  std::string script = "sh '" + (dir / "package.sh").string() + "'";
  auto [found, shlibdeps] = Shell("command -v dpkg-shlibdeps");
  if (found != 0) {
    WriteFile(dir / "package.sh", package);
    ASSERT_EQ(0, Shell(script).first);
  } else {
    shlibdeps.pop_back();  // the line end
    WriteFile(dir / "package.sh", "mount --bind /dev/null '" + shlibdeps + "' || exit 77\n" + package);
    bool ran = false;
    for (const char *unshare : {"unshare -m ", "unshare -r -m "})
      if (!ran) ran = Shell(unshare + script).first == 0;
    if (!ran) GTEST_SKIP() << "dpkg-shlibdeps is installed, and there is no private mount namespace to hide it";
  }
  std::string log = ReadFile(dir / "log");
  EXPECT_NE("0\n", ReadFile(dir / "status")) << log;
  EXPECT_NE(std::string::npos, log.find("qlncl: dpkg-shlibdeps: not found")) << log;
  if (fs::exists(dir / "out")) {
    for (const auto &e : fs::recursive_directory_iterator(dir / "out")) {
      EXPECT_NE(".deb", e.path().extension()) << e.path() << " was written";
    }
  }
}

// lintian finds no error and no warning (pedantic and informational
// tags aside).
TEST_F(Package, LintianClean) {
  if (std::system("command -v lintian > /dev/null") != 0) GTEST_SKIP() << "lintian is not installed";
  auto [status, out] = Shell("lintian --fail-on error,warning '" + deb_.string() + "'");
  EXPECT_EQ(0, status) << out;
  EXPECT_EQ(std::string::npos, out.find("E: ")) << out;
  EXPECT_EQ(std::string::npos, out.find("W: ")) << out;
}

// Bash completes the options, their values and file names.
TEST(Completion, OptionsAndValues) {
  const std::string framework = "/usr/share/bash-completion/bash_completion";
  if (!fs::exists(framework)) GTEST_SKIP() << "bash-completion is not installed";
  TempDir dir;
  WriteFile(dir / "complete.sh", "source " + framework + "\nsource " QLNCL_TESTS "/../packaging/qlncl.bash-completion\n"
            "compopt() { :; }  # outside a real completion\n"
            "COMP_LINE=$1; COMP_POINT=${#COMP_LINE}\n"
            "read -ra COMP_WORDS <<< \"$COMP_LINE\"; [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
            "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _qlncl; echo \"${COMPREPLY[*]}\"\n");
  // in the C locale, which every system has: bash warns of a locale that
  // is not installed, and any warning would be part of the reply
  auto complete = [&](const std::string &line) {
    return Shell("cd '" QLNCL_TESTS "/fixtures' && LC_ALL=C bash '" + (dir / "complete.sh").string() + "' '" + line +
                 "'").second;
  };
  EXPECT_EQ("--landscape --language=\n", complete("qlncl --la"));
  EXPECT_EQ("--tabs=\n", complete("qlncl --ta"));
  EXPECT_EQ("8\n", complete("qlncl --tabs 8"));
  EXPECT_NE(std::string::npos, complete("qlncl --paper l").find("letter"));
  EXPECT_NE(std::string::npos, complete("qlncl t").find("tabs.c"));
  EXPECT_NE(std::string::npos, complete("qlncl wc.c --contents t").find("tabs.c"));  // more files after options
  EXPECT_EQ("--files-from=\n", complete("qlncl wc.c --files"));
  EXPECT_NE(std::string::npos, complete("qlncl --files-from t").find("tabs.c"));
  EXPECT_EQ("1-25,r25-\n", complete("qlncl --pages 1-"));
  EXPECT_EQ("1 2 4\n", complete("qlncl --up "));
  EXPECT_EQ("next sheet\n", complete("qlncl --file-align "));
  EXPECT_EQ("--file-align=\n", complete("qlncl --file-a"));
  EXPECT_EQ("none\n", complete("qlncl --highlight n"));
  EXPECT_EQ("two-sided-long-edge two-sided-short-edge\n", complete("qlncl --sides t"));
  EXPECT_EQ("--binding=\n", complete("qlncl --bin"));
  EXPECT_EQ("\n", complete("qlncl --title "));  // free text, no file names
  EXPECT_EQ("--print --print= --print-option=\n", complete("qlncl --pri"));
  // the destinations lpstat -e lists
  WriteFile(dir / "bin" / "lpstat", "#!/bin/sh\n[ \"$*\" = -e ] && printf 'office\\noffice/duplex\\nlab\\n'\n");
  fs::permissions(dir / "bin" / "lpstat", fs::perms(0755));
  auto queues = [&](const std::string &line) {
    return Shell("cd '" QLNCL_TESTS "/fixtures' && PATH='" + (dir / "bin").string() + "':$PATH LC_ALL=C bash '" +
                 (dir / "complete.sh").string() + "' '" + line + "'").second;
  };
  EXPECT_EQ("office office/duplex\n", queues("qlncl --print=of"));
  // a queue only after '=': the word after --print is a file
  EXPECT_EQ("office office/duplex lab\n", queues("qlncl --print="));
  EXPECT_NE(std::string::npos, queues("qlncl --print t").find("tabs.c"));
  EXPECT_EQ(std::string::npos, queues("qlncl --print ").find("office"));
}

#ifdef QLNCL_HIGHLIGHT
// Installed, the completion offers the languages and themes of the
// highlighter.
TEST(Completion, HighlighterNames) {
  const std::string framework = "/usr/share/bash-completion/bash_completion";
  if (!fs::exists(framework)) GTEST_SKIP() << "bash-completion is not installed";
  TempDir dir;
  ASSERT_EQ(0, std::system(("'" QLNCL_CMAKE "' --install '" QLNCL_BUILD "' --prefix '" + dir.path().string() +
                            "' > /dev/null").c_str()));
  WriteFile(dir / "complete.sh", "source " + framework + "\nsource '" + (dir / "share/bash-completion/completions/qlncl").string() +
            "'\ncompopt() { :; }\nCOMP_WORDS=(qlncl \"$1\" \"$2\"); COMP_CWORD=2; COMP_LINE=\"qlncl $1 $2\"; "
            "COMP_POINT=${#COMP_LINE}; _qlncl; echo \"${COMPREPLY[*]}\"\n");
  auto complete = [&](const std::string &option, const std::string &cur) {
    return Shell("LC_ALL=C bash '" + (dir / "complete.sh").string() + "' '" + option + "' '" + cur + "'").second;
  };
  EXPECT_EQ("Python\n", complete("--language", "Pyth"));
  EXPECT_EQ("Printing\n", complete("--theme", "Pri"));
  EXPECT_EQ("Breeze\\ Dark Breeze\\ Light\n", complete("--theme", "Bree"));
}
#endif

}  // namespace
