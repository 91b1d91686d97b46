// The objects of a PDF file, the cross-reference stream and the trailer.

#include "pdf/pdf_file.h"

#include <cerrno>
#include <new>
#include <unistd.h>
#include <zlib.h>

#include "io/stream.h"
#include "pdf/syntax.h"

namespace {

constexpr size_t kBlock = 1 << 16;
constexpr size_t kHeldObjects = 256, kHeldBytes = 1 << 16;  // an object stream's

}  // namespace

void PdfFile::Deflater::Begin() {
  z_stream *z = static_cast<z_stream *>(stream_);
  if (!z) {
    z = new z_stream{};
    if (deflateInit2(z, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {  // the smallest, at little cost
      delete z;
      throw std::bad_alloc();  // zlib fails only for want of memory here
    }
    stream_ = z;
  } else if (deflateReset(z) != Z_OK) {
    throw std::bad_alloc();
  }
}

void PdfFile::Deflater::Add(std::string_view data, std::string &out, bool last) {
  z_stream *z = static_cast<z_stream *>(stream_);
  z->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  z->avail_in = uInt(data.size());
  // Each round makes room for the bound zlib gives, then cuts out back to the bytes written.
  // Without last it stops once the input is used up; what zlib still holds comes out with a later
  // piece.
  for (;;) {
    size_t had = out.size(), room = deflateBound(z, uLong(z->avail_in)) + 64;
    out.resize(had + room);
    z->next_out = reinterpret_cast<Bytef *>(out.data() + had);
    z->avail_out = uInt(room);
    int r = deflate(z, last ? Z_FINISH : Z_NO_FLUSH);
    out.resize(had + room - z->avail_out);
    if (r == Z_STREAM_END || (!last && z->avail_in == 0)) return;
    if (r != Z_OK && r != Z_BUF_ERROR) throw std::bad_alloc();
  }
}

void PdfFile::Deflater::Deflate(std::string_view data, std::string &out) {
  Begin();
  out.clear();
  Add(data, out, true);
}

PdfFile::Deflater::~Deflater() {
  if (stream_) deflateEnd(static_cast<z_stream *>(stream_)), delete static_cast<z_stream *>(stream_);
}

void PdfFile::Start(int fd) {
  fd_ = fd;
  // Object streams and cross-reference streams, which this class writes, came with PDF 1.5.
  Put("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
}

int PdfFile::Reserve() {
  // Kind 0 until the object is written. The number is the new size, so the first object is 1 and
  // At subtracts one.
  entries_.push_back({0, 0, 0});
  return int(entries_.size());
}

PdfFile::Entry &PdfFile::At(int number) { return entries_[size_t(number) - 1]; }

void PdfFile::Put(std::string_view bytes) {
  offset_ += bytes.size();
  if (err_) return;
  // Flushing first keeps the order when the new bytes go straight to fd_. With 60,000 bytes held,
  // 10,000 more would pass 65,536, so the 60,000 are sent and the 10,000 held.
  if (out_.size() + bytes.size() > kBlock) Flush();
  if (bytes.size() >= kBlock) {
    Fail(WriteAll(fd_, bytes.data(), bytes.size()));
    return;
  }
  out_.append(bytes);
}

void PdfFile::Flush() {
  if (err_ == 0 && !out_.empty()) Fail(WriteAll(fd_, out_.data(), out_.size()));
  out_.clear();
}

void PdfFile::Object(int number, std::string_view text) {
  // The 0 stands until FlushObjects knows the stream's number. Object 7 with a 10-byte text, then
  // object 9, get the indexes 0 and 1 and the offsets 0 and 11, the newline counted.
  At(number) = {0, uint32_t(held_numbers_.size()), 2};
  held_numbers_.push_back(number);
  AppendInt(offsets_, number);
  offsets_ += ' ';
  AppendInt(offsets_, long(held_.size()));
  offsets_ += ' ';
  held_.append(text);
  held_ += '\n';
  if (held_numbers_.size() >= kHeldObjects || held_.size() >= kHeldBytes) FlushObjects();
}

void PdfFile::PlainObject(int number, std::string_view text) {
  At(number) = {offset_, 0, 1};
  Put(std::to_string(number) + " 0 obj\n");
  Put(text);
  Put("\nendobj\n");
}

// The object stream being filled, written out: its objects point to it.
void PdfFile::FlushObjects() {
  if (held_numbers_.empty()) return;
  int number = Reserve();
  for (int n : held_numbers_) At(n).where = uint64_t(number);
  std::string entries = "/Type /ObjStm /N " + std::to_string(held_numbers_.size()) +
                        " /First " + std::to_string(offsets_.size());
  // The texts follow the pairs of number and offset, so /First is the length of offsets_ before
  // this.
  offsets_ += held_;
  Stream(number, entries, offsets_);
  held_.clear();
  offsets_.clear();
  held_numbers_.clear();
}

void PdfFile::Stream(int number, std::string_view entries, std::string_view data, bool compress) {
  if (compress) deflater_.Deflate(data, deflated_);
  // The 20 bytes make up for the filter entry: 100 bytes of data are written deflated only if they
  // shrink to 79 or fewer.
  compress = compress && deflated_.size() + 20 < data.size();  // a small stream may only grow
  WriteStream(number, entries, compress ? std::string_view(deflated_) : data, compress,
              compress ? deflated_.size() : data.size());
}

void PdfFile::WriteStream(int number, std::string_view entries, std::string_view bytes, bool deflated,
                          size_t length) {
  At(number) = {offset_, 0, 1};
  std::string head = std::to_string(number) + " 0 obj\n<<";
  head.append(entries);
  if (deflated) head += "/Filter/FlateDecode";
  head += "/Length " + std::to_string(length) + ">>\nstream\n";
  Put(head);
  Put(bytes);
  Put("\nendstream\nendobj\n");
}

// The cross-reference stream: each object's kind, offset or object
// stream (5 bytes), and index (2 bytes), object 0 the head of the free
// list.
int PdfFile::Finish(int root, int info) {
  // Comes before the table is built, since it may reserve one more object and fills in where the
  // held ones lie.
  FlushObjects();
  int self = Reserve();
  // The table must list this object too, and WriteStream sets the entry only after the table is
  // made. The offset is the same, as nothing is put in between.
  At(self) = {offset_, 0, 1};
  uint64_t at = offset_;
  std::string table;
  // Eight bytes a row, high byte first: kind 1 at offset 0x12345 gives 01 00 00 01 23 45 00 00.
  auto row = [&table](uint8_t kind, uint64_t where, uint32_t index) {
    table += char(kind);
    for (int shift = 32; shift >= 0; shift -= 8) table += char(where >> shift & 0xFF);
    table += char(index >> 8 & 0xFF);
    table += char(index & 0xFF);
  };
  deflater_.Begin();
  deflated_.clear();
  row(0, 0, 0xFFFF);
  for (const Entry &e : entries_) {
    row(uint8_t(e.kind), e.where, e.kind == 2 ? uint32_t(e.index) : 0);
    // A piece is 8,192 rows, so the uncompressed table never grows past 64 KiB.
    if (table.size() >= kBlock) deflater_.Add(table, deflated_, false), table.clear();
  }
  deflater_.Add(table, deflated_, true);
  std::string entries = "/Type /XRef /Size " + std::to_string(entries_.size() + 1) + " /W [1 5 2] /Root " +
                        ObjectRef(root) + " /Info " + ObjectRef(info);
  WriteStream(self, entries, deflated_, true, deflated_.size());
  Put("startxref\n" + std::to_string(at) + "\n%%EOF\n");
  Flush();
  return Close();
}

int PdfFile::Close() {
  if (fd_ >= 0 && close(fd_) != 0) Fail(errno);
  // Cleared even when close fails, so that neither a second call nor the destructor closes the
  // descriptor again.
  fd_ = -1;
  return err_;
}

PdfFile::~PdfFile() {
  // Without Finish, the bytes still in out_ are dropped.
  if (fd_ >= 0) close(fd_);
}
