/*
 * Runs the real binary in a forked child with a pinned environment, and feeds or captures the
 * library's own streams through scratch files. RunQlncl is StartQlncl plus a wait and the reading
 * of the output; a test that must act during a run calls StartQlncl itself, fills a FIFO with
 * OpenToWrite and then WriteAll, and finishes with Ended. Those last three give up after
 * kWaitSeconds, while RunQlncl relies on the alarm set in the child. CaptureComposed goes through
 * CaptureListing.
 */
#include "helpers.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "qlncl-test-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer itself, so tmpl holds the real name afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // With an error code, a failed removal does not throw out of the destructor.
  fs::remove_all(dir_, ec);
}

std::string ReadFile(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened reads as an empty string, without an error.
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path &file, const std::string &text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string Fixture(const std::string &name) {
  return ReadFile(fs::path(QLNCL_TESTS) / "fixtures" / name);
}

fs::path Expected(const std::string &name) { return fs::path(QLNCL_TESTS) / "expected" / name; }

pid_t StartQlncl(const fs::path &cwd, const std::vector<std::string> &args, const fs::path &out,
                 const fs::path &err, const RunOptions &opt) {
  pid_t pid = fork();
  // The parent leaves here. What follows runs in the child, which must end in execv or _exit:
  // returning would run the rest of the tests a second time, and exit would flush the parent's
  // buffered output again.
  if (pid != 0) return pid;
  // the pipe made here, its reader closed before the run starts: no other
  // process ever holds the reading end, whenever the parent gets to run
  int broken[2] = {-1, -1};
  if (opt.broken_stdout && pipe(broken) != 0) _exit(127);
  if (opt.broken_stdout) close(broken[0]);
  // A file named by stdout_to keeps its old content and is written over from its start; the
  // capture file is emptied first.
  int o = opt.broken_stdout ? broken[1]
                            : open(out.c_str(), O_WRONLY | O_CREAT | (opt.stdout_to.empty() ? O_TRUNC : 0), 0644);
  int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int i = open(opt.stdin_from.empty() ? "/dev/null" : opt.stdin_from.c_str(), O_RDONLY);
  // The chdir comes after the opens, so relative names of these files are taken from the test's
  // directory, not from `cwd`.
  if (o < 0 || e < 0 || i < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || dup2(i, 0) < 0 || chdir(cwd.c_str()) != 0)
    _exit(127);
  if (opt.close_std) {
    close(0);
    close(1);
  }
  umask(022);
  for (int sig : opt.ignored) signal(sig, SIG_IGN);
  // A pending alarm outlives execv, as ignored signals do, so the binary itself is ended by
  // SIGALRM after the timeout.
  alarm(opt.timeout);
  setenv("SOURCE_DATE_EPOCH", kPinnedEpoch, 1);
  setenv("TZ", "UTC", 1);
  // Applied after the pinned values, so a test can override them: "TZ" alone removes the variable,
  // "TZ=" sets it to an empty value.
  for (const std::string &kv : opt.env) {
    size_t eq = kv.find('=');
    if (eq == std::string::npos)
      unsetenv(kv.c_str());
    else
      setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
  }
  std::vector<char *> argv{const_cast<char *>(opt.argv0.c_str())};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  execv(QLNCL_BIN, argv.data());
  _exit(127);
}

RunResult RunQlncl(const fs::path &cwd, const std::vector<std::string> &args, const RunOptions &opt) {
  TempDir io;
  fs::path out = opt.stdout_to.empty() ? io / "stdout" : fs::path(opt.stdout_to), err = io / "stderr";
  pid_t pid = StartQlncl(cwd, args, out, err, opt);
  int status = 0;
  struct rusage usage = {};
  // wait4 gives the resource usage of this one child, where getrusage would mix in earlier runs.
  wait4(pid, &status, 0, &usage);
  std::string told = ReadFile(err);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
    told += "(the test: still running after " + std::to_string(opt.timeout) + " s, ended)\n";
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, opt.stdout_to.empty() ? ReadFile(out) : "", told,
          usage.ru_maxrss};
}

std::string CommandOutput(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline() { return Clock::now() + std::chrono::seconds(kWaitSeconds); }

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Never negative, since poll takes a negative timeout as no limit at all.
  return left > 0 ? int(left) : 0;
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

}  // namespace

::testing::AssertionResult OpenToWrite(const fs::path &fifo, int &fd) {
  for (auto deadline = Deadline();;) {
    // without a reader, a non-blocking open for writing fails with ENXIO
    fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return ::testing::AssertionSuccess();
    if (errno != ENXIO) return ::testing::AssertionFailure() << fifo << ": " << std::strerror(errno);
    if (MillisecondsLeft(deadline) == 0)
      return ::testing::AssertionFailure() << "no reader opened " << fifo << " within " << kWaitSeconds << " s";
    Pause();
  }
}

::testing::AssertionResult WriteAll(int fd, const std::string &text) {
  struct sigaction ignore = {}, was;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &was);
  size_t done = 0;
  std::string why;
  for (auto deadline = Deadline(); done < text.size() && why.empty();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += size_t(n);
    } else if (errno == EAGAIN) {
      // The descriptor is non-blocking, so a full pipe gives EAGAIN; poll then sleeps until there
      // is room or the deadline, set once for the whole text, has passed.
      struct pollfd p = {fd, POLLOUT, 0};
      if (poll(&p, 1, MillisecondsLeft(deadline)) == 0)
        why = "the reader took nothing more for " + std::to_string(kWaitSeconds) + " s";
    } else if (errno != EINTR) {
      why = std::strerror(errno);
    }
  }
  sigaction(SIGPIPE, &was, nullptr);
  if (why.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << why << ", after " << done << " of " << text.size() << " bytes";
}

::testing::AssertionResult Ended(pid_t pid, int &status) {
  for (auto deadline = Deadline();;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return ::testing::AssertionSuccess();
    if (r < 0 && errno != EINTR) return ::testing::AssertionFailure() << "pid " << pid << ": " << std::strerror(errno);
    if (MillisecondsLeft(deadline) == 0) {
      kill(pid, SIGKILL);
      // Reaps the killed child, so that no zombie is left and `status` is filled on this path too.
      waitpid(pid, &status, 0);
      return ::testing::AssertionFailure() << "pid " << pid << " still ran after " << kWaitSeconds << " s, killed";
    }
    Pause();
  }
}

namespace {

// A scratch file with its descriptor open, removed at once.
int ScratchFile() {
  FILE *f = std::tmpfile();
  // The duplicate stays open after fclose, and the nameless file lasts until its last descriptor
  // is closed.
  int fd = dup(fileno(f));
  std::fclose(f);
  return fd;
}

}  // namespace

std::string CaptureListing(const std::function<void(OutStream &)> &body, size_t block) {
  int fd = ScratchFile();
  OutStream out;
  // The stream gets a duplicate, so that fd can still be read after Close. Both share one file
  // offset, hence the lseek to 0 before reading.
  out.Attach(dup(fd), block);
  body(out);
  out.Close();
  std::string text;
  char buf[65536];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(fd);
  return text;
}

std::string CaptureComposed(const Layout &layout, const std::function<void(Composer &)> &body, size_t block) {
  return CaptureListing(
      [&](OutStream &out) {
        Document document(out);
        Composer composer(layout, document);
        body(composer);
        // The document is ended here, before CaptureListing closes the stream under it.
        document.End();
      },
      block);
}

void LoadInput(InStream &in, const std::string &input, size_t block) {
  int fd = ScratchFile();
  if (write(fd, input.data(), input.size()) != ssize_t(input.size())) std::abort();
  lseek(fd, 0, SEEK_SET);
  in.Close();
  // The descriptor is handed over to `in` and not closed here.
  in.Attach(fd, block);
}

namespace {

std::string Visible(const std::string &line) {
  std::string v;
  for (unsigned char c : line) {
    switch (c) {
      case '\t': v += "\\t"; break;
      case '\f': v += "\\f"; break;
      case '\r': v += "\\r"; break;
      case '\n': v += "\\n"; break;
      case '\\': v += "\\\\"; break;
      default:
        // Escape, 0x1b, shows as \x1b; bytes from 0x80 up pass unchanged, so UTF-8 text stays
        // readable.
        if (c < 0x20 || c == 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          v += hex;
        } else {
          v += char(c);
        }
    }
  }
  return v + "|";  // shows where trailing blanks end
}

std::vector<std::string> Lines(const std::string &s) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    // Each line keeps its newline, so "a\nb" gives "a\n" and "b", and a missing final newline
    // counts as a difference.
    size_t end = nl == std::string::npos ? s.size() : nl + 1;
    lines.push_back(s.substr(start, end - start));
    start = end;
  }
  return lines;
}

}  // namespace

::testing::AssertionResult SameBytes(const std::string &expected, const std::string &actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::vector<std::string> e = Lines(expected), a = Lines(actual);
  size_t i = 0;
  while (i < e.size() && i < a.size() && e[i] == a[i]) i++;
  auto show = [](const std::vector<std::string> &v, size_t i) {
    // When one text is the beginning of the other, i is the shorter one's line count and that side
    // shows as ended.
    return i < v.size() ? Visible(v[i]) : std::string("(end of text)");
  };
  return ::testing::AssertionFailure()
         << "texts differ (" << expected.size() << " bytes expected, " << actual.size()
         << " got), first at line " << i + 1 << ":\n  expected: " << show(e, i)
         << "\n  actual:   " << show(a, i);
}

Layout Pinned(Settings settings) {
  // The zone is set in the test process before the Layout is built, so local time worked out from
  // then on is UTC.
  setenv("TZ", "UTC", 1);
  tzset();
  settings.print_time = std::atol(kPinnedEpoch);
  return Layout(settings);
}
