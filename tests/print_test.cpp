// --print against a real CUPS scheduler of the tests' own
// (support/private-cupsd): what arrives at the printer, the job's
// attributes, and the failures that leave nothing queued.

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "helpers.h"

namespace {

const std::string kScript = std::string(QLNCL_TESTS) + "/support/private-cupsd";

// Numbered lines of C, enough for `pages` pages of the default layout.
std::string Source(int pages) {
  std::string text;
  for (int i = 0; i < pages * 50; i++) text += "int line_" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  return text;
}

// A scheduler of the test's own with the queue qtest, in a directory of
// its own (open to lp, which the scheduler runs as).
class Print : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef QLNCL_PRINT
    GTEST_SKIP() << "this qlncl is built without printing (no libcups)";
#endif
    if (geteuid() != 0) GTEST_SKIP() << "a private cupsd needs root (it runs as lp)";
    if (std::system("command -v cupsd lpadmin lpstat > /dev/null && id lp > /dev/null 2>&1") != 0)
      GTEST_SKIP() << "cupsd, lpadmin or lpstat is not installed, or there is no user lp";
    fs::permissions(dir_.path(), fs::perms(0755));
    fs::create_directory(cups_);
    fs::create_directory(work_);
    ASSERT_TRUE(Start()) << "the private cupsd did not start";
  }
  void TearDown() override {
    if (fs::exists(cups_ / "pid")) Stop();
  }

  bool Start() { return Script("start") == 0; }
  bool Stop() { return Script("stop") == 0; }
  int Script(const std::string &what) {
    return std::system((kScript + " " + what + " '" + cups_.string() + "'").c_str());
  }
  std::string Cups(const std::string &command) {
    return CommandOutput("CUPS_SERVER='" + (cups_ / "sock").string() + "' " + command + " 2>&1");
  }
  // The runs reach the scheduler, and no saved options of the user's.
  RunOptions Env(std::vector<std::string> more = {}) {
    RunOptions o{.env = {"CUPS_SERVER=" + (cups_ / "sock").string(), "HOME=" + work_.string(), "LPDEST", "PRINTER"}};
    o.env.insert(o.env.end(), more.begin(), more.end());
    return o;
  }
  RunResult Run(const std::vector<std::string> &args, const RunOptions &o) { return RunQlncl(work_, args, o); }
  RunResult Run(const std::vector<std::string> &args) { return Run(args, Env()); }

  // Waits until the scheduler has no job left to do.
  bool Idle() {
    for (int i = 0; i < 300; i++) {
      if (Cups("lpstat -o").empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The document of job `id` as the printer got it, once it is there.
  std::string Delivered(int id) {
    fs::path args = cups_ / "out" / ("job-" + std::to_string(id) + ".args");
    for (int i = 0; i < 300 && !fs::exists(args); i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(fs::exists(args)) << "job " << id << " was not delivered";
    return ReadFile(cups_ / "out" / ("job-" + std::to_string(id) + ".doc"));
  }
  // The backend's arguments for job `id`: id, user, title, copies, options.
  std::vector<std::string> Args(int id) {
    Delivered(id);
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(cups_ / "out" / ("job-" + std::to_string(id) + ".args")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Nothing delivered, and no job the scheduler holds or has done.
  void NothingQueued() {
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(fs::is_empty(cups_ / "out")) << "a job was delivered";
    EXPECT_EQ("", Cups("lpstat -W all -o")) << "the scheduler has a job";
  }

  TempDir dir_;
  fs::path cups_ = dir_ / "cups", work_ = dir_ / "work";
};

// What the printer gets is the PDF that --output writes, byte for byte;
// with --output too, both get it; the report names the job.
TEST_F(Print, DeliversThePdfThatOutputWrites) {
  WriteFile(work_ / "a.c", Source(3));
  RunResult pdf = Run({"--pdf", "--up=2", "--binding=1cm", "--sides=two-sided-short-edge", "--output=alone.pdf", "a.c"});
  ASSERT_EQ(1, pdf.status) << pdf.err;
  RunResult printed = Run({"--print=qtest", "--up=2", "--binding=1cm", "--sides=two-sided-short-edge", "a.c"});
  ASSERT_EQ(1, printed.status) << printed.err;
  EXPECT_NE(std::string::npos, printed.out.find("  To File: printer qtest\n")) << printed.out;
  EXPECT_NE(std::string::npos, printed.out.find("Processed 150 Lines\nPrinted as job qtest-1\n")) << printed.out;
  EXPECT_FALSE(fs::exists(work_ / "a.pdf")) << "a job alone writes no file";
  std::string expected = ReadFile(work_ / "alone.pdf");
  ASSERT_EQ(0u, expected.rfind("%PDF-", 0));
  EXPECT_TRUE(expected == Delivered(1));

  RunResult both = Run(
      {"--print=qtest", "--quiet", "--up=2", "--binding=1cm", "--sides=two-sided-short-edge", "--output=both.pdf", "a.c"});
  ASSERT_EQ(1, both.status) << both.err;
  EXPECT_EQ("", both.out);
  EXPECT_TRUE(expected == ReadFile(work_ / "both.pdf"));
  EXPECT_TRUE(expected == Delivered(2));
}

// The job's title is the file's path, one job a file; a document is one
// job titled as the document (the directory that holds its files, here
// the current one); copies, sides and other options go with it.
TEST_F(Print, JobAttributesAsSent) {
  WriteFile(work_ / "src" / "a.c", Source(1));
  WriteFile(work_ / "b.c", Source(1));
  ASSERT_EQ(1, Run({"--print=qtest", "--copies=3", "--sides=two-sided-long-edge", "--print-option=media=iso_a5_148x210mm",
                    "--print-option=print-quality=5", "src/a.c", "b.c"})
                   .status);
  ASSERT_EQ(1, Run({"--print=qtest", "--sides=two-sided-short-edge", "--output=doc.pdf", "src/a.c", "b.c"}).status);
  ASSERT_EQ(1, Run({"--print=qtest", "src/a.c"}).status);
  WriteFile(work_ / "caf\xe9.c", Source(1));
  ASSERT_EQ(1, Run({"--print=qtest", "caf\xe9.c"}).status);
  const struct {
    int id;
    const char *title, *copies;
    std::vector<std::string> options;
  } jobs[] = {
      {1, "src/a.c", "3", {"sides=two-sided-long-edge", "media=iso_a5_148x210mm", "print-quality=5"}},
      {2, "b.c", "3", {"sides=two-sided-long-edge", "media=iso_a5_148x210mm"}},
      {3, "work", "1", {"sides=two-sided-short-edge"}},
      {4, "src/a.c", "1", {}},
      {5, "caf\xef\xbf\xbd.c", "1", {}},  // a byte outside UTF-8 as U+FFFD, as in the PDF's title
  };
  for (const auto &job : jobs) {
    std::vector<std::string> args = Args(job.id);
    ASSERT_GE(args.size(), 5u) << job.id;
    EXPECT_EQ(job.title, args[2]) << job.id;
    EXPECT_EQ(job.copies, args[3]) << job.id;
    for (const std::string &option : job.options)
      EXPECT_NE(std::string::npos, (" " + args[4] + " ").find(" " + option + " ")) << job.id << ": " << args[4];
    if (job.options.empty()) {
      EXPECT_EQ(std::string::npos, args[4].find("sides=")) << args[4];
    }
  }
  EXPECT_EQ(ReadFile(work_ / "doc.pdf"), Delivered(3));
  EXPECT_NE(Delivered(4), Delivered(3));
}

// The binding margin alternates as the job's sheets are printed: on both
// sides when --sides says so, and when the options the job takes from
// --print-option or the user's saved ones (lpoptions) do.
TEST_F(Print, BindingFollowsTheJobsSides) {
  WriteFile(work_ / "a.c", Source(3));
  ASSERT_EQ(1, Run({"--pdf", "--binding=2cm", "--output=one.pdf", "a.c"}).status);
  ASSERT_EQ(1, Run({"--pdf", "--binding=2cm", "--sides=two-sided-long-edge", "--output=two.pdf", "a.c"}).status);
  std::string one = ReadFile(work_ / "one.pdf"), two = ReadFile(work_ / "two.pdf");
  ASSERT_NE(one, two);
  ASSERT_EQ(1, Run({"--print=qtest", "--binding=2cm", "--sides=two-sided-long-edge", "a.c"}).status);
  ASSERT_EQ(1, Run({"--print=qtest", "--binding=2cm", "--print-option=sides=two-sided-long-edge", "a.c"}).status);
  WriteFile(work_ / ".cups" / "lpoptions", "Dest qtest sides=two-sided-long-edge\n");
  ASSERT_EQ(1, Run({"--print=qtest", "--binding=2cm", "a.c"}).status);
  ASSERT_EQ(1, Run({"--print=qtest", "--binding=2cm", "--sides=one-sided", "a.c"}).status);
  EXPECT_TRUE(two == Delivered(1));
  EXPECT_TRUE(two == Delivered(2));
  EXPECT_TRUE(two == Delivered(3)) << "the saved sides";
  EXPECT_TRUE(one == Delivered(4));
  EXPECT_NE(std::string::npos, Args(3)[4].find("sides=two-sided-long-edge")) << Args(3)[4];
}

// --print alone takes the user's default destination, as lp does: the
// scheduler's, else LPDEST.
TEST_F(Print, DefaultDestination) {
  WriteFile(work_ / "a.c", Source(1));
  RunResult none = Run({"--print", "a.c"});
  EXPECT_EQ(255, none.status);
  EXPECT_EQ("qlncl: --print: No default destination.\n", none.err);
  EXPECT_NE(std::string::npos, Run({"--print", "a.c"}, Env({"LPDEST=qtest"})).out.find("Printed as job qtest-1\n"));
  Cups("lpadmin -d qtest");
  EXPECT_NE(std::string::npos, Run({"--print", "a.c"}).out.find("Printed as job qtest-2\n"));
  Delivered(2);
}

// A destination that cannot take the job is told in the scheduler's
// words before anything is drawn or written: status 255, no banner, no
// file, nothing queued.
TEST_F(Print, RefusedBeforeAnythingIsDrawn) {
  WriteFile(work_ / "a.c", Source(1));
  Cups("cupsreject -r 'out of paper' qtest");
  const struct {
    const char *queue, *said;
  } cases[] = {
      {"--print=nosuch", "qlncl: --print 'nosuch': The printer or class does not exist.\n"},
      {"--print=qtest", "qlncl: --print 'qtest': not accepting jobs: out of paper\n"},
  };
  for (const auto &c : cases) {
    RunResult r = Run({c.queue, "--output=a.pdf", "a.c"});
    EXPECT_EQ(255, r.status) << c.queue;
    EXPECT_EQ(c.said, r.err);
    EXPECT_EQ("", r.out);
    EXPECT_FALSE(fs::exists(work_ / "a.pdf"));
  }
  NothingQueued();
  ASSERT_TRUE(Stop());
  RunResult stopped = Run({"--print=qtest", "a.c", "b.c"});
  EXPECT_EQ(255, stopped.status);
  EXPECT_EQ(0u, stopped.err.find("qlncl: --print: the scheduler at " + (cups_ / "sock").string() + ": ")) << stopped.err;
  EXPECT_EQ("", stopped.out);
  ASSERT_TRUE(Start());
  NothingQueued();
}

// A run that fails once its job has begun leaves nothing queued: a page
// selection that keeps no page, an input of a document that cannot be
// read, the option of a job that the scheduler refuses at its end, the
// file that is to get the same bytes filling up.
TEST_F(Print, FailedJobQueuesNothing) {
  WriteFile(work_ / "a.c", Source(2));
  const struct {
    std::vector<std::string> args;
    const char *said;
  } cases[] = {
      {{"--print=qtest", "--pages=9", "a.c"}, "qlncl: --pages: keeps no page of the print job\n"},
      {{"--print=qtest", "--output=doc.pdf", "a.c", "missing.c"}, "missing.c"},
      {{"--print=qtest", "--copies=100000", "a.c"}, "qlncl: --print 'qtest': Bad copies value 100000.\n"},
      {{"--print=qtest", "--output=/dev/full", "a.c"}, "qlncl: /dev/full: No space left on device\n"},
  };
  for (const auto &c : cases) {
    RunResult r = Run(c.args);
    EXPECT_EQ(255, r.status) << c.said;
    EXPECT_NE(std::string::npos, r.err.find(c.said)) << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("Printed as job")) << r.out;
  }
  EXPECT_FALSE(fs::exists(work_ / "doc.pdf"));
  NothingQueued();
}

// The scheduler stops while a job is sent: status 255 with the reason,
// no file left anywhere, and nothing of the job once it runs again.
TEST_F(Print, SchedulerStoppedMidway) {
  fs::path tmp = dir_ / "tmp", fifo = work_ / "slow.c";
  fs::create_directory(tmp);
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
  pid_t pid = StartQlncl(work_, {"--print=qtest", "slow.c"}, dir_ / "out", dir_ / "err", Env({"TMPDIR=" + tmp.string()}));
  ASSERT_GT(pid, 0);
  int fd;
  ASSERT_TRUE(OpenToWrite(fifo, fd));  // until the run opens it
  std::string part = Source(40);
  ASSERT_TRUE(WriteAll(fd, part));
  // until the scheduler takes in the request: a file of its own in the spool
  bool receiving = false;
  for (int i = 0; i < 300 && !receiving; i++) {
    for (const auto &e : fs::directory_iterator(cups_ / "spool")) {
      std::string name = e.path().filename().string();
      receiving = receiving || (name.size() == 8 && name.find_first_not_of("0123456789abcdef") == std::string::npos);
    }
    if (!receiving) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(receiving) << "the scheduler never took the job in";
  ASSERT_TRUE(Stop());
  signal(SIGPIPE, SIG_IGN);  // the run may end before it has read all
  for (int i = 0; i < 20; i++) (void)!write(fd, part.data(), part.size());
  close(fd);
  int status = 0;
  ASSERT_TRUE(Ended(pid, status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(255, WEXITSTATUS(status));
  EXPECT_NE(std::string::npos, ReadFile(dir_ / "err").find("qlncl: --print 'qtest': ")) << ReadFile(dir_ / "err");
  EXPECT_EQ(std::string::npos, ReadFile(dir_ / "out").find("Printed as job"));
  EXPECT_TRUE(fs::is_empty(tmp)) << "a temporary file was left";
  EXPECT_EQ((std::vector<fs::path>{fifo}), (std::vector<fs::path>(fs::directory_iterator(work_), {})));
  ASSERT_TRUE(Start());
  NothingQueued();
}

// The words of each page of a PDF, as pdftotext -bbox boxes them.
struct Box {
  double x0, y0, x1, y1;
};
std::vector<std::vector<Box>> WordBoxes(const fs::path &pdf) {
  std::istringstream in(CommandOutput("pdftotext -bbox '" + pdf.string() + "' - 2> /dev/null"));
  std::vector<std::vector<Box>> pages;
  for (std::string line; std::getline(in, line);) {
    if (line.find("<page ") != std::string::npos) pages.emplace_back();
    Box b;
    if (!pages.empty() && std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &b.x0,
                                      &b.y0, &b.x1, &b.y1) == 4)
      pages.back().push_back(b);
  }
  return pages;
}

// The binding margin is on the bound edge: the left of every sheet
// printed on one side; printed on both, the left of fronts and the right
// of backs where the sheet turns over its long edge upright, the top and
// the bottom where it turns over the top.  Where the text begins on each
// sheet, and how far it reaches, says so: 20 mm is 56.69 pt.
TEST(Binding, OnTheBoundEdgeOfFrontsAndBacks) {
  if (std::system("command -v pdftotext > /dev/null") != 0) GTEST_SKIP() << "pdftotext is not installed";
  TempDir dir;
  std::string text;  // lines wider than the sheet, so the text reaches its right margin
  for (int i = 0; i < 150; i++) text += "line " + std::to_string(i) + std::string(90, 'w') + "\n";
  WriteFile(dir / "b.c", text);
  const double b = 20 / 25.4 * 72, m = 36, width = 595.276, height = 841.89;  // A4
  const struct {
    std::vector<std::string> options;
    double front_x, back_x, front_y, back_y;  // where the text begins
    double front_right, back_right;           // the margin right of it, at least
    bool wide = true;                         // and at most a cell more: the width sets the font's size
  } cases[] = {
      {{}, m, m, m, m, m, m},
      {{"--sides=two-sided-long-edge"}, m, m, m, m, m, m},
      {{"--binding=20mm"}, m + b, m + b, m, m, m, m},
      {{"--binding=20mm", "--sides=one-sided"}, m + b, m + b, m, m, m, m},
      {{"--binding=20mm", "--sides=two-sided-long-edge"}, m + b, m, m, m, m, m + b},
      {{"--binding=2cm", "--sides=two-sided-short-edge"}, m, m, m + b, m, m, m, false},
      {{"--binding=56.693pt", "--sides=two-sided-long-edge", "--landscape"}, m, m, m + b, m, m, m, false},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {"--quiet", "--pdf", "--paper=a4", "--output=b.pdf", "b.c"};
    args.insert(args.begin(), c.options.begin(), c.options.end());
    ASSERT_EQ(1, RunQlncl(dir.path(), args).status);
    std::vector<std::vector<Box>> pages = WordBoxes(dir / "b.pdf");
    ASSERT_GE(pages.size(), 3u);
    std::string name = c.options.empty() ? "none" : c.options[0] + (c.options.size() > 1 ? " " + c.options[1] : "");
    bool turned = c.options.size() > 2;
    for (size_t p = 0; p < pages.size(); p++) {
      ASSERT_FALSE(pages[p].empty());
      double x0 = 1e9, y0 = 1e9, x1 = 0;
      for (const Box &w : pages[p]) x0 = std::min(x0, w.x0), y0 = std::min(y0, w.y0), x1 = std::max(x1, w.x1);
      bool front = p % 2 == 0;
      EXPECT_NEAR(front ? c.front_x : c.back_x, x0, 0.01) << name << ", page " << p + 1;
      EXPECT_NEAR(front ? c.front_y : c.back_y, y0, 0.1) << name << ", page " << p + 1;
      double right = (turned ? height : width) - x1;
      EXPECT_GE(right, (front ? c.front_right : c.back_right) - 0.01) << name << ", page " << p + 1;
      if (c.wide) {
        EXPECT_LE(right, (front ? c.front_right : c.back_right) + 12) << name << ", page " << p + 1;
      }
    }
  }
}

// The CUPS library is loaded only for --print: a text run and a --pdf run
// load none of it.
TEST(PrintModule, LoadedOnlyForPrint) {
  TempDir dir;
  WriteFile(dir / "d.c", "text\n");
  RunOptions traced{.env = {"LD_DEBUG=libs", "CUPS_SERVER=" + (dir / "no-scheduler").string()}};
  for (std::vector<std::string> args : {std::vector<std::string>{"--quiet", "d.c"}, {"--pdf", "--quiet", "d.c"}}) {
    RunResult r = RunQlncl(dir.path(), args, traced);
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("libc.so")) << "the loader told nothing";
    for (const char *lib : {"libcups", "qlncl-print"}) EXPECT_EQ(std::string::npos, r.err.find(lib)) << lib << ": " << args[0];
  }
#ifdef QLNCL_PRINT
  RunResult printed = RunQlncl(dir.path(), {"--print=qtest", "d.c"}, traced);
  EXPECT_EQ(255, printed.status);
  EXPECT_NE(std::string::npos, printed.err.find("libcups.so")) << "the control run loaded no libcups";
#endif
}

}  // namespace
