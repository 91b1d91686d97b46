// The styles of a listing's source text, for the PDF writer: the lines of
// the composed listing go in, and come back in order, each with the
// styled runs of its record's text.  The highlighter (a module of its
// own, highlight/abi.h) is loaded only when a listing is highlighted, and
// runs in a thread of its own beside the drawing: a batch of lines is
// styled while the one before it is drawn.  The lines of pages that are
// not kept are styled too, and not drawn, so that a kept page is styled
// as it is in the whole document.
#ifndef QLNCL_PDF_STYLER_H
#define QLNCL_PDF_STYLER_H

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "highlight/abi.h"
#include "io/failure.h"
#include "pdf/abi.h"

// The style of the bytes [from, to) of a line.
struct Span {
  size_t from, to;
  unsigned rgb;
  bool bold, italic;
};

struct StyledLine {
  std::string text;
  std::vector<Span> spans;  // in order; bytes outside every span are plain
  // Not a line but a mark, in order with the lines, when page > 0: the
  // next listing page is this page of the document, and begins the
  // listing of `bookmark` when that is not empty.
  long page = 0;
  std::string bookmark = {};
};

class Styler {
 public:
  using Draw = std::function<void(const StyledLine &)>;

  // Loads the highlighter when the request asks for highlighting; what
  // went wrong when a language or a theme it names cannot be had.
  // Without a language for the listing, the lines go through plain.
  Failed Open(const PdfRequest &r);
  // The next line of the listing; the lines styled so far are drawn.
  void Put(std::string &&line, const Draw &draw);
  // A mark for the next listing page (StyledLine), or with a page below
  // 0 for a page that is not kept: its lines are styled, not drawn.  A
  // listing it begins is highlighted in the language of its own name
  // (the document's contents, plain); a kept page that is the first kept
  // one of a listing begun on a page not kept goes on with its styles.
  void Mark(long page, const char *listing, const Draw &draw);
  // Draws every line still held.
  void Finish(const Draw &draw);
  ~Styler();

 private:
  // A record: its lines in a batch and its text, the pieces of its lines
  // one after another.
  struct Record {
    size_t first = 0, count = 0;  // lines of the batch
    std::string text;
    std::vector<size_t> text_at;  // where each line's piece begins in the line
    std::vector<size_t> start;    // and in the text
  };
  struct Batch {
    std::vector<StyledLine> lines;
    std::vector<bool> drawn;  // each line's: false on a page not kept
    std::vector<Record> records;
    std::string file;  // the file whose lines begin here, if any
    bool plain = false;  // that file is the document's contents
    std::vector<std::pair<std::string, std::string>> notices;  // what the highlighter told: a file, and why
    size_t bytes = 0;
    bool done = false;
    std::exception_ptr failed;  // what styling it threw, thrown again where it is drawn
  };

  void Submit();
  void DrawOldest(size_t keep, const Draw &draw);
  void Work();
  void Style(Batch &batch);
  void Style(Record &record, std::vector<StyledLine> &lines);
  void Noticed(std::vector<std::pair<std::string, std::string>> &notices);
  void Tell(const std::string &what, const std::string &why);

  HighlightFile file_ = nullptr;
  HighlightLine line_ = nullptr;
  HighlightNotice notice_ = nullptr;
  HighlightClose close_ = nullptr;
  void *highlighter_ = nullptr;
  PdfTell tell_ = nullptr;
  void *tell_to_ = nullptr;
  long margin_ = 0;
  bool open_record_ = false;  // the last record of the batch takes more pieces
  bool contents_ = false;     // the next listing begun is the document's contents
  bool dropping_ = false;     // the page is not kept
  bool begun_dropped_ = false;  // the listing begun last began on a page not kept, none of it kept yet
  std::string styling_;       // the file the styling thread is on
  std::unique_ptr<Batch> batch_;
  std::deque<std::unique_ptr<Batch>> queue_;  // submitted, oldest first
  std::mutex mu_;
  std::condition_variable cv_;
  std::thread worker_;
  bool stop_ = false;
};

#endif
