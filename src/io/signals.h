// The signals that end a run, and the temporary file they remove first.
#ifndef QLNCL_SIGNALS_H
#define QLNCL_SIGNALS_H

#include <csignal>

// The temporary file while it has a name, for the handler to remove.
extern char *volatile temp_name;

// Catches every signal that ends a run by default, so that the handler
// removes the temporary file before the signal takes its course; a
// signal that came in ignored (nohup, a background job's SIGINT) stays
// ignored.  SIGXFSZ is ignored, so that a write past the file size limit
// fails with EFBIG and is told.
void CatchSignals();

// While one lives, the signals caught are held back: a temporary file
// is made and its name recorded with nothing in between.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals &) = delete;
  HeldSignals &operator=(const HeldSignals &) = delete;

 private:
  sigset_t old_;
};

#endif
