// The listing is written safely: a new file renamed into place when
// complete, the input's permissions, no planted link followed, the old
// listing kept on any failure, memory bounded whatever the settings.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <map>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "another_user.h"
#include "helpers.h"

namespace {

bool NoTemporaryFile(const fs::path &dir) {
  for (const auto &e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(".qlncl-")) return false;
  return true;
}

// A run held in an open while the test changes the file: support/held-open.
const std::string kHeldOpen = "sh '" + std::string(QLNCL_TESTS) + "/support/held-open'";

// Runs `script` with sh in `dir`, the date pinned; its exit status, or -1.
// A script still running at the deadline is ended with everything it
// started, and fails the test.
int Shell(const TempDir &dir, const std::string &script) {
  TempDir own;  // the script is not among the files of `dir`
  // LeakSanitizer cannot work under strace
  WriteFile(own / "script", "cd '" + dir.path().string() + "' && export SOURCE_DATE_EPOCH=" + kPinnedEpoch +
                                " TZ=UTC ASAN_OPTIONS=detect_leaks=0 && umask 022 && " + script + "\n");
  std::string cmd = "timeout -k 5 " + std::to_string(kWaitSeconds) + " sh '" + (own / "script").string() + "'";
  int r = std::system(cmd.c_str());
  int status = WIFEXITED(r) ? WEXITSTATUS(r) : -1;
  if (status == 124 || status == 128 + SIGKILL)
    ADD_FAILURE() << "still running after " << kWaitSeconds << " s: " << script;
  return status;
}

mode_t Mode(const fs::path &file) {
  struct stat st;
  return stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(Safety, ListingTakesTheInputsPermissions) {
  for (mode_t mode : {0600, 0644, 0640, 0444}) {
    TempDir dir;
    WriteFile(dir / "s.c", "secret\n");
    ASSERT_EQ(0, chmod((dir / "s.c").c_str(), mode));
    ASSERT_EQ(1, RunQlncl(dir.path(), {"s.c"}).status);
    EXPECT_EQ(mode & 0666 & ~0022, Mode(dir / "s.qln")) << std::oct << mode;
    // a listing that replaces another gets the same bits
    ASSERT_EQ(0, chmod((dir / "s.qln").c_str(), 0666));
    ASSERT_EQ(1, RunQlncl(dir.path(), {"s.c"}).status);
    EXPECT_EQ(mode & 0666 & ~0022, Mode(dir / "s.qln")) << std::oct << mode;
  }
  TempDir dir;
  WriteFile(dir / "in", "text\n");
  ASSERT_EQ(0, chmod((dir / "in").c_str(), 0600));
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--output=out", "-"}, {.stdin_from = (dir / "in").string()}).status);
  EXPECT_EQ(0600u, Mode(dir / "out")) << "standard input from a file gives the file's bits";
  // a named FIFO gives its bits; a pipe gives 0666 less the umask
  ASSERT_EQ(0, mkfifo((dir / "f.c").c_str(), 0600));
  ASSERT_EQ(1, Shell(dir, "{ echo text > f.c & " QLNCL_BIN " --quiet f.c; }; echo text | " QLNCL_BIN
                          " --quiet --output=piped -"));
  EXPECT_EQ(0600u, Mode(dir / "f.qln"));
  EXPECT_EQ(0644u, Mode(dir / "piped"));
}

struct stat Status(const fs::path &file) {
  struct stat st = {};
  stat(file.c_str(), &st);
  return st;
}

// The listing gets the input's group where its owner may give it;
// otherwise the group's bits go: never more readers than the input has.
// Needs root, to make the files of a second user.
TEST(Safety, ListingTakesTheInputsGroup) {
  AnotherUser other;
  if (!other.WhyNot().empty()) GTEST_SKIP() << other.WhyNot();
  const uid_t user = AnotherUser::kUid;
  const gid_t own = AnotherUser::kGid, secret = 4343;
  TempDir dir;
  WriteFile(dir / "plan.c", "secret plans\n");
  ASSERT_EQ(0, chown((dir / "plan.c").c_str(), 0, secret));
  ASSERT_EQ(0, chmod((dir / "plan.c").c_str(), 0640));
  ASSERT_EQ(1, RunQlncl(dir.path(), {"plan.c"}).status);
  EXPECT_EQ(secret, Status(dir / "plan.qln").st_gid) << "the owner may give the input's group";
  EXPECT_EQ(0640u, Mode(dir / "plan.qln"));

  // a user outside the group lists its own file of that group
  ASSERT_EQ(0, chown(dir.path().c_str(), user, own));
  ASSERT_EQ(0, chown((dir / "plan.c").c_str(), user, secret));
  fs::remove(dir / "plan.qln");
  ASSERT_EQ(1, Shell(dir, "umask 027 && " + other.Command("--quiet plan.c")));
  EXPECT_EQ(own, Status(dir / "plan.qln").st_gid);
  EXPECT_EQ(0600u, Mode(dir / "plan.qln")) << "the listing's group may not read what the input's group reads";
  EXPECT_EQ("secret plans\n", ReadFile(dir / "plan.c"));
}

// A link planted at the derived listing path is replaced, its target left
// alone; a link named with --output is followed, and its target replaced.
TEST(Safety, Links) {
  TempDir dir;
  WriteFile(dir / "r.c", "text\n");
  WriteFile(dir / "victim", "precious\n");
  fs::create_symlink("victim", dir / "r.qln");
  ASSERT_EQ(1, RunQlncl(dir.path(), {"r.c"}).status);
  EXPECT_EQ("precious\n", ReadFile(dir / "victim"));
  EXPECT_FALSE(fs::is_symlink(dir / "r.qln"));
  EXPECT_NE(std::string::npos, ReadFile(dir / "r.qln").find("    1: text\n"));

  fs::create_directory(dir / "sub");
  WriteFile(dir / "sub" / "real.lst", "old\n");
  fs::create_symlink("sub/real.lst", dir / "named");
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--output=named", "r.c"}).status);
  EXPECT_TRUE(fs::is_symlink(dir / "named"));
  EXPECT_NE(std::string::npos, ReadFile(dir / "sub" / "real.lst").find("    1: text\n"));
  EXPECT_TRUE(NoTemporaryFile(dir / "sub"));
}

// Two runs on one listing at once: it ends up one whole listing, never a
// mix of both.
TEST(Safety, TwoRunsAtOnce) {
  TempDir dir;
  std::string a, h;
  for (int i = 0; i < 200000; i++) a += "a line of a.c\n", h += "h\n";
  WriteFile(dir / "a.c", a);
  WriteFile(dir / "a.h", h);
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--output=a.c.lst", "a.c"}).status);
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--output=a.h.lst", "a.h"}).status);
  std::string from_c = ReadFile(dir / "a.c.lst"), from_h = ReadFile(dir / "a.h.lst");
  for (int round = 0; round < 3; round++) {
    auto c = std::async(std::launch::async, [&] { return RunQlncl(dir.path(), {"a.c"}).status; });
    auto hh = std::async(std::launch::async, [&] { return RunQlncl(dir.path(), {"a.h"}).status; });
    EXPECT_EQ(1, c.get());
    EXPECT_EQ(1, hh.get());
    std::string listing = ReadFile(dir / "a.qln");
    EXPECT_TRUE(listing == from_c || listing == from_h) << "round " << round << ": a mix of two listings";
  }
  EXPECT_TRUE(NoTemporaryFile(dir.path()));
}

// A read error part-way keeps the old listing, byte for byte.
TEST(Safety, ReadErrorKeepsTheOldListing) {
  TempDir dir;
  fs::create_symlink("/proc/self/mem", dir / "mem.c");
  WriteFile(dir / "mem.qln", kOldListing);
  RunResult r = RunQlncl(dir.path(), {"mem.c"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("qlncl: mem.c: Input/output error\n", r.err);
  EXPECT_EQ(kOldListing, ReadFile(dir / "mem.qln"));
  EXPECT_TRUE(NoTemporaryFile(dir.path()));
}

// A file system that fills up part-way keeps the old listing.  Needs a
// private mount namespace for a small tmpfs: as root, or as anyone in a
// user namespace of their own where the system allows them.
TEST(Safety, FullFileSystemKeepsTheOldListing) {
  TempDir dir;
  fs::create_directory(dir / "small");
  WriteFile(dir / "big.c", std::string(2 << 20, 'x') + "\n");
  std::string script = "cd '" + dir.path().string() +
                       "' && mount -t tmpfs -o size=256k tmpfs small || exit 77; echo old listing > small/big.qln && "
                       "SOURCE_DATE_EPOCH=1 " QLNCL_BIN " --output=small/big.qln big.c > out 2> err; "
                       "echo \\$? > status; cat small/big.qln > kept; ls -A small > left";
  bool ran = false;
  for (const char *unshare : {"unshare -m", "unshare -r -m"})
    if (!ran) ran = Shell(dir, std::string(unshare) + " sh -c \"" + script + "\" 2> /dev/null") == 0;
  if (!ran) GTEST_SKIP() << "no private mount namespace here, neither as root nor in a user namespace";
  EXPECT_EQ("255\n", ReadFile(dir / "status"));
  EXPECT_EQ("qlncl: small/big.qln: No space left on device\n", ReadFile(dir / "err"));
  EXPECT_EQ("old listing\n", ReadFile(dir / "kept"));
  EXPECT_EQ("big.qln\n", ReadFile(dir / "left")) << "a temporary file was left";
}

// A signal that ends the run removes its temporary file and keeps the old
// listing; SIGKILL, which nothing can catch, leaves none either, the new
// file having no name until it is complete.
TEST(Safety, SignalsKeepTheOldListing) {
  std::string text;
  for (int i = 0; i < 100000; i++) text += "some text\n";
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT,
                  SIGBUS, SIGSYS, SIGPWR, SIGPIPE, SIGKILL}) {
    TempDir dir;
    ASSERT_EQ(0, mkfifo((dir / "slow.c").c_str(), 0644));
    WriteFile(dir / "slow.qln", kOldListing);
    pid_t pid = StartQlncl(dir.path(), {"slow.c"}, dir / "out", dir / "err");
    int feed;
    ASSERT_TRUE(OpenToWrite(dir / "slow.c", feed)) << "signal " << sig;
    ASSERT_TRUE(WriteAll(feed, text)) << "signal " << sig;  // most of it read: the listing is open
    kill(pid, sig);
    int status;
    ASSERT_TRUE(Ended(pid, status)) << "signal " << sig;
    close(feed);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig;
    EXPECT_EQ(kOldListing, ReadFile(dir / "slow.qln")) << "signal " << sig;
    EXPECT_TRUE(NoTemporaryFile(dir.path())) << "signal " << sig;
  }
}

// Closed standard descriptors: no file the tool opens takes their place,
// so no console text lands in the listing.
TEST(Safety, ClosedStandardDescriptors) {
  TempDir dir;
  WriteFile(dir / "d.c", Fixture("two-pages.c"));
  RunResult r = RunQlncl(dir.path(), {"d.c", "50", "10"}, {.close_std = true});
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_TRUE(SameBytes(ReadFile(Expected("two-pages.qln")), ReadFile(dir / "d.qln")));
}

// Writing to the null device loses nothing that is read from it: the
// null device as the input and as standard output, the listing there,
// is no input overwritten.
TEST(Safety, NullDeviceListedToItself) {
  TempDir dir;
  RunResult r = RunQlncl(dir.path(), {"--quiet", "--output=-", "/dev/null"}, {.stdout_to = "/dev/null"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.err);
}

// No setting makes memory grow: margins, rules, fills and the top margin
// are written in pieces.  Each run has 32 MiB of address space
// (ulimit -v) and must peak below 8 MiB resident (/usr/bin/time); the
// listing goes to /dev/full or /dev/null, so the runs end soon.
TEST(Safety, MemoryBoundedWhateverTheSettings) {
#ifdef QLNCL_SANITIZE
  GTEST_SKIP() << "the sanitizers need more address space";
#endif
  if (!fs::exists("/usr/bin/time")) GTEST_SKIP() << "/usr/bin/time is not installed";
  TempDir dir;
  WriteFile(dir / "a.c", "text\n");
  WriteFile(dir / "long.c", std::string(64 << 20, 'x') + "\n");
  const struct {
    const char *args, *err;
  } runs[] = {
      {"--output=/dev/full a.c 2147483647", "qlncl: /dev/full: No space left on device\n"},
      {"--output=/dev/full a.c 80 5 2147483647", "qlncl: /dev/full: No space left on device\n"},
      {"--output=/dev/full a.c 80 60 0 2147483647", "qlncl: /dev/full: No space left on device\n"},
      {"--output=/dev/full a.c 80 2147483647", "qlncl: /dev/full: No space left on device\n"},
      {"--output=/dev/full a.c 80 60 0 0 x", "qlncl: /dev/full: No space left on device\n"},
      {"--quiet --output=/dev/null long.c", ""},
      {"--quiet --output=/dev/null --tabs=8 long.c 8", ""},
  };
  for (const auto &run : runs) {
    EXPECT_NE(-1, Shell(dir, "ulimit -v 32768 && /usr/bin/time -f %M -o rss " QLNCL_BIN " " + std::string(run.args) +
                                 " 2> err"));
    EXPECT_EQ(run.err, ReadFile(dir / "err")) << run.args;
    EXPECT_LT(std::atol(ReadFile(dir / "rss").c_str()), 8 * 1024) << run.args;
  }
}

// Where no second thread can be had (here: a thread stack larger than the
// address space allowed), the listing is written by the one thread: the
// same bytes, no abort, no temporary file left.
TEST(Safety, ListingWrittenWithoutAWriterThread) {
#ifdef QLNCL_SANITIZE
  GTEST_SKIP() << "the sanitizers need more address space";
#endif
  TempDir dir;
  std::string text;
  for (int i = 0; text.size() < (3 << 20); i++) text += "line " + std::to_string(i) + "\twith a tab and words\n";
  WriteFile(dir / "s.c", text);
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--output=threaded.qln", "s.c"}).status);
  int r = Shell(dir, "{ ulimit -v 262144 && ulimit -s 524288 || exit 77; } && " QLNCL_BIN " s.c 2> err; echo $? > status");
  if (r == 77) GTEST_SKIP() << "the stack limit cannot be raised here";
  EXPECT_EQ("1\n", ReadFile(dir / "status"));
  EXPECT_EQ("", ReadFile(dir / "err"));
  EXPECT_TRUE(SameBytes(ReadFile(dir / "threaded.qln"), ReadFile(dir / "s.qln")));
  EXPECT_TRUE(NoTemporaryFile(dir.path()));
}

// Out of memory fails the run and keeps what the path held, as any
// failure does.  The address space is narrowed until the tool starts but
// its blocks no longer fit.
TEST(Safety, OutOfMemoryKeepsTheOldListing) {
#ifdef QLNCL_SANITIZE
  GTEST_SKIP() << "the sanitizers need more address space";
#endif
  TempDir dir;
  WriteFile(dir / "s.c", "text\n");
  for (int kib = 16384; kib >= 2048; kib -= 256) {
    WriteFile(dir / "s.qln", kOldListing);
    ASSERT_NE(-1, Shell(dir, "ulimit -v " + std::to_string(kib) + " && " QLNCL_BIN " --quiet s.c 2> err; echo $? > status"));
    std::string err = ReadFile(dir / "err"), status = ReadFile(dir / "status");
    if (err.empty()) {  // still room enough
      ASSERT_EQ("1\n", status) << "with " << kib << " KiB of address space";
      continue;
    }
    if (err != "qlncl: out of memory\n") GTEST_SKIP() << "no limit where the tool starts but runs out: " << err;
    EXPECT_EQ("255\n", status);
    EXPECT_EQ(kOldListing, ReadFile(dir / "s.qln"));
    EXPECT_TRUE(NoTemporaryFile(dir.path()));
    return;
  }
  GTEST_SKIP() << "no limit where the tool runs out of memory";
}

// A FIFO named with --output, swapped for a link to another file between
// the look at it and the open (the open held by strace), is refused: the
// link's target keeps its bytes.
TEST(Safety, TypedFifoSwappedForALink) {
  TempDir dir;
  WriteFile(dir / "d.c", "text\n");
  WriteFile(dir / "victim", "precious\n");
  ASSERT_EQ(0, mkfifo((dir / "out").c_str(), 0622));
  int status = Shell(dir, kHeldOpen + " out 1 'rm out && ln -s victim out' '" QLNCL_BIN " --quiet --output=out d.c 2> err'");
  if (status == 77) GTEST_SKIP() << ReadFile(dir / "skip");
  EXPECT_EQ(255, status);
  EXPECT_EQ("qlncl: out: was replaced while it was opened\n", ReadFile(dir / "err"));
  EXPECT_EQ("precious\n", ReadFile(dir / "victim"));
  EXPECT_EQ("text\n", ReadFile(dir / "d.c"));
}

// Without /proc the program's own path is unknown: the PDF module is
// looked for only where it is installed, never relative to the current
// directory, where another user may have planted one.  Needs a private
// mount namespace to hide /proc.
TEST(Safety, PdfModuleNeverFromTheCurrentDirectory) {
#ifndef QLNCL_PDF
  GTEST_SKIP() << "built without --pdf";
#endif
  std::string installed = std::string(QLNCL_PDF_INSTALLED) + "/qlncl-pdf.so";
  if (fs::exists(installed)) GTEST_SKIP() << "a module is installed at " << installed;
  TempDir dir;
  fs::create_directories(dir / "lib/x86_64-linux-gnu/qlncl");
  fs::create_directories(dir / "lib/qlncl");
  fs::copy_file(fs::path(QLNCL_BUILD) / "qlncl-pdf.so", dir / "lib/x86_64-linux-gnu/qlncl/qlncl-pdf.so");
  fs::copy_file(fs::path(QLNCL_BUILD) / "qlncl-pdf.so", dir / "lib/qlncl/qlncl-pdf.so");
  fs::copy_file(fs::path(QLNCL_BUILD) / "qlncl-pdf.so", dir / "work-qlncl-pdf.so");
  WriteFile(dir / "work/d.c", "text\n");
  int status = Shell(dir, "unshare -m sh -c 'mount -t tmpfs tmpfs /proc && cd work && " QLNCL_BIN
                          " --quiet --pdf d.c 2> err; echo $? > status' 2> /dev/null");
  if (status != 0) GTEST_SKIP() << "no private mount namespace here";
#ifndef QLNCL_SANITIZE  // LeakSanitizer, without /proc, fails the run at its end
  EXPECT_EQ("255\n", ReadFile(dir / "work/status"));
#endif
  std::string err = ReadFile(dir / "work/err");  // the sanitizers add their warnings without /proc
  EXPECT_NE(std::string::npos, err.find("qlncl: --pdf: the program's own path is unknown (no /proc/self/exe); " +
                                        installed + ": cannot open shared object file: No such file or directory\n"))
      << err;
  EXPECT_FALSE(fs::exists(dir / "work/d.pdf"));
}

// In a sticky directory another user's listing cannot be replaced: the
// run fails with the rename's reason, and that listing and the input keep
// their bytes, with no temporary file left.  Needs root, to be two users.
TEST(Safety, AnotherUsersListingInAStickyDirectory) {
  AnotherUser other;
  if (!other.WhyNot().empty()) GTEST_SKIP() << other.WhyNot();
  TempDir dir;
  ASSERT_EQ(0, chmod(dir.path().c_str(), 01777));
  WriteFile(dir / "s.c", "text\n");
  ASSERT_EQ(0, chmod((dir / "s.c").c_str(), 0644));  // whatever the umask of the tests
  for (const char *name : {"s.qln", "s.pdf"}) {
    WriteFile(dir / name, kOldListing);
    ASSERT_EQ(0, chown((dir / name).c_str(), 4343, 4343));
  }
#ifdef QLNCL_PDF
  const char *const kinds[] = {"", "--pdf "};
#else
  const char *const kinds[] = {""};
#endif
  for (const char *kind : kinds) {
    std::string ext = kind[0] ? "pdf" : "qln";
    int status = Shell(dir, other.Command(std::string("--quiet ") + kind + "s.c") + " 2> err");
    EXPECT_EQ(255, status) << kind;
    EXPECT_EQ("qlncl: s." + ext + ": Operation not permitted\n", ReadFile(dir / "err")) << kind;
    EXPECT_EQ(kOldListing, ReadFile(dir / ("s." + ext))) << kind;
  }
  EXPECT_EQ("text\n", ReadFile(dir / "s.c"));
  EXPECT_TRUE(NoTemporaryFile(dir.path()));
}

// A signal that came in ignored stays ignored: the run goes on to a
// complete listing, the same as undisturbed.
TEST(Safety, IgnoredSignalsStayIgnored) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 100000; i++) text += "some text\n";
  WriteFile(dir / "slow.c", text);
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--output=calm.qln", "slow.c"}).status);
  fs::remove(dir / "slow.c");
  ASSERT_EQ(0, mkfifo((dir / "slow.c").c_str(), 0644));
  pid_t pid = StartQlncl(dir.path(), {"slow.c"}, dir / "out", dir / "err", {.ignored = {SIGHUP, SIGINT, SIGQUIT}});
  int feed;
  ASSERT_TRUE(OpenToWrite(dir / "slow.c", feed));
  ASSERT_TRUE(WriteAll(feed, text.substr(0, text.size() / 2)));
  for (int sig : {SIGHUP, SIGINT, SIGQUIT}) kill(pid, sig);
  ASSERT_TRUE(WriteAll(feed, text.substr(text.size() / 2)));  // a run that died fails here
  close(feed);
  int status;
  ASSERT_TRUE(Ended(pid, status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  EXPECT_TRUE(SameBytes(ReadFile(dir / "calm.qln"), ReadFile(dir / "slow.qln")));
  EXPECT_TRUE(NoTemporaryFile(dir.path()));
}

// SIGPIPE ignored: a console that is a pipe with no reader is a failed
// write, told, and the old listing stays.
TEST(Safety, IgnoredBrokenPipeIsToldAndKeepsTheOldListing) {
  TempDir dir;
  WriteFile(dir / "a.c", "text\n");
  WriteFile(dir / "a.qln", kOldListing);
  RunResult r = RunQlncl(dir.path(), {"a.c"}, {.broken_stdout = true, .ignored = {SIGPIPE}});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("qlncl: standard output: Broken pipe\n", r.err);
  EXPECT_EQ(kOldListing, ReadFile(dir / "a.qln"));
  EXPECT_EQ("text\n", ReadFile(dir / "a.c"));
  EXPECT_TRUE(NoTemporaryFile(dir.path()));
}

// A listing past the file size limit (ulimit -f) fails with the write's
// error instead of dying by SIGXFSZ, and the old listing stays.
TEST(Safety, FileSizeLimitIsToldAndKeepsTheOldListing) {
  TempDir dir;
  WriteFile(dir / "big.c", std::string(1 << 20, 'x') + "\n");
  WriteFile(dir / "big.qln", kOldListing);
  EXPECT_EQ(0, Shell(dir, "(ulimit -f 64 && " QLNCL_BIN " --quiet big.c 2> err; echo $? > status)"));
  EXPECT_EQ("255\n", ReadFile(dir / "status"));
  EXPECT_EQ("qlncl: big.qln: File too large\n", ReadFile(dir / "err"));
  EXPECT_EQ(kOldListing, ReadFile(dir / "big.qln"));
  EXPECT_TRUE(NoTemporaryFile(dir.path()));
}

// Where the new file cannot be unnamed (no /proc to name it through), it
// is a named temporary file, and a signal still removes it.  Needs a
// private mount namespace to hide /proc.
TEST(Safety, SignalsRemoveANamedTemporaryFile) {
  // a signal sent to end the run, and the faults of a library that crashes
  for (int sig : {SIGUSR1, SIGSEGV, SIGTRAP, SIGILL, SIGFPE}) {
    TempDir dir;
    WriteFile(dir / "slow.qln", kOldListing);
    std::string script = "ulimit -c 0 && mount -t tmpfs tmpfs /proc && mkfifo slow.c && { " QLNCL_BIN
                         " slow.c > out 2> err & pid=\\$!; exec 3> slow.c; yes some text | head -n 100000 >&3; "
                         "ls -A > during; kill -" + std::to_string(sig) + " \\$pid; wait \\$pid; echo \\$? > status; "
                         "exec 3>&-; ls -A > after; }";
    if (Shell(dir, "unshare -m sh -c \"" + script + "\" 2> /dev/null") != 0)
      GTEST_SKIP() << "no private mount namespace here";
    EXPECT_NE(std::string::npos, ReadFile(dir / "during").find(".qlncl-")) << "the temporary file had no name";
    EXPECT_EQ(std::to_string(128 + sig) + "\n", ReadFile(dir / "status")) << "signal " << sig;
    EXPECT_EQ(kOldListing, ReadFile(dir / "slow.qln")) << "signal " << sig;
    EXPECT_EQ("after\nduring\nerr\nout\nslow.c\nslow.qln\nstatus\n", ReadFile(dir / "after")) << "signal " << sig;
  }
}

// Out of memory in a PDF run, at every limit of the address space from
// where the tool starts to where it has room enough: a named temporary
// file (an open with O_TMPFILE failing, by a preloaded hook) never stays
// behind, whatever crashes, but where the loader ends the process with
// no handler run (thread-local data of a thread that starts late), the
// old listing stays unless the run is complete, and a module that is
// there is never told missing.
TEST(Safety, PdfOutOfMemoryLeavesNothingBehind) {
#ifndef QLNCL_PDF
  GTEST_SKIP() << "built without --pdf";
#endif
#ifdef QLNCL_SANITIZE
  GTEST_SKIP() << "the sanitizers need more address space";
#endif
  TempDir dir;
  WriteFile(dir / "d.c", "int x;\n");
  for (int kib = 12000; kib <= 240000; kib += 6000) {
    WriteFile(dir / "d.pdf", kOldListing);
    std::string at = std::to_string(kib) + " KiB: ";
    int status = Shell(dir, "(ulimit -c 0; ulimit -v " + std::to_string(kib) + "; QLNCL_NO_TMPFILE=1 LD_PRELOAD=" +
                                QLNCL_TEMP_HOOKS " exec " QLNCL_BIN " --quiet --pdf d.c 2> err) 2> /dev/null");
    std::string err = ReadFile(dir / "err");
    bool loader_ended = status == 127 && err.find("cannot allocate memory for thread-local data") != std::string::npos;
    EXPECT_TRUE(loader_ended || NoTemporaryFile(dir.path())) << at << "status " << status << ", " << err;
    EXPECT_EQ(std::string::npos, err.find("qlncl-pdf.so: cannot open shared object file")) << at << err;
    EXPECT_TRUE(status == 1 || ReadFile(dir / "d.pdf") == kOldListing) << at << "status " << status;
    for (const auto &e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().starts_with(".qlncl-")) fs::remove(e.path());
  }
}

// /dev/stdout, /dev/fd/N and /proc/self/fd/N are the descriptor, written
// as --output=- writes standard output: the listing, the same bytes, even
// to a file that has no name any more.
TEST(Safety, DescriptorNames) {
  TempDir dir;
  WriteFile(dir / "d.c", Fixture("two-pages.c"));
  std::string listing = ReadFile(Expected("two-pages.qln"));
  for (const char *name : {"--output=-", "--output=/dev/stdout", "--output=/proc/self/fd/1", "--output=/dev/fd/1"}) {
    RunResult r = RunQlncl(dir.path(), {"--quiet", name, "d.c", "50", "10"});
    EXPECT_EQ(1, r.status) << name << ": " << r.err;
    EXPECT_TRUE(SameBytes(listing, r.out)) << name;
  }
  EXPECT_EQ(1, Shell(dir, "exec 3> gone.lst 4< gone.lst && rm gone.lst && " QLNCL_BIN
                          " --quiet --output=/dev/fd/3 d.c 50 10 2> err; s=$?; cat <&4 > got; exit $s"));
  EXPECT_EQ("", ReadFile(dir / "err"));
  EXPECT_TRUE(SameBytes(listing, ReadFile(dir / "got")));
  for (const auto &e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(std::string::npos, e.path().filename().string().find("gone")) << e.path() << " was made";
}

// A name's control characters reach the console as '?', and the file
// line shows its line ends as '?' too; the listing's name keeps every
// byte, and a page is as long as with a plain name.
TEST(Safety, NamesWithControlCharacters) {
  TempDir dir;
  const std::string odd = "fake\nFrom File: \033[2Jx.c", plain = "fake?From File: \033[2Jx.c";
  std::string text;
  for (int i = 0; i < 20; i++) text += "line\n";
  WriteFile(dir / odd, text);
  WriteFile(dir / plain, text);
  RunResult r = RunQlncl(dir.path(), {odd, "50", "10", "0", "0", "head\ner"});
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("From File: fake?From File: ?[2Jx.c\n  To File: fake?From File: ?[2Jx.qln\n"))
      << r.out;
  ASSERT_EQ(1, RunQlncl(dir.path(), {plain, "50", "10", "0", "0", "head?er"}).status);
  EXPECT_TRUE(SameBytes(ReadFile(dir / "fake?From File: \033[2Jx.qln"),
                        ReadFile(dir / "fake\nFrom File: \033[2Jx.qln")));
  EXPECT_EQ(text, ReadFile(dir / odd));
}

// Where the tool's copy for a run lives: a place every user may read,
// so that a run as another user does not depend on the checkout being
// readable by them.  The ACL and PDF modules go beside it.
fs::path ReadableTool(const TempDir &dir) {
  fs::path tool = dir / "tool";
  fs::create_directory(tool);
  fs::copy_file(QLNCL_BIN, tool / "qlncl");
  for (const char *module : {"qlncl-acl.so", "qlncl-pdf.so", "qlncl-highlight.so"})
    if (fs::exists(fs::path(QLNCL_BUILD) / module)) fs::copy_file(fs::path(QLNCL_BUILD) / module, tool / module);
  fs::permissions(dir.path(), fs::perms(0755));
  fs::permissions(tool, fs::perms(0755));
  return tool / "qlncl";
}

// A run the tool must make safely: after `setup`, `script` runs by sh in
// the test's directory with $Q the tool; its status is the script's.
// Every file there before keeps its bytes, but for those in `changed`,
// and no temporary file is left anywhere in it.
struct SafeCase {
  const char *name;
  std::function<void(const TempDir &)> setup;  // may skip the case, saying why
  std::string script;
  int status;
  std::string err;  // what the file err holds afterwards
  std::vector<std::string> changed = {};
  std::function<void(const TempDir &)> check = {};  // what else must hold afterwards
};

void PrintTo(const SafeCase &c, std::ostream *os) { *os << c.name; }

std::map<fs::path, std::string> Snapshot(const fs::path &dir) {
  std::map<fs::path, std::string> files;
  for (const auto &e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && !e.is_symlink()) files[e.path()] = ReadFile(e.path());
  return files;
}

bool NoTemporaryFileUnder(const fs::path &dir) {
  for (const auto &e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string().starts_with(".qlncl-")) return false;
  return true;
}

void Nothing(const TempDir &) {}

// A user of the tests' own, qlncl-safety-NAME, made when it is missing;
// false when it cannot be (not root, or no useradd).  Another run may be
// making it at the same time, or hold the lock of the user database:
// useradd is tried again until the user is there, up to the deadline.
bool TestUser(const std::string &name, uid_t &uid) {
  std::string user = "qlncl-safety-" + name;
  std::string add = "useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin " + user +
                    " > /dev/null 2>&1";
  bool can_add = geteuid() == 0 && std::system("command -v useradd > /dev/null") == 0;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
       can_add && !getpwnam(user.c_str()) && std::system(add.c_str()) != 0 &&
       std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  struct passwd *pw = getpwnam(user.c_str());
  if (pw) uid = pw->pw_uid;
  return pw && std::system("command -v setpriv > /dev/null") == 0;
}

// Runs a shell line in the test's directory during setup; false when it fails.
bool Setup(const TempDir &dir, const std::string &script) {
  return std::system(("cd '" + dir.path().string() + "' && { " + script + "; } > /dev/null 2>&1").c_str()) == 0;
}

// A file of `lines` numbered lines.
std::string Lines(int lines) {
  std::string text;
  for (int i = 1; i <= lines; i++) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Mode bits, and the ACL as getfacl shows it, of a file the check is
// given.
std::string AclOf(const fs::path &file) {
  return CommandOutput("getfacl -cpn '" + file.string() + "' 2> /dev/null");
}

// The inputs of a run whose shared/b.c is swapped while its open is
// held: a.c and it, and where `many` six more, so that they are opened
// ahead of their turn; and a private file to swap in.
void SwapInputs(const TempDir &d, bool many) {
  WriteFile(d / "a.c", "a\n");
  WriteFile(d / "shared/b.c", "b\n");
  WriteFile(d / "secret", "the secret\n");
  fs::permissions(d / "secret", fs::perms(0600));
  if (many)
    for (const char *f : {"c.c", "d.c", "e.c", "f.c", "g.c", "h.c"}) WriteFile(d / f, "c\n");
}

// The document listed the private file swapped in, and has its bits.
void ListsTheSecret(const TempDir &d) {
  EXPECT_NE(std::string::npos, ReadFile(d / "doc.qln").find("the secret")) << "the swap came too late";
  EXPECT_EQ(0600u, Mode(d / "doc.qln"));
}

// The document on standard output (out) did not list itself.
void DoesNotListItself(const TempDir &d) {
  EXPECT_EQ(std::string::npos, ReadFile(d / "out").find("File: shared/b.c")) << ReadFile(d / "out");
}

const SafeCase kSafeRuns[] = {
    // Standard input read once: an open range counts nothing from the end.
    {"standard_input_with_an_open_range", Nothing, "printf 'a\\n' | $Q --quiet --pages=1- - > out 2> err", 1, "", {},
     [](auto &d) { EXPECT_NE(std::string::npos, ReadFile(d / "out").find("    1: a\n")); }},

    // A link at --output is followed only where the kernel would follow it (fs.protected_symlinks): here
    // another user's link in a sticky directory that everyone may write, to the caller's file.
    {"planted_link_in_a_sticky_directory",
     [](auto &d) {
       uid_t planter, victim;
       if (geteuid() != 0 || !TestUser("planter", planter) || !TestUser("victim", victim))
         GTEST_SKIP() << "needs root, useradd and setpriv, to act as two other users";
       WriteFile(d / "code.c", "     : $(id > f)\n");
       WriteFile(d / "home/.bashrc", "alias ll='ls -l'\n");
       ASSERT_EQ(0, chown((d / "home/.bashrc").c_str(), victim, victim));
       fs::create_directory(d / "shr");
       fs::permissions(d / "shr", fs::perms(01777));
       fs::permissions(d / "home", fs::perms(0755));
       fs::create_symlink("../home/.bashrc", d / "shr/doc.qln");
       ASSERT_EQ(0, lchown((d / "shr/doc.qln").c_str(), planter, planter));
     },
     "setpriv --reuid=qlncl-safety-victim --regid=qlncl-safety-victim --clear-groups $Q --quiet --output=shr/doc.qln "
     "code.c 2> err",
     255,
     "qlncl: shr/doc.qln: a link in a sticky directory that everyone may write, owned by neither you nor the "
     "directory's owner, is not followed (fs.protected_symlinks)\n",
     {},
     [](auto &d) { EXPECT_TRUE(fs::is_symlink(d / "shr/doc.qln")); }},
    // The caller's own link there is followed, as the kernel would.
    {"own_link_in_a_sticky_directory",
     [](auto &d) {
       WriteFile(d / "code.c", "text\n");
       WriteFile(d / "mine.lst", kOldListing);
       fs::create_directory(d / "shr");
       fs::permissions(d / "shr", fs::perms(01777));
       fs::create_symlink("../mine.lst", d / "shr/doc.qln");
     },
     "$Q --quiet --output=shr/doc.qln code.c 2> err", 1, "", {"mine.lst"},
     [](auto &d) { EXPECT_NE(std::string::npos, ReadFile(d / "mine.lst").find("    1: text\n")); }},

    // A derived path is replaced where it holds a listing of this tool, a text one with margins or a PDF.
    {"derived_path_holds_a_listing", [](auto &d) { WriteFile(d / "d.c", "text\n"); },
     "$Q --quiet d.c 80 60 4 3; $Q --quiet d.c 2> err", 1, "",
     {}, [](auto &d) { EXPECT_EQ(ReadFile(d / "d.qln").rfind("File: d.c", 0), 0u); }},
#ifdef QLNCL_PDF
    {"derived_pdf_path_holds_a_listing", [](auto &d) { WriteFile(d / "d.c", "text\n"); },
     "$Q --quiet --pdf --highlight=none d.c; cp d.pdf old.pdf && $Q --quiet --pdf --highlight=none --up=2 d.c 2> err",
     1, "", {}, [](auto &d) { EXPECT_NE(ReadFile(d / "old.pdf"), ReadFile(d / "d.pdf")) << "d.pdf was not replaced"; }},
#endif

    // A document takes what each input allows as it is opened: an input swapped for a link to a private
    // file after the run looked at it (its open held by strace) gives the document that file's bits.
    {"input_swapped_for_a_private_file", [](auto &d) { SwapInputs(d, false); },
     kHeldOpen + " shared/b.c 1 'ln -sf ../secret shared/b.c.new && mv shared/b.c.new shared/b.c' "
                 "'$Q --quiet --output=doc.qln a.c shared/b.c 2> err'",
     1, "", {"shared/b.c"}, ListsTheSecret},
    // An input swapped, after the run looked at it, for a link to the file standard output writes the
    // document to is refused as it is opened: the document never reads itself.
    {"input_swapped_for_the_document_on_standard_output", [](auto &d) { SwapInputs(d, false); },
     kHeldOpen + " shared/b.c 1 'ln -sf ../out shared/b.c.new && mv shared/b.c.new shared/b.c' "
                 "'$Q --quiet --output=- a.c shared/b.c > out 2> err'",
     255, "qlncl: standard output: is the input file itself\n", {"shared/b.c"}, DoesNotListItself},
    // The same where the files are many, and opened ahead of their turn by a thread of their own: what
    // its open found is checked and told as the listing comes to it.
    {"input_swapped_for_a_private_file_opened_ahead", [](auto &d) { SwapInputs(d, true); },
     kHeldOpen + " shared/b.c 1 'ln -sf ../secret shared/b.c.new && mv shared/b.c.new shared/b.c' "
                 "'$Q --quiet --output=doc.qln a.c shared/b.c c.c d.c e.c f.c g.c h.c 2> err'",
     1, "", {"shared/b.c"}, ListsTheSecret},
    {"input_swapped_for_the_document_on_standard_output_opened_ahead", [](auto &d) { SwapInputs(d, true); },
     kHeldOpen + " shared/b.c 1 'ln -sf ../out shared/b.c.new && mv shared/b.c.new shared/b.c' "
                 "'$Q --quiet --output=- a.c shared/b.c c.c d.c e.c f.c g.c h.c > out 2> err'",
     255, "qlncl: standard output: is the input file itself\n", {"shared/b.c"}, DoesNotListItself},
    // A device gives its own bits: a block device of a file of ours (a loop device), its node ours too.
    {"block_device_input",
     [](auto &d) {
       if (geteuid() != 0) GTEST_SKIP() << "needs root for a loop device";
       WriteFile(d / "img", "on the device\n" + std::string(4096, '\n'));
     },
     "dev=$(losetup -f --show img 2> /dev/null) || { echo no loop device here > skip; exit 77; }; "
     "set -- $(stat -c '%t %T' $dev); mknod disk b $((0x$1)) $((0x$2)) && chmod 600 disk && "
     "$Q --quiet --output=x.qln disk 2> err; s=$?; losetup -d $dev; exit $s",
     1, "", {},
     [](auto &d) {
       EXPECT_EQ(0600u, Mode(d / "x.qln"));
       EXPECT_NE(std::string::npos, ReadFile(d / "x.qln").find("    1: on the device\n"));
     }},
    // ACLs: the owning group reads the listing only where its entry and the mask let it read the input;
    // the default ACL of the listing's directory gives nobody more.
    {"input_with_an_extended_acl",
     [](auto &d) {
       WriteFile(d / "s.c", "secret\n");
       fs::permissions(d / "s.c", fs::perms(0640));
       if (!Setup(d, "setfacl -m u:4242:r s.c && setfacl -m g::- s.c")) GTEST_SKIP() << "no ACLs here (setfacl)";
     },
     "$Q --quiet s.c 2> err", 1, "", {}, [](auto &d) { EXPECT_EQ(0600u, Mode(d / "s.qln")); }},
    {"document_of_a_plain_input_and_one_with_an_extended_acl",
     [](auto &d) {
       WriteFile(d / "a.c", "a\n"), WriteFile(d / "s.c", "secret\n");
       fs::permissions(d / "s.c", fs::perms(0640));
       if (!Setup(d, "setfacl -m u:4242:r s.c && setfacl -m g::- s.c")) GTEST_SKIP() << "no ACLs here (setfacl)";
     },
     "$Q --quiet --output=doc.qln a.c s.c 2> err", 1, "", {}, [](auto &d) { EXPECT_EQ(0600u, Mode(d / "doc.qln")); }},
    {"default_acl_of_the_listings_directory",
     [](auto &d) {
       WriteFile(d / "s.c", "secret\n");
       fs::permissions(d / "s.c", fs::perms(0640));
       fs::create_directory(d / "out");
       if (!Setup(d, "setfacl -d -m u:4242:r out")) GTEST_SKIP() << "no ACLs here (setfacl)";
     },
     "$Q --quiet --output=out/s.qln s.c 2> err", 1, "", {},
     [](auto &d) { EXPECT_EQ("user::rw-\ngroup::r--\nother::---\n\n", AclOf(d / "out/s.qln")); }},

    // Standard error is compared with every input, as standard output is.
    {"standard_error_is_a_later_input", [](auto &d) { WriteFile(d / "a.c", "a\n"), WriteFile(d / "b.c", "b\n"); },
     "$Q --output=- a.c b.c 2>> b.c > out; s=$?; : > err; exit $s", 255, "", {"b.c"},
     [](auto &d) {
       EXPECT_EQ("b\nqlncl: standard error: is the input file itself\n", ReadFile(d / "b.c"));
       EXPECT_EQ("", ReadFile(d / "out"));
     }},
    {"standard_error_is_an_input_beside_standard_input",
     [](auto &d) { WriteFile(d / "a.c", "a\n"), WriteFile(d / "x", "x\n"); },
     "$Q a.c - < x 2>> a.c > out; s=$?; : > err; exit $s", 255, "", {"a.c"},
     [](auto &d) {
       EXPECT_EQ("a\nqlncl: standard error: is the input file itself\n", ReadFile(d / "a.c"));
       EXPECT_FALSE(fs::exists(d / "a.qln"));
     }},

    // A FIFO refused for --contents is not opened: what a waiting writer writes stays for its reader.
    {"waiting_writer_of_a_refused_fifo",
     [](auto &d) {
       WriteFile(d / "a.c", "a\n");
       ASSERT_EQ(0, mkfifo((d / "ff").c_str(), 0644));
     },
     "(printf 'data\\n' > ff) & $Q --quiet --contents --output=doc.qln a.c ff 2> err; s=$?; "
     "timeout 10 cat ff > left; wait; exit $s",
     255, "qlncl: ff: not a regular file, that --contents and r in --pages can read twice\n", {},
     [](auto &d) {
       EXPECT_EQ("data\n", ReadFile(d / "left"));
       EXPECT_FALSE(fs::exists(d / "doc.qln"));
     }},
    // A file that changes between its count and its listing (the listing's look at the file the count
    // kept open held by strace) fails the run without --output too; the old listing stays.
    {"changed_between_count_and_listing",
     [](auto &d) { WriteFile(d / "b.c", Lines(440)), WriteFile(d / "b.qln", kOldListing); },
     kHeldOpen + " b.c 3 'echo one more >> b.c' '$Q --quiet --pages=r4 b.c 2> err' newfstatat",
     255, "qlncl: b.c: changed while it was listed\n", {"b.c"}},

#ifdef QLNCL_PDF
    // A signal sent as the named temporary file is made (a hook at mkostemp) is handled on the main thread,
    // once the name is recorded, though the styling thread runs: the file goes, the old listing stays.
    {"signal_as_the_named_temporary_file_is_made",
     [](auto &d) {
       WriteFile(d / "d.c", "int x;\n");
       WriteFile(d / "d.pdf", kOldListing);
     },
     // the sanitizers' runtime is told not to insist on coming first
     "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 QLNCL_NO_TMPFILE=1 QLNCL_SIGNAL_AT_MKOSTEMP=15 LD_PRELOAD=" QLNCL_TEMP_HOOKS " sh -c 'exec $Q --quiet --pdf --language=C d.c "
     "2> err' 2> /dev/null",
     128 + SIGTERM, ""},
#endif
};

class SafeRun : public ::testing::TestWithParam<SafeCase> {};

TEST_P(SafeRun, LeavesEveryOtherFileAsItWas) {
  const SafeCase &c = GetParam();
  TempDir dir;
  fs::path tool = ReadableTool(dir);
  c.setup(dir);
  if (IsSkipped() || HasFatalFailure()) return;
  std::map<fs::path, std::string> before = Snapshot(dir.path());
  int status = Shell(dir, "export Q='" + tool.string() + "'; " + c.script);
  if (status == 77) GTEST_SKIP() << ReadFile(dir / "skip");
  EXPECT_EQ(c.status, status);
  EXPECT_EQ(c.err, ReadFile(dir / "err"));
  for (const auto &[file, bytes] : before) {
    std::string name = file.lexically_relative(dir.path()).string();
    if (std::find(c.changed.begin(), c.changed.end(), name) == c.changed.end()) {
      EXPECT_TRUE(SameBytes(bytes, ReadFile(file))) << name << " was changed";
    }
  }
  EXPECT_TRUE(NoTemporaryFileUnder(dir.path()));
  if (c.check) c.check(dir);
}

INSTANTIATE_TEST_SUITE_P(Attacks, SafeRun, ::testing::ValuesIn(kSafeRuns),
                         [](const auto &info) { return std::string(info.param.name); });

// Standard output set non-blocking by whoever shares it (here a pipe
// whose reader waits until it is full): the listing waits for it to
// drain, and comes whole.
TEST(Safety, NonBlockingStandardOutputDrains) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 20000; i++) text += "line " + std::to_string(i) + "\n";
  WriteFile(dir / "big.c", text);
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--quiet", "--output=want.qln", "big.c"}).status);
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  ASSERT_EQ(0, fcntl(fds[1], F_SETFL, O_NONBLOCK));
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    alarm(kWaitSeconds);
    setenv("SOURCE_DATE_EPOCH", kPinnedEpoch, 1);
    setenv("TZ", "UTC", 1);
    if (chdir(dir.path().c_str()) == 0) execl(QLNCL_BIN, "qlncl", "--quiet", "--output=-", "big.c", nullptr);
    _exit(127);
  }
  close(fds[1]);
  int queued = 0, status = 0;
  bool ended = false;
  for (int ms = 0; ms < 20000 && queued < 65536 && !ended; ms++) {  // until the pipe is full, or the run ended
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ioctl(fds[0], FIONREAD, &queued);
    ended = waitpid(pid, &status, WNOHANG) == pid;
  }
  std::string got;
  char buf[65536];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  close(fds[0]);
  if (!ended) waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  EXPECT_TRUE(SameBytes(ReadFile(dir / "want.qln"), got));
}

}  // namespace
