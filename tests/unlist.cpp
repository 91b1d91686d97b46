/*
 * Parses a paginated, numbered listing line by line and rebuilds the record texts, stopping at the
 * first departure from the layout. Unlist pulls lines through Reader, checks each page's header
 * block, then joins wrapped pieces until the closing rule. InputLines splits raw input
 * independently, giving the lines to compare those records with.
 */
#include "unlist.h"

#include <algorithm>

#include "chars.h"

namespace {

// Keeps a reference, so the string must outlive the reader. A failed Line leaves both the position
// and the caller's string unchanged.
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

// Numbers are right-aligned in five columns and widen beyond that: 42 gives "   42: " with len 7,
// 123456 gives len 8. The caller makes sure that at is within the line, since compare throws past
// its end.
bool IsNumberField(const std::string &line, size_t at, long number, size_t &len) {
  std::string digits = std::to_string(number);
  std::string field = std::string(digits.size() < 5 ? 5 - digits.size() : 0, ' ') + digits + ": ";
  len = field.size();
  return line.compare(at, field.size(), field) == 0;
}

}  // namespace

std::vector<std::string> Unlist(const std::string &listing, const Layout &l, std::string &error) {
  std::vector<std::string> records;
  const std::string margin(size_t(std::max(0, l.left_margin)), ' ');
  // Seven columns go to the number field, and four lines to the three header lines and the closing
  // rule: 80 by 60 leaves 73 characters and 56 body lines.
  const long w = l.line_length - 7, full = long(l.page_length) - 4;
  Reader in(listing);
  std::string line, bar;
  auto fail = [&](const std::string &why) {
    // Set only on failure, so a caller reusing the string must clear it first.
    error = why + " (record " + std::to_string(records.size()) + ")";
    return records;
  };
  for (int i = 0; i < l.top_margin; i++)
    if (!in.Line(line) || !line.empty()) return fail("top margin");
  bool open_record = false;  // a continuation line may follow
  long piece = 0;            // characters of the record's last piece
  for (long page = 1;; page++) {
    std::string file, date;
    if (!in.Line(file) || !in.Line(date) || !in.Line(bar)) return fail("header block");
    if (!file.starts_with(margin + "File: " + l.path) || !file.ends_with("Page: " + std::to_string(page)))
      return fail("file line: " + file);
    if (!date.starts_with(margin + "Print Date: ") || CharCount(date) != long(margin.size()) + 36)
      return fail("date line: " + date);
    if (bar.size() <= margin.size() || bar.find_first_not_of('-', margin.size()) != std::string::npos)
      return fail("rule line");
    long body = 0, padding = 0, last = 0;  // last: lines of the page's last record
    for (;;) {
      if (!in.Line(line)) return fail("page " + std::to_string(page) + " has no end");
      if (line == bar) break;
      body++;
      size_t at = margin.size(), len;
      if (line.empty()) {
        padding++;
      } else if (padding || !line.starts_with(margin)) {
        return fail("body line: " + line);
      } else if (open_record && line.compare(at, 7, "     : ") == 0) {
        if (piece != w) return fail("a piece short of the wrap width");
        records.back() += line.substr(at + 7);
        piece = CharCount(line.substr(at + 7));
        last++;
      } else if (IsNumberField(line, at, long(records.size()) + 1, len)) {
        // A piece of exactly w characters needs a continuation, even an empty one, so a
        // 73-character record takes two lines at w = 73.
        if (open_record && piece >= w) return fail("a record without its last piece");
        records.push_back(line.substr(at + len));
        piece = CharCount(records.back());
        open_record = true;
        last = 1;
      } else {
        return fail("body line: " + line);
      }
      if (piece > w) return fail("a piece wider than the wrap width");
    }
    if (open_record && piece >= w) return fail("a record without its last piece");
    // Records never continue across a page break.
    open_record = false;
    if (in.AtEnd()) {
      // The last page must hold padding, so records that exactly fill a page are followed by a
      // page of blanks only.
      if (body != std::max(0L, full) || (full >= 1 && padding == 0)) return fail("last page padded wrong");
      return records;
    }
    if (!in.Line(line) || line != "\f") return fail("no form feed after page");
    // A record may overrun the page if it started before the page was full: with full = 56 and a
    // last record of 3 lines, body 58 passes and 59 fails.
    if (padding > 0 || body < full || body - last >= std::max(1L, full)) return fail("page closed wrong");
  }
}

std::vector<std::string> InputLines(const std::string &input) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < input.size()) {
    size_t nl = input.find('\n', at);
    if (nl == std::string::npos) {
      lines.push_back(input.substr(at));
      break;
    }
    // The nl > at test keeps an empty line from looking at the character before its own start.
    size_t end = nl > at && input[nl - 1] == '\r' ? nl - 1 : nl;
    lines.push_back(input.substr(at, end - at));
    at = nl + 1;
  }
  return lines;
}
