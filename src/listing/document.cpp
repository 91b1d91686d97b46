#include "listing/document.h"

#include <cctype>
#include <cstdlib>

#include "listing/composed.h"

namespace {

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
      last = {1, true};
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

bool PageSelection::Keeps(long page, long pages) const {
  if (ranges_.empty()) return true;
  for (const auto &[first, last] : ranges_)
    if (first.At(pages) <= page && page <= last.At(pages)) return true;
  return false;
}

void Document::StartListing(const std::string &path) {
  listing_ = path;
  listing_marked_ = false;
}

void Document::StartPage() {
  page_++;
  bool keep = selection_.Keeps(page_, pages_);
  if (keep == dropping_) {
    out_.Flush();
    out_.Discard(!keep);
    dropping_ = !keep;
  }
  if (!keep) return;
  if (kept_any_) {
    out_.Put(kPageBreak);
    out_.Put('\n');
  }
  kept_any_ = true;
  if (marks_) {
    out_.Flush();  // the writer has all of the pages before
    marks_->Mark(page_, listing_marked_ ? nullptr : listing_.c_str());
  }
  listing_marked_ = true;
}

void Document::End() {
  if (!dropping_) return;
  out_.Flush();
  out_.Discard(false);
  dropping_ = false;
}
