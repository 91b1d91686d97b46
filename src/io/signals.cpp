#include "io/signals.h"

#include <pthread.h>
#include <unistd.h>

char *volatile temp_name = nullptr;

namespace {

// The signals sent to end a process, or raised by a limit or by abort():
// SIGKILL and SIGSTOP cannot be caught, SIGXFSZ is ignored.
constexpr int kEnding[] = {SIGHUP, SIGINT,  SIGQUIT, SIGABRT, SIGBUS,    SIGUSR1, SIGUSR2, SIGPIPE,
                           SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGPWR};

extern "C" void OnSignal(int sig) {
  if (char *name = temp_name) unlink(name);
  signal(sig, SIG_DFL);
  raise(sig);
}

sigset_t Caught() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEnding) sigaddset(&set, sig);
  return set;
}

}  // namespace

void CatchSignals() {
  struct sigaction on = {}, was;
  on.sa_handler = OnSignal;
  on.sa_flags = SA_RESTART;
  on.sa_mask = Caught();
  for (int sig : kEnding)
    if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN) sigaction(sig, &on, nullptr);
  signal(SIGXFSZ, SIG_IGN);
}

HeldSignals::HeldSignals() {
  sigset_t set = Caught();
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
