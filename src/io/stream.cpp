#include "stream.h"

#include <algorithm>
#include <system_error>
#include <unistd.h>

#include "io/signals.h"

void InStream::Attach(int d, size_t block) {
  fd = d;
  if (size != block) {
    buf.reset(new char[(size = block) + kSlack]);
    std::memset(buf.get() + size, 0, kSlack);  // read, never used
  }
  p = end = buf.get();
  eof = fd < 0;
  err = 0;
}

bool InStream::Close() {
  int d = fd;
  fd = -1;
  eof = true;
  return d < 0 || close(d) == 0;
}

// Moves the unread bytes to the front of the block and reads behind them
// until n bytes are there or the data ends; zeros follow the last byte.
void InStream::Fill(size_t n) {
  size_t have = size_t(end - p);
  std::memmove(buf.get(), p, have);
  p = buf.get();
  end = p + have;
  while (have < n && have < size && !eof) {
    ssize_t r = read(fd, buf.get() + have, size - have);
    if (r > 0) {
      have += size_t(r);
      end = p + have;
    } else if (r == 0) {
      eof = true;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a non-blocking input: wait for data
      if ((err = AwaitReady(fd, POLLIN)) != 0) eof = true;
    } else if (errno != EINTR) {
      err = errno;
      eof = true;
    }
  }
  std::memset(buf.get() + have, 0, 4);  // a character cut off by the end of the data is read as cut
}

namespace {

// The sink of a stream that could not start its writer thread: the
// descriptor at to, written in the formatting thread.
int WriteTo(void *to, const char *s, size_t n) { return WriteAll(*static_cast<int *>(to), s, n); }

}  // namespace

void OutStream::Attach(int d, size_t block) {
  Stop();
  fd = d;
  sink = nullptr;
  discard = false;
  if (size != block) {
    buf.reset(new char[(size = block) + kSlack]);
    spare.reset(new char[block + kSlack]);
  }
  q = buf.get();
  lim = q + size;
  err = written_err = 0;
}

void OutStream::Attach(Sink s, void *t, size_t block) {
  Attach(-1, block);
  sink = s;
  to = t;
}

// The writer thread: writes each block handed to it, until stopped.
void OutStream::Writer() {
  std::unique_lock<std::mutex> lock(mu);
  for (;;) {
    cv.wait(lock, [this] { return pending || stop; });
    if (!pending) return;
    lock.unlock();
    int e = written_err ? 0 : WriteAll(fd, pending, pending_n);
    lock.lock();
    if (e) written_err = e;
    pending = nullptr;
    cv.notify_all();
  }
}

// Waits for the writer to finish and ends it.
void OutStream::Stop() {
  if (!thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mu);
    stop = true;
  }
  cv.notify_all();
  thread.join();
  stop = false;
  if (written_err && !err) err = written_err;
}

// Hands the filled block over: to the sink at once, or to the writer
// thread once it has written the one before.  The thread starts with the
// first block handed over, so a listing shorter than a block is written
// by Close without one; where no thread can be had (a limit on processes
// or address space), the blocks are written here.
bool OutStream::Flush() {
  size_t n = discard ? 0 : size_t(q - buf.get());
  if (fd >= 0 && !sink && !thread.joinable()) {
    try {
      thread = ThreadWithSignalsBlocked(&OutStream::Writer, this);
    } catch (const std::system_error &) {
      sink = WriteTo;
      to = &fd;
    }
  }
  if (sink) {
    if (n > 0 && err == 0) err = sink(to, buf.get(), n);
  } else if (fd >= 0) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [this] { return !pending; });
    if (written_err && !err) err = written_err;
    if (n > 0 && err == 0) {
      pending = buf.get();
      pending_n = n;
      std::swap(buf, spare);
      cv.notify_all();
    }
  }
  q = buf.get();
  lim = q + size;
  return err == 0;
}

void OutStream::PutSlow(const char *s, size_t n) {
  while (n > 0 && err == 0) {
    if (q == lim) Flush();
    size_t k = std::min(n, size_t(lim - q));
    std::memcpy(q, s, k);
    q += k;
    s += k;
    n -= k;
  }
}

void OutStream::PutRunSlow(char c, long n) {
  while (n > 0 && err == 0) {
    if (q == lim) Flush();
    long k = std::min(n, long(lim - q));
    std::memset(q, c, size_t(k));
    q += k;
    n -= k;
  }
}

bool OutStream::Close() {
  if (!thread.joinable() && fd >= 0 && err == 0 && !discard) err = WriteAll(fd, buf.get(), size_t(q - buf.get()));
  else Flush();
  Stop();
  if (fd >= 0 && close(fd) != 0 && err == 0) err = errno;
  fd = -1;
  return err == 0;
}
