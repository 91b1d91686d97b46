// A run held inside its open of a file, to change the file between the
// tool's look at it and the open, whatever the machine's load.
#ifndef QLNCL_TESTS_HELD_OPEN_H
#define QLNCL_TESTS_HELD_OPEN_H

#include <string>
#include <sys/types.h>

#include <gtest/gtest.h>

#include "helpers.h"

// Runs `command` by sh in `dir`, the date pinned, under strace, which
// stops the run on entering its open number `when` of `path` and keeps it
// there until Release (or the deadline, kWaitSeconds).
class HeldOpen {
 public:
  HeldOpen(const fs::path &dir, const std::string &path, int when, const std::string &command);
  ~HeldOpen();
  // Waits until the run is stopped in that open.
  ::testing::AssertionResult Held();
  // Lets the open go on and waits for the command to end: its exit status.
  ::testing::AssertionResult Released(int &status);

 private:
  void Release();
  TempDir own_;  // the trace and the command's status, outside `dir`
  std::string path_;
  int when_;
  pid_t tracer_ = -1;
};

#endif
