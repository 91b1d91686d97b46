// The styler: batches of the composed listing's lines, each record's
// text styled by the highlighter in a thread of its own.

#include "pdf/styler.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <system_error>

#include "io/module.h"
#include "io/signals.h"
#include "listing/composed.h"

namespace {

// A batch is handed over at a record's end once it holds this much; a
// record's text is styled up to kMaxText bytes or kMaxPieces lines, the
// rest of it drawn plain, so that memory stays bounded whatever the line:
// the highlighter takes no more than a line's first 512 characters
// (kLineCap, highlight/bound.h), which are never more than 4 KiB.
constexpr size_t kBatchLines = 1024, kBatchBytes = 1 << 18, kMaxText = 1 << 12, kMaxPieces = 1 << 16;
constexpr size_t kInFlight = 8;  // batches handed over that the drawing leaves to the styling thread
constexpr size_t kHead = 4096;   // of a file's first lines, for its language by content

}  // namespace

Failed Styler::Open(const PdfRequest &r) {
  margin_ = r.margin;
  tell_ = r.tell;
  tell_to_ = r.tell_to;
  contents_ = r.contents;
  batch_ = std::make_unique<Batch>();
  if (!r.highlight) return {};
  std::string failed = "this qlncl was built without highlighting";
  void *lib = nullptr;
#ifdef QLNCL_HIGHLIGHT
  if (Failed f = LoadModule("qlncl-highlight.so", lib)) failed = f->why;
#endif
  HighlightOpen open = nullptr;
  bool complete = lib && FindEntry(lib, "qlncl_highlight_open", open) &&
                  FindEntry(lib, "qlncl_highlight_file", file_) && FindEntry(lib, "qlncl_highlight_line", line_) &&
                  FindEntry(lib, "qlncl_highlight_notice", notice_) && FindEntry(lib, "qlncl_highlight_close", close_);
  const char *named = r.language ? "--language" : r.theme ? "--theme" : nullptr;
  if (lib && !complete) failed = "the highlighting module is not this qlncl's";
  if (!complete) return named ? Failure{named, failed} : Failed();
  char reason[512] = "";
  highlighter_ = open(r.language, r.theme, reason, sizeof reason);
  if (!highlighter_) return Failure{"", reason};
  if (const char *said = notice_(highlighter_)) Tell("highlighting", said);
  batch_->file = r.title;
  try {
    if (highlighter_) worker_ = ThreadWithSignalsBlocked(&Styler::Work, this);
  } catch (const std::system_error &) {
    // no thread to be had: each batch is styled when it is handed over
  }
  return {};
}

// Lines go into the batch; a record's lines stay together, so that its
// text is styled as a whole.
void Styler::Put(std::string &&line, const Draw &draw) {
  if (!highlighter_) return dropping_ ? void() : draw({std::move(line), {}});
  Piece piece = PieceOf(line, margin_);
  if (piece.kind != Piece::kContinued || !open_record_) {
    open_record_ = false;
    if (batch_->lines.size() >= kBatchLines || batch_->bytes >= kBatchBytes) Submit(), DrawOldest(kInFlight, draw);
  }
  Batch &b = *batch_;
  if (piece.kind == Piece::kFirst) b.records.emplace_back().first = b.lines.size(), open_record_ = true;
  if (open_record_) {
    Record &r = b.records.back();
    r.text_at.push_back(piece.text);
    r.start.push_back(r.text.size());
    r.text.append(line, piece.text);
    if (++r.count == kMaxPieces || r.text.size() >= kMaxText) open_record_ = false;
  }
  b.bytes += line.size();
  b.lines.push_back({std::move(line), {}});
  b.drawn.push_back(!dropping_);
}

void Styler::Mark(long page, const char *listing, const Draw &draw) {
  bool begins = listing && (page < 0 || !begun_dropped_);
  if (listing) begun_dropped_ = page < 0;
  dropping_ = page < 0;
  if (!highlighter_) return dropping_ ? void() : draw({"", {}, page, listing ? listing : ""});
  if (begins) {
    if (!batch_->lines.empty()) Submit(), DrawOldest(kInFlight, draw);
    batch_->file = listing;
    batch_->plain = contents_;
    contents_ = false;
  }
  if (dropping_) return;
  StyledLine mark{"", {}, page, listing ? listing : ""};
  batch_->lines.push_back(std::move(mark));
  batch_->drawn.push_back(true);
}

void Styler::Finish(const Draw &draw) {
  if (!highlighter_) return;
  Submit();
  DrawOldest(0, draw);
}

void Styler::Submit() {
  if (!worker_.joinable()) {
    Style(*batch_);
    batch_->done = true;
  }
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(batch_));
  }
  cv_.notify_all();
  batch_ = std::make_unique<Batch>();
  open_record_ = false;
}

// Draws the oldest batches, each once it is styled, until `keep` are
// left: those stay for the styling thread to work on while the drawing
// goes on, so that neither waits for the other.
void Styler::DrawOldest(size_t keep, const Draw &draw) {
  for (;;) {
    std::unique_ptr<Batch> head;
    {
      std::unique_lock lock(mu_);
      if (queue_.size() <= keep) return;
      cv_.wait(lock, [this] { return queue_.front()->done; });
      head = std::move(queue_.front());
      queue_.pop_front();
    }
    if (head->failed) std::rethrow_exception(head->failed);
    for (const auto &[what, why] : head->notices) Tell(what, why);
    for (size_t i = 0; i < head->lines.size(); i++)
      if (head->drawn[i]) draw(head->lines[i]);
  }
}

// The thread that styles: each batch in turn, the records in order.
void Styler::Work() {
  for (;;) {
    Batch *next = nullptr;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] {
        for (auto &b : queue_)
          if (!b->done) return next = b.get(), true;
        return stop_;
      });
    }
    if (!next) return;
    try {
      Style(*next);
    } catch (...) {
      next->failed = std::current_exception();
    }
    {
      std::lock_guard lock(mu_);
      next->done = true;
    }
    cv_.notify_all();
  }
}

// A batch's records in order, in the language of the file they belong to,
// found from its name or its first lines.  The highlighter fails only
// when out of memory.
void Styler::Style(Batch &b) {
  if (!b.file.empty()) {
    styling_ = b.file;
    std::string head;
    for (size_t i = 0; i < b.records.size() && head.size() < kHead; i++) head += b.records[i].text + '\n';
    head.resize(std::min(head.size(), kHead));
    if (file_(highlighter_, b.plain ? nullptr : b.file.c_str(), head.data(), head.size()) < 0) throw std::bad_alloc();
    Noticed(b.notices);
  }
  for (Record &r : b.records) {
    Style(r, b.lines);
    Noticed(b.notices);
  }
}

// What the highlighter has to tell of the file, for the drawing to tell.
void Styler::Noticed(std::vector<std::pair<std::string, std::string>> &notices) {
  if (const char *said = notice_(highlighter_)) notices.emplace_back(styling_, said);
}

void Styler::Tell(const std::string &what, const std::string &why) {
  if (tell_) tell_(tell_to_, what.c_str(), why.c_str());
}

// The spans of a record's text, cut where its lines' pieces meet and
// moved to the bytes of each line.
void Styler::Style(Record &r, std::vector<StyledLine> &lines) {
  const HighlightSpan *spans;
  size_t n = line_(highlighter_, r.text.data(), r.text.size(), &spans);
  if (n == SIZE_MAX) throw std::bad_alloc();
  for (size_t i = 0; i < n; i++) {
    const HighlightSpan &s = spans[i];
    for (size_t from = s.offset, to = s.offset + s.length; from < to;) {
      size_t k = size_t(std::upper_bound(r.start.begin(), r.start.end(), from) - r.start.begin()) - 1;
      size_t end = k + 1 < r.count ? std::min(to, r.start[k + 1]) : to, shift = r.text_at[k] - r.start[k];
      lines[r.first + k].spans.push_back({from + shift, end + shift, s.rgb, s.bold != 0, s.italic != 0});
      from = end;
    }
  }
}

Styler::~Styler() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
  if (highlighter_) close_(highlighter_);
}
