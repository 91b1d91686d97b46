#include "listing/document.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "io/stream.h"
#include "listing/composed.h"

namespace {

// The end of a range that runs to the last page: past any document, so
// that it needs no count.
constexpr long kOpenEnd = 1L << 62;

// One end of a range at s: digits, or 'r' and digits; false when there
// is none there or it is 0.
template <class End>
bool ReadEnd(const char *&s, End &end) {
  end.from_end = *s == 'r';
  if (end.from_end) s++;
  if (!std::isdigit((unsigned char)*s)) return false;
  char *e;
  end.n = std::strtol(s, &e, 10);
  s = e;
  return end.n > 0 && end.n < (1L << 40);
}

}  // namespace

const char *PageSelection::Read(const std::string &list) {
  ranges_.clear();
  const char *s = list.c_str();
  for (;;) {
    End first, last;
    if (!ReadEnd(s, first)) return "a page is a number from 1, or r and a number (r1 is the last page)";
    last = first;
    if (*s == '-') {
      s++;
      last = {kOpenEnd, false};  // the last page, whatever the count
      if ((*s && *s != ',') && !ReadEnd(s, last)) return "a range ends in a page, or runs to the last";
    }
    if (first.from_end == last.from_end && (first.from_end ? first.n < last.n : first.n > last.n))
      return "a range runs backwards";
    ranges_.push_back({first, last});
    if (!*s) return nullptr;
    if (*s++ != ',') return "pages and ranges are separated by commas";
  }
}

bool PageSelection::CountsFromTheEnd() const {
  for (const auto &[first, last] : ranges_)
    if (first.from_end || last.from_end) return true;
  return false;
}

std::vector<std::pair<long, long>> PageSelection::Spans(long pages) const {
  std::vector<std::pair<long, long>> spans;
  for (const auto &[first, last] : ranges_)
    if (last.At(pages) >= std::max(first.At(pages), 1L)) spans.emplace_back(std::max(first.At(pages), 1L), last.At(pages));
  std::sort(spans.begin(), spans.end());
  size_t n = 0;
  for (const auto &span : spans)
    if (n > 0 && span.first <= spans[n - 1].second + 1)
      spans[n - 1].second = std::max(spans[n - 1].second, span.second);
    else
      spans[n++] = span;
  spans.resize(n);
  return spans;
}

void Document::StartListing(const std::string &path) {
  listing_ = path;
  listing_marked_ = listing_begun_ = false;
}

// Pages are asked for in order, so the spans are passed once.
bool Document::Keeps(long page) {
  if (all_) return true;
  while (span_ < spans_.size() && spans_[span_].second < page) span_++;
  return span_ < spans_.size() && spans_[span_].first <= page;
}

void Document::StartPage() {
  page_++;
  bool keep = Keeps(page_), begins = !listing_begun_;
  bool taken = marks_ && marks_->WantsDroppedPages();  // a dropped page's bytes go to the marks' writer
  listing_begun_ = true;
  if (!taken && keep == dropping_) {
    out_.Flush();
    out_.Discard(!keep);
  }
  dropping_ = !keep;
  if ((keep || taken) && kept_any_ && !ended_) {  // the kept page before ends
    out_.Put(kPageBreak);
    out_.Put('\n');
    ended_ = true;
  }
  if (!keep && !taken) return;
  if (marks_) out_.Flush();  // the writer has all of the pages before
  if (!keep) return marks_->Mark(-page_, begins ? listing_.c_str() : nullptr);
  kept_any_ = true;
  ended_ = false;
  if (marks_) marks_->Mark(page_, listing_marked_ ? nullptr : listing_.c_str());
  listing_marked_ = true;
}

void Document::End() {
  if (!dropping_) return;
  out_.Flush();
  out_.Discard(false);
  dropping_ = false;
}
