#include "io/stream.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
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
  unread = SIZE_MAX;
  from = -1;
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
    size_t want = std::min(size - have, unread);
    ssize_t r = from < 0 ? read(fd, buf.get() + have, want) : pread(fd, buf.get() + have, want, from);
    if (r > 0) {
      if (from >= 0) from += r;
      have += size_t(r);
      end = p + have;
      unread -= size_t(r);
      eof = unread == 0;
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

struct OutStream::Writer {
  std::thread thread;
  std::mutex mu;
  std::condition_variable cv;
  const char *pending = nullptr;  // the block handed to the writer, until written
  size_t pending_n = 0;
  int written_err = 0;
  bool stop = false;
};

OutStream::OutStream() = default;
OutStream::~OutStream() { Stop(); }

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
  err = 0;
}

void OutStream::Attach(Sink s, void *t, size_t block) {
  Attach(-1, block);
  sink = s;
  to = t;
}

// The writer thread: writes each block handed to it, until stopped.
void OutStream::WriteBlocks() {
  Writer &w = *writer;
  std::unique_lock<std::mutex> lock(w.mu);
  for (;;) {
    w.cv.wait(lock, [&w] { return w.pending || w.stop; });
    if (!w.pending) return;
    lock.unlock();
    int e = w.written_err ? 0 : WriteAll(fd, w.pending, w.pending_n);
    lock.lock();
    if (e) w.written_err = e;
    w.pending = nullptr;
    w.cv.notify_all();
  }
}

// Waits for the writer to finish and ends it.
void OutStream::Stop() {
  if (!writer) return;
  {
    std::lock_guard<std::mutex> lock(writer->mu);
    writer->stop = true;
  }
  writer->cv.notify_all();
  writer->thread.join();
  if (writer->written_err && !err) err = writer->written_err;
  writer.reset();
}

// Hands the filled block over: to the sink at once, or to the writer
// thread once it has written the one before.  The thread starts with the
// first block handed over, so a listing shorter than a block is written
// by Close without one; where no thread can be had (a limit on processes
// or address space), the blocks are written here.
bool OutStream::Flush() {
  size_t n = discard ? 0 : size_t(q - buf.get());
  if (fd >= 0 && !sink && !writer) {
    writer = std::make_unique<Writer>();
    try {
      writer->thread = ThreadWithSignalsBlocked(&OutStream::WriteBlocks, this);
    } catch (const std::system_error &) {
      writer.reset();
      sink = WriteTo;
      to = &fd;
    }
  }
  if (sink) {
    if (n > 0 && err == 0) err = sink(to, buf.get(), n);
  } else if (fd >= 0) {
    Writer &w = *writer;
    std::unique_lock<std::mutex> lock(w.mu);
    w.cv.wait(lock, [&w] { return !w.pending; });
    if (w.written_err && !err) err = w.written_err;
    if (n > 0 && err == 0) {
      w.pending = buf.get();
      w.pending_n = n;
      std::swap(buf, spare);
      w.cv.notify_all();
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
  if (!writer && fd >= 0 && err == 0 && !discard) err = WriteAll(fd, buf.get(), size_t(q - buf.get()));
  else Flush();
  Stop();
  if (fd >= 0 && close(fd) != 0 && err == 0) err = errno;
  fd = -1;
  return err == 0;
}
