#include "io/signals.h"

#include <unistd.h>

char *volatile temp_name = nullptr;

namespace {

// The faults of a library that crashes, caught as well as HeldSet's.
constexpr int kFaults[] = {SIGSEGV, SIGILL, SIGFPE, SIGTRAP};

extern "C" void OnSignal(int sig) {
  if (char *name = temp_name) unlink(name);
  signal(sig, SIG_DFL);
  raise(sig);
}

void Catch(int sig, const struct sigaction &on) {
  struct sigaction was;
  if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN) sigaction(sig, &on, nullptr);
}

}  // namespace

void IgnoreSizeLimit() { signal(SIGXFSZ, SIG_IGN); }

void CatchSignals() {
  struct sigaction was;  // caught already by this run: nothing to do
  if (sigaction(SIGSEGV, nullptr, &was) == 0 && was.sa_handler == OnSignal) return;
  struct sigaction on = {};
  on.sa_handler = OnSignal;
  on.sa_flags = SA_RESTART;
  on.sa_mask = HeldSet();
  for (int sig = 1; sig < NSIG; sig++)
    if (sigismember(&on.sa_mask, sig) == 1) Catch(sig, on);
  for (int sig : kFaults) Catch(sig, on);
}
