#include "held_open.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

bool Past(Clock::time_point deadline) { return Clock::now() >= deadline; }

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

}  // namespace

HeldOpen::HeldOpen(const fs::path &dir, const std::string &path, int when, const std::string &command)
    : path_(path), when_(when) {
  std::string trace = (own_ / "trace").string(), status = (own_ / "status").string();
  std::string hold = "inject=openat:delay_enter=" + std::to_string(kWaitSeconds) + "000000:when=" + std::to_string(when);
  // the status renamed into place whole; the command ended at twice the deadline at most
  std::string wrapper = "timeout -k 5 " + std::to_string(2 * kWaitSeconds) +
                        " sh -c \"$1\"; echo $? > \"$2.part\" && mv \"$2.part\" \"$2\"";
  tracer_ = fork();
  if (tracer_ != 0) return;
  if (chdir(dir.c_str()) != 0) _exit(127);
  umask(022);
  setenv("SOURCE_DATE_EPOCH", kPinnedEpoch, 1);
  setenv("TZ", "UTC", 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // LeakSanitizer cannot work under strace
  // -I1: SIGTERM detaches strace from the run, which goes on
  execlp("strace", "strace", "-I1", "-f", "-qq", "-o", trace.c_str(), "-P", path.c_str(), "-e", "trace=openat",
         "-e", hold.c_str(), "sh", "-c", wrapper.c_str(), "sh", command.c_str(), status.c_str(), nullptr);
  _exit(127);
}

HeldOpen::~HeldOpen() { Release(); }

void HeldOpen::Release() {
  if (tracer_ <= 0) return;
  kill(tracer_, SIGTERM);
  // a tracer that does not go is killed: its runs go on without it
  for (auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds); waitpid(tracer_, nullptr, WNOHANG) == 0;) {
    if (Past(deadline)) {
      kill(tracer_, SIGKILL);
      waitpid(tracer_, nullptr, 0);
      break;
    }
    Pause();
  }
  tracer_ = -1;
}

::testing::AssertionResult HeldOpen::Held() {
  // strace writes the open's name and arguments on entering it, and its
  // result once it returns: held is the open number `when` begun, not ended
  const std::string name = "openat(AT_FDCWD, \"" + path_ + "\"";
  for (auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);;) {
    std::istringstream trace(ReadFile(own_ / "trace"));
    int opens = 0;
    bool ended = false;
    for (std::string line; std::getline(trace, line);)
      if (line.find(name) != std::string::npos) opens++, ended = line.find(") = ") != std::string::npos;
    if (opens == when_ && !ended) return ::testing::AssertionSuccess();
    if (opens > when_ || (opens == when_ && ended))
      return ::testing::AssertionFailure() << "open " << when_ << " of " << path_ << " was not held:\n"
                                           << ReadFile(own_ / "trace");
    bool gone = waitpid(tracer_, nullptr, WNOHANG) == tracer_;
    if (gone) tracer_ = -1;
    if (gone || Past(deadline)) {
      Release();
      return ::testing::AssertionFailure() << "the run did not reach its open " << when_ << " of " << path_
                                           << (gone ? ": strace ended" : " within " + std::to_string(kWaitSeconds) + " s")
                                           << ":\n" << ReadFile(own_ / "trace");
    }
    Pause();
  }
}

::testing::AssertionResult HeldOpen::Released(int &status) {
  Release();
  for (auto deadline = Clock::now() + std::chrono::seconds(2 * kWaitSeconds + 10);;) {
    if (fs::exists(own_ / "status")) {
      status = std::atoi(ReadFile(own_ / "status").c_str());
      return ::testing::AssertionSuccess();
    }
    if (Past(deadline))
      return ::testing::AssertionFailure() << "the run did not end within " << 2 * kWaitSeconds + 10 << " s";
    Pause();
  }
}
