#include "run/opener.h"

#include <algorithm>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

#include "io/input.h"
#include "io/signals.h"

Opener::Opener(const Command &c, const std::vector<Input> &inputs, bool permissions)
    : c_(c), inputs_(inputs), chosen_(inputs.size()), permissions_(permissions) {
  for (size_t i = 0; i < inputs.size(); i++) {
    const Input &in = inputs[i];
    chosen_[i] = OpensAhead(in);
    chosen_count_ += chosen_[i];
  }
  next_ = NextChosen(0);
  struct rlimit r;
  rlim_t room = getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur > 64 ? (r.rlim_cur - 64) / 2 : 0;
  window_ = size_t(std::min<rlim_t>(room, kAhead));
  if (inputs.size() < kMany || window_ < 2) return;  // with none chosen, it closes what is listed
  ReserveDescriptors(std::min<rlim_t>(r.rlim_cur, 3 + 16 + window_));  // the console's, a margin
  try {
    thread_ = ThreadWithSignalsBlocked(&Opener::OpenAll, this);
    running_ = true;
  } catch (const std::system_error &) {  // no thread to be had: each is opened by its taker
  }
}

Opener::~Opener() {
  if (!running_) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
  for (int fd : closing_) close(fd);
  for (; taken_ < made_; taken_++)  // made and not taken
    if (slots_[taken_ % kAhead].fd >= 0) close(slots_[taken_ % kAhead].fd);
}

void Opener::Open(const Input &in, Opened &o) const {
  o = Opened();
  o.failed = OpenInputNow(in.path, c_.closed_at_start, false, &in.look, o.fd, o.st);
  if (o.failed || !S_ISREG(o.st.st_mode) || !permissions_) return;
  o.allowed = ListingPermissions(o.fd, o.st);
  o.allowed_known = true;
}

// Whether a taker that found none made may go on: half the window made,
// or all that are left.
bool Opener::Enough() const { return made_ - taken_ >= std::min(window_ / 2, chosen_count_ - taken_); }

// The first input chosen from `from` on; the count of inputs where none is.
size_t Opener::NextChosen(size_t from) const {
  while (from < chosen_.size() && !chosen_[from]) from++;
  return from;
}

void Opener::OpenAll() {
  size_t i = NextChosen(0);
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    auto closings = [this] { return closing_.size() >= window_ / 2; };
    if (made_ - taken_ == window_)  // once all slots are full, it waits until half of them are taken
      cv_.wait(lock, [&] { return stop_ || made_ - taken_ <= window_ / 2 || closings(); });
    else if (i == inputs_.size())  // all opened: there are only descriptors to close
      cv_.wait(lock, [&] { return stop_ || closings(); });
    if (stop_) return;
    std::vector<int> closing;
    closing.swap(closing_);
    Opened *slot = i < inputs_.size() && made_ - taken_ < window_ ? &slots_[made_ % kAhead] : nullptr;
    lock.unlock();
    for (int fd : closing) close(fd);
    if (slot) Open(inputs_[i], *slot);
    lock.lock();
    if (!slot) continue;
    made_++;
    i = NextChosen(i + 1);
    if (Enough()) cv_.notify_all();  // for a taker that waits
  }
}

void Opener::Close(int fd) {
  if (fd < 0) return;
  if (!running_) {
    close(fd);
    return;
  }
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mu_);
    closing_.push_back(fd);
    wake = closing_.size() == window_ / 2;
  }
  if (wake) cv_.notify_all();  // the opener may wait for them
}

bool Opener::Take(const Input &in, Opened &opened) {
  // taken_ and next_: this thread's to change
  if (!running_ || next_ == inputs_.size() || &inputs_[next_] != &in) return false;
  Opened *slot;
  {
    std::unique_lock<std::mutex> lock(mu_);
    if (made_ == taken_) cv_.wait(lock, [this] { return Enough(); });
    slot = &slots_[taken_ % kAhead];
  }
  opened = *slot;
  bool half;
  {
    std::lock_guard<std::mutex> lock(mu_);
    half = made_ - ++taken_ == window_ / 2;
  }
  next_ = NextChosen(next_ + 1);
  if (half) cv_.notify_all();  // the opener may wait for it
  return true;
}
