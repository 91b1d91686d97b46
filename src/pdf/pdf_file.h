// A PDF file as it is written: numbered objects, the small ones gathered
// in compressed object streams, the streams written at once, and at the
// end a compressed cross-reference stream.  What it holds in memory is
// one object stream and a few bytes an object, whatever the document.
#ifndef QLNCL_PDF_PDF_FILE_H
#define QLNCL_PDF_PDF_FILE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <deque>
#include <vector>

class PdfFile {
 public:
  // Writes the header to `fd`, which it closes at the end.
  void Start(int fd);
  // A new object's number, its object written later.
  int Reserve();
  // Object `number`, a dictionary or an array (no stream), in an object
  // stream.
  void Object(int number, std::string_view text);
  // Object `number`, a dictionary, written in the clear where it stands.
  void PlainObject(int number, std::string_view text);
  // Object `number`, a stream: its dictionary's entries and its data,
  // compressed when `compress` and when that makes it smaller.
  void Stream(int number, std::string_view entries, std::string_view data, bool compress = true);
  // Ends the file with its cross-reference and trailer; 0 or an errno.
  int Finish(int root, int info);
  // Closes what is open; 0 or an errno.  The first failure is kept and
  // ends all writing.
  int Close();
  int Fail(int err) { return err_ = err_ ? err_ : err; }
  int Error() const { return err_; }
  ~PdfFile();

 private:
  struct Entry {  // eight bytes an object, whatever their number
    uint64_t where : 40;  // the object's offset, or the number of its object stream
    uint64_t index : 22;  // its index in that object stream
    uint64_t kind : 2;    // 0 none, 1 at an offset, 2 in an object stream
  };
  void Put(std::string_view bytes);
  void WriteStream(int number, std::string_view entries, std::string_view bytes, bool deflated, size_t length);
  void Flush();
  void FlushObjects();
  Entry &At(int number);

  int fd_ = -1, err_ = 0;
  uint64_t offset_ = 0;  // of the next byte written
  std::string out_;      // written bytes not yet sent to fd_
  std::deque<Entry> entries_;  // by object number, from 1; grows without copying
  // The object stream being filled: its objects' numbers and offsets, and
  // their text.
  std::string held_, offsets_;
  std::vector<int> held_numbers_;
  // The compressor, made once and reset for each stream, and what it gave.
  class Deflater {
   public:
    // `data` deflated (zlib's format) into `out`; throws std::bad_alloc
    // when out of memory.
    void Deflate(std::string_view data, std::string &out);
    // The same in pieces: Begin, then each piece Add-ed to `out`, the last
    // with `last`.
    void Begin();
    void Add(std::string_view data, std::string &out, bool last);
    ~Deflater();

   private:
    void *stream_ = nullptr;
  } deflater_;
  std::string deflated_;
};

#endif
