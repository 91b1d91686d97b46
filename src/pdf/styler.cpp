// The styler: batches of the composed listing's lines, each record's
// text styled by the highlighter in a thread of its own.

#include "pdf/styler.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <sched.h>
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
constexpr size_t kInFlight = 8;  // batches handed over that the drawing leaves to the styling threads
constexpr size_t kHead = 4096;   // of a file's first lines, for its language by content
constexpr int kMaxThreads = 4;
// A file is styled by more than the first highlighter when its language
// loaded in this much CPU time: each highlighter loads it, and holds as
// much memory as loading it took time (C: 2 ms; LaTeX 87 ms and some
// 15 MiB).
constexpr int64_t kShareLoad = 10'000'000;
// A batch checked against the state carried to it is styled beside from
// the start state for this many records at most; one whose state has not
// come back by then is styled again whole, and the rest of its file by
// one thread at a time (a state that stays in a string or a block).
constexpr size_t kCompare = 64;

// A styling thread for each core the process may use, up to kMaxThreads;
// QLNCL_STYLING_THREADS sets their number (tests compare the sheets of
// one with those of several, on any machine).
size_t StylingThreads() {
  if (const char *set = std::getenv("QLNCL_STYLING_THREADS")) return size_t(std::clamp(std::atoi(set), 1, kMaxThreads));
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return size_t(std::clamp(CPU_COUNT(&cores), 1, kMaxThreads));
}

int64_t CpuNanoseconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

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
  bool complete = lib && FindEntry(lib, "qlncl_highlight_open", open_) &&
                  FindEntry(lib, "qlncl_highlight_file", file_) && FindEntry(lib, "qlncl_highlight_resume", resume_) &&
                  FindEntry(lib, "qlncl_highlight_line", line_) && FindEntry(lib, "qlncl_highlight_state", state_) &&
                  FindEntry(lib, "qlncl_highlight_same", same_) &&
                  FindEntry(lib, "qlncl_highlight_free_state", free_state_) &&
                  FindEntry(lib, "qlncl_highlight_budget", budget_) &&
                  FindEntry(lib, "qlncl_highlight_free_budget", free_budget_) &&
                  FindEntry(lib, "qlncl_highlight_notice", notice_) && FindEntry(lib, "qlncl_highlight_close", close_);
  const char *named = r.language ? "--language" : r.theme ? "--theme" : nullptr;
  if (lib && !complete) failed = "the highlighting module is not this qlncl's";
  if (!complete) return named ? Failure{named, failed} : Failed();
  char reason[512] = "";
  highlighter_ = open_(r.language, r.theme, reason, sizeof reason);
  if (!highlighter_) return Failure{"", reason};
  int ends;
  if (const char *said = notice_(highlighter_, &ends)) Tell("highlighting", said);
  named_language_ = r.language, named_theme_ = r.theme;
  language_ = r.language ? r.language : "", theme_ = r.theme ? r.theme : "";
  size_t threads = StylingThreads();
  highlighters_.assign(threads, nullptr);
  entered_.assign(threads, nullptr);
  highlighters_[0] = highlighter_;
  Begin(r.title, false);
  try {
    for (size_t i = 0; i < threads; i++) workers_.push_back(ThreadWithSignalsBlocked(&Styler::Work, this, i));
  } catch (const std::system_error &) {
    // no more threads to be had: those started style; with none, each
    // batch is styled when it is handed over
  }
  return {};
}

// The lines that follow are a new file's.
void Styler::Begin(const std::string &name, bool plain) {
  batch_->file = file_now_ = std::make_shared<File>();
  file_now_->name = name;
  file_now_->plain = plain;
  file_now_->free = free_budget_;
  file_now_->budget = budget_();
  if (!file_now_->budget) throw std::bad_alloc();
  batch_->begins = true;
  number_ = 1;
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
    Begin(listing, contents_);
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

// A batch goes to the styling threads; its file's first one with the
// file's first lines, for its language.
void Styler::Submit() {
  Batch &b = *batch_;
  if (b.begins)
    for (size_t i = 0; i < b.records.size() && b.file->head.size() < kHead; i++)
      b.file->head += b.records[i].text + '\n';
  if (b.begins) b.file->head.resize(std::min(b.file->head.size(), kHead));
  b.number = number_;
  number_ += long(b.records.size());
  {
    std::unique_lock lock(mu_);
    queue_.push_back(std::move(batch_));
    submitted_++;
    if (workers_.empty()) Carry(0, lock);
  }
  cv_.notify_all();
  batch_ = std::make_unique<Batch>();
  batch_->file = file_now_;
  open_record_ = false;
}

// Draws the oldest batches, each once it is done, until `keep` are left:
// those stay for the styling threads to work on while the drawing goes
// on, so that neither waits for the other.  What the highlighter told is
// told once a file: a line cut at the first such line, the end of its
// highlighting once, every line after it plain.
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
    File &file = *head->file;
    if (head->begins) Tell(head->opened.said, head->opened.ends, file);
    for (Record &r : head->records) {
      if (file.ended)
        for (size_t i = r.first; i < r.first + r.count; i++) head->lines[i].spans.clear();
      else
        Tell(r.said, r.ends, file);
    }
    for (size_t i = 0; i < head->lines.size(); i++)
      if (head->drawn[i]) draw(head->lines[i]);
  }
}

void Styler::Tell(const std::string &said, bool ends, File &file) {
  if (said.empty() || file.ended || (!ends && file.told_cap)) return;
  (ends ? file.ended : file.told_cap) = true;
  Tell(file.name, said);
}

void Styler::Tell(const std::string &what, const std::string &why) {
  if (tell_) tell_(tell_to_, what.c_str(), why.c_str());
}

// A styling thread: with a highlighter of its own, it carries the state
// on to the next batch when that falls to it, else styles the first
// batch no one has taken from the start state.  The threads past the
// first open their highlighter once a second batch is handed over: a
// short listing loads the library once; they take the batches of a file
// once the first thread found its language quick to load (kShareLoad),
// and the first batch of every file is the first thread's.
void Styler::Work(size_t space) {
  void *h = highlighter_;
  if (space > 0) {
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stop_ || submitted_ > 1; });
      if (stop_) return;
    }
    char reason[512];
    h = open_(named_language_ ? language_.c_str() : nullptr, named_theme_ ? theme_.c_str() : nullptr, reason,
              sizeof reason);
    if (!h) return;  // out of memory: the other threads style
  }
  std::unique_lock lock(mu_);
  highlighters_[space] = h;
  while (!stop_) {
    if (Carry(space, lock)) continue;
    auto untaken = std::find_if(queue_.begin(), queue_.end(),
                                [space](auto &b) { return !b->taken && (space == 0 || b->file->shared); });
    if (untaken == queue_.end()) {
      cv_.wait(lock);
      continue;
    }
    Batch &b = **untaken;
    b.taken = true;
    b.space = space;
    lock.unlock();
    try {
      Enter(space, b);
      Style(space, b, nullptr, &lock);
      b.end = StateOf(space);
    } catch (...) {
      b.failed = std::current_exception();
    }
    lock.lock();
    b.styled = true;
    b.exact = b.begins || b.failed;
    cv_.notify_all();
  }
}

// The batch after the last one done, if it is held.
Styler::Batch *Styler::Next() {
  auto next = std::find_if(queue_.begin(), queue_.end(), [](auto &b) { return !b->done; });
  return next == queue_.end() ? nullptr : next->get();
}

// The work on the next batch that falls to this thread, with the lock
// held: finishing it when it is styled from where its state is known;
// styling it from the state carried to it, when this thread's
// highlighter has that state and no one took it; checking it against
// that state when someone styled it from the start state.  False when
// there is no such work.
bool Styler::Carry(size_t space, std::unique_lock<std::mutex> &lock) {
  Batch *b = Next();
  if (!b || b->checking || (b->taken && !b->styled)) return false;
  if (b->exact) return Finish(*b, b->end, b->space), true;
  if (b->begins ? space != 0 : carried_in_ != space) return false;
  if (!highlighters_[space]) return false;
  const void *from = b->begins ? nullptr : carried_;
  bool styled = b->taken;
  b->taken = b->checking = true;
  lock.unlock();
  void *end = nullptr;
  size_t in = space;
  bool came_back = true;
  try {
    Enter(space, *b);
    if (!styled) {
      Style(space, *b, from, nullptr);
      end = StateOf(space);
    } else {
      came_back = Check(space, *b, from);
      end = b->end;
      in = came_back ? b->space : space;
    }
  } catch (...) {
    b->failed = std::current_exception();
  }
  if (b->end && end != b->end) free_state_(b->end);
  lock.lock();
  if (!came_back) b->file->shared = false;
  b->styled = true;
  Finish(*b, end, in);
  return true;
}

void Styler::Finish(Batch &b, void *end, size_t space) {
  if (carried_) free_state_(carried_);
  carried_ = end;
  carried_in_ = space;
  b.end = nullptr;
  b.done = true;
  cv_.notify_all();
}

void *Styler::StateOf(size_t space) {
  void *state = state_(highlighters_[space]);
  if (!state) throw std::bad_alloc();
  return state;
}

// The highlighter goes on to the batch's file, in its language, found
// from its name or its first lines.  The highlighter fails only when out
// of memory.
void Styler::Enter(size_t space, Batch &b) {
  if (entered_[space] == b.file.get()) return;
  entered_[space] = b.file.get();
  void *h = highlighters_[space];
  File &f = *b.file;
  int64_t took = CpuNanoseconds();
  if (file_(h, f.plain ? nullptr : f.name.c_str(), f.head.data(), f.head.size(), f.budget) < 0) throw std::bad_alloc();
  took = CpuNanoseconds() - took;
  if (b.begins && space == 0) {
    std::lock_guard lock(mu_);
    f.shared = took < kShareLoad;
  }
  int ends;
  const char *said = notice_(h, &ends);
  if (b.begins && said) b.opened.said = said, b.opened.ends = ends;
}

// A batch's records in order from `from` (null: the start state).  Lines
// styled from the start state while the batch before is still being
// styled: after each record, the thread carries the state on first when
// that has fallen to it (`lock`, when it may), then goes on, unless its
// file is now left to one thread at a time: the rest is left to the
// state carried to it.
void Styler::Style(size_t space, Batch &b, const void *from, std::unique_lock<std::mutex> *lock) {
  void *h = highlighters_[space];
  resume_(h, b.number, from, kHighlightSpans);
  for (size_t i = 0; i < b.records.size(); i++) {
    if (Style(space, b.records[i], b.lines)) b.ends_at = std::min(b.ends_at, i);
    if (!lock || i + 1 == b.records.size()) continue;
    void *mine = StateOf(space);
    lock->lock();
    bool carried = false;
    while (Carry(space, *lock)) carried = true;
    bool going_on = b.begins || b.file->shared;
    lock->unlock();
    if (carried && going_on) Enter(space, b), resume_(h, b.number + long(i) + 1, mine, kHighlightSpans);
    free_state_(mine);
    if (!going_on) return void(b.part = true);  // the rest is styled from the state carried to it
  }
}

// A batch styled from the start state, checked against the state `from`
// carried to it: each record styled again from that state, and from the
// start state beside it (this highlighter's states are not another's),
// until the two are the same, within its first kCompare records; from
// there on the batch is as it was
// styled, and so is its end.  Without such a record, or once the styling
// drew the file plain, `b.end` is the state this styling ended with, and
// false.
bool Styler::Check(size_t space, Batch &b, const void *from) {
  void *h = highlighters_[space];
  std::unique_ptr<void, HighlightFreeState> carried(nullptr, free_state_), start(nullptr, free_state_);
  resume_(h, b.number, from, kHighlightSpans);
  carried.reset(StateOf(space));  // a batch without records hands it on as it came
  size_t compare = b.part ? 0 : kCompare;
  for (size_t i = 0; i < b.records.size(); i++) {
    Record &r = b.records[i];
    for (size_t k = r.first; k < r.first + r.count; k++) b.lines[k].spans.clear();
    if (i == b.ends_at) return true;  // drawn plain, as told
    resume_(h, b.number + long(i), carried.get(), kHighlightSpans);
    bool ends = Style(space, r, b.lines);
    carried.reset(StateOf(space));
    if (ends) break;
    if (i >= compare) continue;
    resume_(h, b.number + long(i), start.get(), kHighlightBeside);
    const HighlightSpan *spans;
    if (line_(h, r.text.data(), r.text.size(), &spans) == SIZE_MAX) throw std::bad_alloc();
    start.reset(StateOf(space));
    if (same_(carried.get(), start.get())) return true;
  }
  if (b.end) free_state_(b.end);
  b.end = carried.release();
  return false;
}

// The spans of a record's text, cut where its lines' pieces meet and
// moved to the bytes of each line; what the highlighter told of it kept
// with it.  True when the rest of the file is drawn plain from here.
bool Styler::Style(size_t space, Record &r, std::vector<StyledLine> &lines) {
  const HighlightSpan *spans;
  void *h = highlighters_[space];
  size_t n = line_(h, r.text.data(), r.text.size(), &spans);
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
  int ends = 0;
  const char *said = notice_(h, &ends);
  r.said = said ? said : "";
  r.ends = ends;
  return ends;
}

Styler::~Styler() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  for (std::thread &t : workers_) t.join();
  for (auto &b : queue_)
    if (b->end) free_state_(b->end);
  if (carried_) free_state_(carried_);
  for (void *h : highlighters_)
    if (h) close_(h);
}
