#include "io/stream.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "io/signals.h"

size_t InSource::Read(char *to, size_t least, size_t room) {
  size_t got = 0;
  while (got < least && got < room && !ended) {
    size_t want = std::min(room - got, unread);
    ssize_t r = from < 0 ? read(fd, to + got, want) : pread(fd, to + got, want, from);
    if (r > 0) {
      if (from >= 0) from += r;
      got += size_t(r);
      unread -= size_t(r);
      ended = unread == 0;
    } else if (r == 0) {
      ended = true;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a non-blocking input: wait for data
      if ((err = AwaitReady(fd, POLLIN)) != 0) ended = true;
    } else if (errno != EINTR) {
      err = errno;
      ended = true;
    }
  }
  return got;
}

namespace {

// Tells the thread of a reader or writer to stop, and waits for it to end.
template <class Worker>
void Halt(Worker &w) {
  {
    std::lock_guard<std::mutex> lock(w.mu);
    w.stop = true;
  }
  w.cv.notify_all();
  w.thread.join();
}

}  // namespace

// The read-ahead thread fills a block from its head on (the first
// sixteenth is left for the unread bytes of the block before; the
// file's first block is filled whole) while the formatting thread reads
// the other.
struct InStream::Reader {
  std::thread thread;
  std::mutex mu;
  std::condition_variable cv;
  char *block = nullptr;  // handed to the reader, until filled
  size_t head = 0, got = 0;  // where the bytes it read into the last block begin, and how many
  bool stop = false;
};

InStream::InStream() = default;
InStream::~InStream() { Stop(); }

void InStream::Attach(int d, size_t block) {
  Stop();
  source = {d, SIZE_MAX, -1, d < 0, 0};
  if (size != block) {
    buf.reset(new char[(size = block) + kSlack]);
    std::memset(buf.get() + size, 0, kSlack);  // read, never used
    ahead.reset();
  }
  p = end = buf.get();
  eof = d < 0;
  err = 0;
}

void InStream::Expect(size_t bytes) {
  source.unread = bytes;
  if (bytes <= size || reader) return;
  if (!ahead) {
    ahead.reset(new (std::nothrow) char[size + kSlack]);
    if (!ahead) return;  // read here
    std::memset(ahead.get() + size, 0, kSlack);
  }
  reader = std::make_unique<Reader>();
  reader->block = ahead.get();
  try {
    reader->thread = ThreadWithSignalsBlocked(&InStream::ReadAhead, this);
  } catch (const std::system_error &) {
    reader.reset();  // read here
  }
}

// Waits for the reader to finish its block and ends it.
void InStream::Stop() {
  if (!reader) return;
  Halt(*reader);
  reader.reset();
  next = next_end = nullptr;
  waits = 0;
}

bool InStream::Close() {
  Stop();
  int d = source.fd;
  source.fd = -1;
  eof = true;
  return d < 0 || close(d) == 0;
}

int InStream::Release() {
  Stop();
  int d = source.fd;
  source.fd = -1;
  eof = true;
  return d;
}

// The read-ahead thread: fills each block handed to it, until stopped.
void InStream::ReadAhead() {
  Reader &r = *reader;
  std::unique_lock<std::mutex> lock(r.mu);
  for (size_t head = 0;; head = size / 16) {  // the first block has nothing before it: it is filled whole
    r.cv.wait(lock, [&r] { return r.block || r.stop; });
    if (r.stop) return;
    char *to = r.block + head;
    lock.unlock();
    size_t got = source.Read(to, size - head, size - head);
    lock.lock();
    r.head = head;
    r.got = got;
    r.block = nullptr;
    r.cv.notify_all();
  }
}

// Waits for the block being read ahead and takes its bytes; false when
// the data ended before any.
bool InStream::TakeAhead() {
  Reader &r = *reader;
  std::unique_lock<std::mutex> lock(r.mu);
  waits = r.block ? waits + 1 : 0;
  r.cv.wait(lock, [&r] { return !r.block; });
  next = ahead.get() + r.head;
  next_end = next + r.got;
  return r.got > 0;
}

// Moves the unread bytes to the front of the block and reads behind them
// until n bytes are there or the data ends; zeros follow the last byte.
void InStream::Fill(size_t n) {
  if (reader) return FillAhead(n);
  size_t have = size_t(end - p);
  std::memmove(buf.get(), p, have);
  p = buf.get();
  if (have < n && have < size) have += source.Read(buf.get() + have, n - have, size - have);
  end = p + have;
  eof = source.ended;
  err = source.err;
  std::memset(buf.get() + have, 0, 4);  // a character cut off by the end of the data is read as cut
}

// Fill from the blocks read ahead: the unread bytes go in front of the
// bytes read ahead where there is room for them, and the two blocks
// change places; the unread bytes of a longer line are moved to the
// front of their block instead, and as many bytes read ahead put behind
// them.  A block read ahead whose bytes are all taken goes back to the
// reader.
void InStream::FillAhead(size_t n) {
  size_t have = size_t(end - p);
  while (have < n && have < size && !eof) {
    if (!next && !TakeAhead()) {
      eof = true;
      err = source.err;
      break;
    }
    if (have <= size_t(next - ahead.get())) {
      char *to = next - have;
      std::memcpy(to, p, have);
      p = to;
      end = next_end;
      next = next_end;
      std::swap(buf, ahead);
    } else {
      std::memmove(buf.get(), p, have);
      size_t k = std::min(size - have, size_t(next_end - next));
      std::memcpy(buf.get() + have, next, k);
      next += k;
      p = buf.get();
      end = p + have + k;
    }
    have = size_t(end - p);
    if (next == next_end && source.ended) {  // the reader is done
      eof = true;
      err = source.err;
    } else if (next == next_end && waits >= kWaitsToReadHere) {  // reading is the slower step: read here
      Stop();
      if (have < n) return Fill(n);
      break;
    } else if (next == next_end) {
      next = next_end = nullptr;
      {
        std::lock_guard<std::mutex> lock(reader->mu);
        reader->block = ahead.get();
      }
      reader->cv.notify_all();
    }
  }
  std::memset(buf.get() + (end - buf.get()), 0, 4);  // as Fill leaves them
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
  Halt(*writer);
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
