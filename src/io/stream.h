// Block-buffered input and output on file descriptors.  Records are taken
// from the input and written to the listing piece by piece, so a line of
// any length costs no more memory than one block.
#ifndef QLNCL_STREAM_H
#define QLNCL_STREAM_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string_view>
#include <unistd.h>

// Waits until the non-blocking descriptor fd is ready for `events`
// (POLLIN, POLLOUT); 0, or the errno of the failure.
inline int AwaitReady(int fd, short events) {
  struct pollfd p = {fd, events, 0};
  while (poll(&p, 1, -1) < 0)
    if (errno != EINTR) return errno;
  return 0;
}

// Writes all n bytes to fd; 0, or the errno of the failure.  A
// descriptor set non-blocking (by whoever shares it) is waited on until
// it drains.  Every writer of the tool's output writes through it.
inline int WriteAll(int fd, const char *s, size_t n) {
  while (n > 0) {
    ssize_t r = write(fd, s, n);
    int e = r < 0 ? errno : 0;
    if (r > 0) {
      s += r;
      n -= size_t(r);
    } else if (r < 0 && (e == EAGAIN || e == EWOULDBLOCK)) {
      if ((e = AwaitReady(fd, POLLOUT)) != 0) return e;
    } else if (r == 0 || e != EINTR) {
      return r == 0 ? EIO : e;
    }
  }
  return 0;
}

// Both blocks have kSlack bytes beyond their end, so that a short piece
// may be read and written a whole word at a time.
constexpr size_t kSlack = 16;

// The descriptor an InStream reads and what is left of it: read by the
// formatting thread, or by the read-ahead thread while there is one.
struct InSource {
  int fd = -1;
  size_t unread = SIZE_MAX;  // of the bytes expected
  off_t from = -1;           // where the next read starts; -1: the descriptor's offset
  bool ended = true;
  int err = 0;  // errno of a failed read; the data ends there

  // Reads into `to` until `least` bytes are there (all of `room` at
  // most) or the data ends; returns how many.
  size_t Read(char *to, size_t least, size_t room);
};

class InStream {
 public:
  static constexpr size_t kBlock = 1 << 19;

  InStream();
  ~InStream();
  InStream(const InStream &) = delete;
  InStream &operator=(const InStream &) = delete;
  // Takes over an open descriptor; -1 leaves the stream empty.  A block
  // of at least 8 bytes.
  void Attach(int fd, size_t block = kBlock);
  // The input is a regular file of `bytes` bytes (more than 0): once as
  // many are read it is taken as ended, without a read to see its end.
  // A file that grows meanwhile is listed as it was when opened.  One of
  // more than a block is read ahead, a block at a time, by a thread of
  // its own, so that formatting never waits for a read (ReadFrom first).
  void Expect(size_t bytes);
  // Reads from `offset` on, the descriptor's own offset left as it is
  // (a file read again from its start without a seek).
  void ReadFrom(off_t offset) { source.from = offset; }
  bool Close();
  // Gives the descriptor up unclosed, its offset where reading left it
  // (or reading ahead); the stream is left empty.
  int Release();

  // Makes at least n (<= 8) bytes readable at p unless the data ends
  // first; returns how many bytes are readable.
  size_t Ensure(size_t n) {
    if (size_t(end - p) < n && !eof) Fill(n);
    return size_t(end - p);
  }
  bool AtEnd() { return Ensure(1) == 0; }
  // Reads more so that a line that began in the buffer may end in it too.
  void Refill() { if (!eof) Fill(size_t(end - p) + 1); }
  bool AtEof() const { return eof; }

  const char *p = nullptr;    // next unread byte
  const char *end = nullptr;  // end of the bytes read so far
  int err = 0;                // errno of a failed read; the data ends there

 private:
  struct Reader;  // the read-ahead thread and what it shares with this one
  void Fill(size_t n);
  void FillAhead(size_t n);
  bool TakeAhead();
  void ReadAhead();
  void Stop();

  std::unique_ptr<char[]> buf, ahead;  // the block read from, and the one read ahead into
  size_t size = 0;
  InSource source;
  bool eof = true;
  // Blocks in a row the reader had not filled yet when they were wanted:
  // once as many as kWaitsToReadHere, formatting is the quicker step, and
  // the rest is read in the formatting thread, each block at once.
  static constexpr int kWaitsToReadHere = 8;
  int waits = 0;
  // Of the block read ahead once the reader handed it back, the bytes
  // not yet taken; it goes back to the reader once they all are.
  char *next = nullptr, *next_end = nullptr;
  std::unique_ptr<Reader> reader;  // while a file is read ahead
};

// Output to a descriptor goes through a writer thread: it writes one block
// while the next is filled, so formatting never waits for the system.
class OutStream {
 public:
  static constexpr size_t kBlock = 1 << 20;
  // Takes written blocks instead of a descriptor: 0, or an errno.
  using Sink = int (*)(void *to, const char *s, size_t n);

  OutStream();
  ~OutStream();
  OutStream(const OutStream &) = delete;
  OutStream &operator=(const OutStream &) = delete;
  void Attach(int fd, size_t block = kBlock);
  void Attach(Sink sink, void *to, size_t block = kBlock);
  // Writes out what is buffered and closes; false (err set) when any
  // write or the close failed.
  bool Close();
  bool Flush();
  // While set, what is buffered is dropped instead of written (Flush
  // first what must be written).
  void Discard(bool on) { discard = on; }

  // The hot paths are inlined into the formatter's loops.
  [[gnu::always_inline]] void Put(const char *s, size_t n) {
    if (n <= size_t(lim - q)) {
      std::memcpy(q, s, n);
      q += n;
    } else {
      PutSlow(s, n);
    }
  }
  void Put(std::string_view s) { Put(s.data(), s.size()); }
  [[gnu::always_inline]] void Put(char c) {
    if (q == lim) Flush();
    *q++ = c;
  }
  // Room for n bytes straight in the block (and kSlack more that may be
  // written over), to be filled and committed; null when n is more than
  // a block holds.
  char *Room(size_t n) {
    if (n > size_t(lim - q)) Flush();
    return n <= size_t(lim - q) ? q : nullptr;
  }
  void Commit(size_t n) { q += n; }
  size_t Free() const { return size_t(lim - q); }  // after Room, the bytes it may fill
  // n copies of c, written a block at a time however large n is.
  [[gnu::always_inline]] void PutRun(char c, long n) {
    if (n > 0 && n <= lim - q) {
      std::memset(q, c, size_t(n));
      q += n;
    } else if (n > 0) {
      PutRunSlow(c, n);
    }
  }

  // errno of the first failed write, known at the latest by the next
  // Flush; later output is dropped
  int err = 0;

 private:
  void PutSlow(const char *s, size_t n);
  void PutRunSlow(char c, long n);
  struct Writer;  // the writer thread and what it shares with this one
  void WriteBlocks();
  void Stop();

  std::unique_ptr<char[]> buf, spare;  // the block being filled, and the one being written
  size_t size = 0;
  char *q = nullptr;
  char *lim = nullptr;
  int fd = -1;
  Sink sink = nullptr;
  void *to = nullptr;
  bool discard = false;
  std::unique_ptr<Writer> writer;  // from the first block handed over
};

#endif
