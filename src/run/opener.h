// A document's files opened ahead of their listing, in a thread of its
// own: while one file is formatted the next ones are opened and looked
// at, so that the formatting does not wait on the file system.  What an
// open found is told by the one who takes it, in order, as if it had
// opened the file then.
#ifndef QLNCL_RUN_OPENER_H
#define QLNCL_RUN_OPENER_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <vector>

#include "cli/options.h"
#include "io/listing_file.h"
#include "run/inputs.h"

// What opening one input gave: a failure (told by the taker), or the
// descriptor and its status, left as OpenInputNow leaves them; for a
// regular file, what it lets the listing be read by (`allowed`).
struct Opened {
  Failed failed;
  int fd = -1;
  struct stat st = {};
  bool allowed_known = false;
  Permissions allowed;
};

class Opener {
 public:
  // Opens, in order, the inputs the run looked at as regular files (not
  // "-", those left out, nor those the count kept open), each as
  // OpenInputNow does to list them once, at most kAhead before
  // the one taken and half of what the limit on open files leaves above
  // 64; what each lets the listing be read by where `permissions`.  No
  // thread where fewer than kMany are to be opened (it would not pay for
  // its start), where the limit leaves no room, or where none can be had:
  // Take then tells the caller to open each itself.
  Opener(const Command &c, const std::vector<Input> &inputs, bool permissions);
  ~Opener();
  Opener(const Opener &) = delete;
  Opener &operator=(const Opener &) = delete;

  // The open of `in` made ahead, into `opened`; false where it is not
  // opened ahead, for the caller to open.  Each input is taken in order.
  bool Take(const Input &in, Opened &opened);
  // Closes `fd`, a listed input's, in the opener's thread where there is
  // one (the file is let go by the thread that closes it, a tenth of the
  // time a small file takes), else here.
  void Close(int fd);

 private:
  static constexpr size_t kAhead = 64, kMany = 8;
  void Open(const Input &in, Opened &o) const;
  bool Enough() const;
  void OpenAll();
  size_t NextChosen(size_t from) const;

  const Command &c_;
  const std::vector<Input> &inputs_;
  std::vector<bool> chosen_;  // those opened ahead, a bit an input, chosen before the thread starts
  size_t chosen_count_ = 0;
  size_t next_ = 0;           // the input whose open is taken next: the taker's
  const bool permissions_;
  Opened slots_[kAhead];
  std::mutex mu_;
  std::condition_variable cv_;
  size_t window_ = kAhead;       // opens made and not taken, at most
  size_t made_ = 0, taken_ = 0;  // opens made and taken, slot n % kAhead the nth
  std::vector<int> closing_;  // handed over to be closed, closed once half a window are
  bool stop_ = false;
  bool running_ = false;
  std::thread thread_;
};

#endif
