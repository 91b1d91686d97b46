#include "unlist.h"

#include <algorithm>

#include "listing/chars.h"

namespace {

class Reader {
 public:
  explicit Reader(const std::string &s) : s_(s) {}
  bool AtEnd() const { return at_ >= s_.size(); }
  // The next line without its LF; false when there is none or it has no LF.
  bool Line(std::string &line) {
    size_t nl = s_.find('\n', at_);
    if (nl == std::string::npos) return false;
    line = s_.substr(at_, nl - at_);
    at_ = nl + 1;
    return true;
  }

 private:
  const std::string &s_;
  size_t at_ = 0;
};

bool IsNumberField(const std::string &line, size_t at, long number, size_t &len) {
  std::string digits = std::to_string(number);
  std::string field = std::string(digits.size() < 5 ? 5 - digits.size() : 0, ' ') + digits + ": ";
  len = field.size();
  return line.compare(at, field.size(), field) == 0;
}

// The columns of each character of a piece.
std::vector<int> Widths(const std::string &s) {
  std::vector<int> w;
  for (size_t i = 0, len; i < s.size(); i += len) {
    int c;
    len = CharAt(s.data() + i, s.size() - i, c);
    w.push_back(c);
  }
  return w;
}

// Why the pieces of one record are not wrapped at w columns, or "": every
// piece holds at most w columns (or a single wider character), each one
// ends only where the next character would not fit, the line end (one
// column) included, and no continuation starts with a zero-width one.
// Where the record held a form feed (`fed`), only the first holds: the
// feed was a character of its own, and its dropping may have joined stray
// bytes around it into one narrower character on paper.
std::string Unwrapped(const std::vector<std::string> &pieces, long w, bool fed) {
  for (size_t i = 0; i < pieces.size(); i++) {
    std::vector<int> cols = Widths(pieces[i]);
    long sum = 0, visible = 0;
    for (int c : cols) sum += c, visible += c > 0;
    bool alone = visible == 1 && sum > w;  // one character wider than w, and zero-width ones
    if (sum > w && !alone) return "a piece wider than the wrap width";
    if (fed) continue;
    if (i > 0 && !cols.empty() && cols[0] == 0) return "a continuation that starts with a zero-width character";
    long next = 1;  // the line end
    if (i + 1 < pieces.size() && !pieces[i + 1].empty()) next = Widths(pieces[i + 1])[0];
    bool wrapped = sum + next > w;
    if (wrapped != (i + 1 < pieces.size())) return wrapped ? "a record without its last piece" : "a piece ended early";
  }
  return "";
}

}  // namespace

std::vector<std::string> Unlist(const std::string &listing, const ListingShape &l, std::string &error) {
  std::vector<std::string> records;
  std::vector<std::string> pieces;  // of the last record
  const std::string margin(size_t(std::max(0, l.left_margin)), ' ');
  const long w = l.line_length - 7, full = long(l.page_length) - 4;
  Reader in(listing);
  std::string line, bar;
  auto fail = [&](const std::string &why) {
    error = why + " (record " + std::to_string(records.size()) + ")";
    return records;
  };
  auto feeds = [&](long record) { return l.feeds.count(record) > 0; };
  long first = 1;  // the first record of the page being read
  // a record that held a form feed ends its page, unless it is the page's first
  auto ends = [&](long record) { return feeds(record) && record != first; };
  for (int i = 0; i < l.top_margin; i++)
    if (!in.Line(line) || !line.empty()) return fail("top margin");
  for (long page = 1;; page++) {
    std::string file, date;
    if (!in.Line(file) || !in.Line(date) || !in.Line(bar)) return fail("header block");
    if (!file.starts_with(margin + "File: " + l.path) || !file.ends_with("Page: " + std::to_string(page)))
      return fail("file line: " + file);
    if (!date.starts_with(margin + "Print Date: ") || Columns(date) != long(margin.size()) + 36)
      return fail("date line: " + date);
    if (bar.size() <= margin.size() || bar.find_first_not_of('-', margin.size()) != std::string::npos)
      return fail("rule line");
    long body = 0, padding = 0;
    first = long(records.size()) + 1;
    pieces.clear();
    for (;;) {
      if (!in.Line(line)) return fail("page " + std::to_string(page) + " has no end");
      if (line == bar) break;
      body++;
      size_t at = margin.size(), len;
      if (line.empty()) {
        padding++;
      } else if (padding || !line.starts_with(margin)) {
        return fail("body line: " + line);
      } else if (!pieces.empty() && line.compare(at, 7, "     : ") == 0) {
        records.back() += line.substr(at + 7);
        pieces.push_back(line.substr(at + 7));
      } else if (IsNumberField(line, at, long(records.size()) + 1, len)) {
        if (!pieces.empty()) {
          std::string why = Unwrapped(pieces, w, feeds(long(records.size())));
          if (!why.empty()) return fail(why);
          if (body - 1 >= std::max(1L, full) || ends(long(records.size())))
            return fail("a page not closed after a record");
        }
        records.push_back(line.substr(at + len));
        pieces = {records.back()};
      } else {
        return fail("body line: " + line);
      }
    }
    if (!pieces.empty()) {
      std::string why = Unwrapped(pieces, w, feeds(long(records.size())));
      if (!why.empty()) return fail(why);
    }
    long last = long(records.size());
    bool fed = last >= first && ends(last);
    if (in.AtEnd()) {
      if (body != std::max(0L, full) || (full >= 1 && padding == 0) || fed) return fail("last page padded wrong");
      return records;
    }
    if (!in.Line(line) || line != "\f") return fail("no form feed after page");
    if (last < first) return fail("a page without records");
    if (fed ? body < full : padding > 0 || body < full) return fail("page closed wrong");
    if (padding > 0 && body != full) return fail("page padded wrong");
  }
}

std::vector<std::string> InputLines(const std::string &input, int tabs) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < input.size()) {
    size_t nl = input.find('\n', at);
    if (nl == std::string::npos) nl = input.size();
    size_t end = nl < input.size() && nl > at && input[nl - 1] == '\r' ? nl - 1 : nl;
    std::string line;
    long col = 0;
    for (size_t i = at, len; i < end; i += len) {
      int c;
      len = CharAt(input.data() + i, end - i, c);
      if (input[i] == '\f') continue;
      if (input[i] == '\t' && tabs > 0) {
        long n = tabs - col % tabs;
        line.append(size_t(n), ' ');
        col += n;
        continue;
      }
      line.append(input, i, len);
      col += c;
    }
    lines.push_back(line);
    at = nl + 1;
  }
  return lines;
}

std::set<long> FeedLines(const std::string &input) {
  std::set<long> feeds;
  long number = 1;
  for (char c : input) {
    if (c == '\f') feeds.insert(number);
    if (c == '\n') number++;
  }
  return feeds;
}
