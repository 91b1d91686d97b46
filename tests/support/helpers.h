// Test helpers: temporary directories, running the real binary, capturing
// the listing stream, and showing listings byte for byte.
#ifndef QLNCL_TESTS_HELPERS_H
#define QLNCL_TESTS_HELPERS_H

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/stream.h"
#include "listing/layout.h"
#include "listing/page.h"

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path &path() const { return dir_; }
  fs::path operator/(const std::string &name) const { return dir_ / name; }

 private:
  fs::path dir_;
};

std::string ReadFile(const fs::path &file);
void WriteFile(const fs::path &file, const std::string &text);
std::string Fixture(const std::string &name);  // a file under tests/fixtures
fs::path Expected(const std::string &name);    // a file under tests/expected

struct RunResult {
  int status;  // exit status as the shell sees it, or -1 when killed
  std::string out, err;
  long max_rss_kib;  // the peak resident memory of the run
};

// How long a test waits for anything (a reader of a FIFO, a run to end)
// before it fails, saying what it waited for: far beyond what the busiest
// machine takes, short of a suite that hangs.
inline constexpr int kWaitSeconds = 60;

struct RunOptions {
  std::vector<std::string> env = {};  // NAME=value to set, NAME alone to remove
  std::string argv0 = "qlncl";
  std::string stdout_to = {};  // a file for standard output instead of capturing it
  std::string stdin_from = {};  // a file for standard input; /dev/null when empty
  bool close_std = false;       // run with standard input and output closed
  bool broken_stdout = false;   // standard output a pipe whose reader is gone
  std::vector<int> ignored = {};  // signals the run starts with ignored, as nohup or a shell leaves them
  unsigned timeout = kWaitSeconds;  // seconds before the run is ended (SIGALRM), which its standard error tells
};

// Runs the real binary in `cwd` with the date pinned (SOURCE_DATE_EPOCH,
// TZ=UTC) and the umask 022.
RunResult RunQlncl(const fs::path &cwd, const std::vector<std::string> &args, const RunOptions &opt = {});

// Starts the real binary as RunQlncl does, without waiting for it.
pid_t StartQlncl(const fs::path &cwd, const std::vector<std::string> &args, const fs::path &out,
                 const fs::path &err, const RunOptions &opt = {});

// What a shell command prints on standard output.
std::string CommandOutput(const std::string &command);

// The writing end of `fifo` in `fd`, opened once a reader has it open.
::testing::AssertionResult OpenToWrite(const fs::path &fifo, int &fd);
// All of `text` written to `fd`, a descriptor from OpenToWrite; a reader
// that is gone fails it, and does not end the tests with SIGPIPE.
::testing::AssertionResult WriteAll(int fd, const std::string &text);
// The run `pid` ended, its wait status in `status`; one still running at
// the deadline is killed.
::testing::AssertionResult Ended(pid_t pid, int &status);

// What a listing left by an earlier run holds, for a run to keep or
// replace at a derived path: a listing's first line.
inline const char kOldListing[] = "File: old.c                                                            Page: 1\nold listing\n";

// The date line every pinned run shows.
inline const char kPinnedEpoch[] = "1700000000";
inline const char kPinnedDate[] = "Tue Nov 14 22:13:20 2023";

// What `body` writes to the stream it is given, and `in` loaded with
// `input`.
std::string CaptureListing(const std::function<void(OutStream &)> &body, size_t block = OutStream::kBlock);
void LoadInput(InStream &in, const std::string &input, size_t block = InStream::kBlock);
// What `body` writes through a composer of `layout`, into a document of
// its own.
std::string CaptureComposed(const Layout &layout, const std::function<void(Composer &)> &body,
                            size_t block = OutStream::kBlock);

// Byte-exact comparison that, on a mismatch, shows the first differing
// line with tabs, form feeds, carriage returns and line ends made visible.
::testing::AssertionResult SameBytes(const std::string &expected, const std::string &actual);

// The layout of `settings` with the date pinned, as every pinned run has.
Layout Pinned(Settings settings = {});

#endif
