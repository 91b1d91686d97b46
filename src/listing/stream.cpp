/*
 * Buffers bytes between a descriptor, or a sink on output, and the code that uses them. On input
 * the unread bytes lie from p to end, and Fill slides them down and reads more behind them. On
 * output bytes gather from the start of buf to q, at most to lim, and Flush hands them to Write. A
 * failed write stays in err and stops further writing until Attach clears it.
 */
#include "stream.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

void InStream::Attach(int d, size_t block) {
  fd = d;
  if (size != block) buf.reset(new char[size = block]);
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
// until n bytes are there or the data ends.
void InStream::Fill(size_t n) {
  size_t have = size_t(end - p);
  std::memmove(buf.get(), p, have);
  p = buf.get();
  end = p + have;
  // May stop short of n, when the block is full or the data ends, so a caller has to check what
  // lies between p and end.
  while (have < n && have < size && !eof) {
    ssize_t r = read(fd, buf.get() + have, size - have);
    if (r > 0) {
      have += size_t(r);
      end = p + have;
    } else if (r == 0) {
      eof = true;
    } else if (errno != EINTR) {
      err = errno;
      eof = true;
    }
  }
}

void OutStream::Attach(int d, size_t block) {
  fd = d;
  sink = nullptr;
  if (size != block) buf.reset(new char[size = block]);
  q = buf.get();
  lim = q + size;
  err = 0;
}

void OutStream::Attach(Sink s, void *t, size_t block) {
  Attach(-1, block);
  sink = s;
  to = t;
}

void OutStream::Write(const char *s, size_t n) {
  if (sink && n > 0 && err == 0) err = sink(to, s, n);
  while (!sink && n > 0 && err == 0) {
    ssize_t r = write(fd, s, n);
    if (r > 0) {
      s += r;
      n -= size_t(r);
    } else if (r == 0 || errno != EINTR) {
      err = r == 0 ? EIO : errno;
    }
  }
}

bool OutStream::Flush() {
  Write(buf.get(), size_t(q - buf.get()));
  // Emptied even after a failed write, so that PutSlow's copy and PutRunSlow's fill still find
  // room.
  q = buf.get();
  return err == 0;
}

void OutStream::PutSlow(const char *s, size_t n) {
  Flush();
  if (n >= size) {
    Write(s, n);
  } else {
    std::memcpy(q, s, n);
    q += n;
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
  Flush();
  if (fd >= 0 && close(fd) != 0 && err == 0) err = errno;
  fd = -1;
  return err == 0;
}
