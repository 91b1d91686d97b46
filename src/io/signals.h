// The signals that end a run, and the temporary file they remove first.
#ifndef QLNCL_SIGNALS_H
#define QLNCL_SIGNALS_H

#include <csignal>
#include <pthread.h>
#include <thread>
#include <utility>

// The temporary file while it has a name, for the handler to remove.
extern char *volatile temp_name;

// Ignores SIGXFSZ, so that a write past the file size limit fails with
// EFBIG and is told: done before any listing is written.
void IgnoreSizeLimit();

// Catches every signal that ends a run by default, so that the handler
// removes the temporary file before the signal takes its course: those
// sent to end a process or raised by a limit, and the faults (SIGSEGV,
// SIGILL, SIGFPE, SIGTRAP) of a library that crashes.  A signal that
// came in ignored (nohup, a background job's SIGINT) stays ignored.
// Done before a temporary file is made, and only once a run: a listing
// written to a descriptor or a device has nothing to remove.
void CatchSignals();

// The signals sent to end a process, or raised by a limit or by abort():
// those a thread may hold back.  SIGKILL and SIGSTOP cannot be caught,
// SIGXFSZ is ignored; a fault is never held, it comes on the thread
// that made it.
inline sigset_t HeldSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGBUS, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU,
                  SIGVTALRM, SIGPROF, SIGSYS, SIGPWR})
    sigaddset(&set, sig);
  return set;
}

// While one lives, the signals caught are held back on this thread: a
// temporary file is made and its name recorded with nothing in between.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t set = HeldSet();
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  HeldSignals(const HeldSignals &) = delete;
  HeldSignals &operator=(const HeldSignals &) = delete;

 private:
  sigset_t old_;
};

// A helper thread, started with the caught signals blocked for good, so
// that each one sent to the process is handled on the main thread, which
// holds them back only while a temporary file's name is not yet known.
// Throws std::system_error as std::thread does.
template <class... Args>
std::thread ThreadWithSignalsBlocked(Args &&...args) {
  HeldSignals held;  // the new thread starts with this thread's mask
  return std::thread(std::forward<Args>(args)...);
}

#endif
