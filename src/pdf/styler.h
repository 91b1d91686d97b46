// The styles of a listing's source text, for the PDF writer: the lines of
// the composed listing go in, and come back in order, each with the
// styled runs of its record's text.  The highlighter (a module of its
// own, highlight/abi.h) is loaded only when a listing is highlighted, and
// runs in threads of their own beside the drawing, each with a
// highlighter of its own: batches of lines are styled while the ones
// before them are drawn.  A batch is styled from the start state while
// the one before it is still being styled, then, in order, its lines are
// styled again from the state carried to it until the two states are the
// same, so that every line is styled as one highlighter going through the
// listing would style it.  The lines of pages that are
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
    std::string said;             // what the highlighter told of it
    bool ends = false;            // that the rest of the file is drawn plain
  };
  // A file of the listing, its language found from its name and `head`.
  struct File {
    std::string name, head;
    bool plain = false;  // the document's contents
    void *budget = nullptr;
    HighlightFreeBudget free = nullptr;
    bool shared = false;  // under mu_: its language is quick to load, every thread styles it
    bool told_cap = false, ended = false;  // of the drawing: what was told of it
    ~File() { free(budget); }
  };
  struct Batch {
    std::vector<StyledLine> lines;
    std::vector<bool> drawn;  // each line's: false on a page not kept
    std::vector<Record> records;
    std::shared_ptr<File> file;  // the file of its first lines
    bool begins = false;         // which begin here
    long number = 1;             // the file's line of its first record
    Record opened;               // what the highlighter told when the file began
    size_t bytes = 0;
    // Its styling, under mu_: taken by a highlighter (`space`), styled,
    // exact (from the state carried to it), checked against that state,
    // done once the batches before it are.
    bool taken = false, styled = false, exact = false, checking = false, done = false;
    size_t space = 0;
    void *end = nullptr;          // the state after its last record, of `space`'s highlighter
    size_t ends_at = SIZE_MAX;    // the record after which its styling drew the file plain
    bool part = false;            // styled from the start state only in part
    std::exception_ptr failed;    // what styling it threw, thrown again where it is drawn
  };

  void Submit();
  void DrawOldest(size_t keep, const Draw &draw);
  void Begin(const std::string &name, bool plain);
  void Tell(const std::string &said, bool ends, File &file);
  void Tell(const std::string &what, const std::string &why);
  void Work(size_t space);
  bool Carry(size_t space, std::unique_lock<std::mutex> &lock);
  Batch *Next();
  void Finish(Batch &batch, void *end, size_t space);
  void Enter(size_t space, Batch &batch);
  void Style(size_t space, Batch &batch, const void *from, std::unique_lock<std::mutex> *lock);
  bool Check(size_t space, Batch &batch, const void *from);
  bool Style(size_t space, Record &record, std::vector<StyledLine> &lines);
  void *StateOf(size_t space);

  HighlightOpen open_ = nullptr;
  HighlightFile file_ = nullptr;
  HighlightResume resume_ = nullptr;
  HighlightLine line_ = nullptr;
  HighlightState state_ = nullptr;
  HighlightSame same_ = nullptr;
  HighlightFreeState free_state_ = nullptr;
  HighlightBudget budget_ = nullptr;
  HighlightFreeBudget free_budget_ = nullptr;
  HighlightNotice notice_ = nullptr;
  HighlightClose close_ = nullptr;
  std::string language_, theme_;
  bool named_language_ = false, named_theme_ = false;
  void *highlighter_ = nullptr;             // the first one's, opened with the request
  std::vector<void *> highlighters_;        // a styling thread's each, null until it has one
  std::vector<const File *> entered_;       // the file each is on
  PdfTell tell_ = nullptr;
  void *tell_to_ = nullptr;
  long margin_ = 0;
  bool open_record_ = false;  // the last record of the batch takes more pieces
  bool contents_ = false;     // the next listing begun is the document's contents
  bool dropping_ = false;     // the page is not kept
  bool begun_dropped_ = false;  // the listing begun last began on a page not kept, none of it kept yet
  std::shared_ptr<File> file_now_;  // of the lines being put
  long number_ = 1;                 // the file's line of the next record
  std::unique_ptr<Batch> batch_;
  std::deque<std::unique_ptr<Batch>> queue_;  // submitted, oldest first
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::thread> workers_;
  void *carried_ = nullptr;   // the state after the last batch done
  size_t carried_in_ = 0;     // of that highlighter
  size_t submitted_ = 0;      // batches handed over
  bool stop_ = false;
};

#endif
