// Page composer.
//
// The listing, N being ln_length and m the left margin:
//
//     tm_length empty lines                      before the first page only
//     m File: path  indent  header  fill  Page: n  ends at column m + N
//     m Print Date: Www Mmm dd hh:mm:ss yyyy
//     m ------------------------------------    rule: max(48, N) dashes
//     body                                       pg_length - 4 lines or more
//     m ------------------------------------    rule
//     \f                                         between pages only (Document)
//
// A page is closed once its body holds pg_length - 4 lines or more; a
// record never splits across pages, so a page ending in a wrapped record
// may run longer.  A record that held a form feed closes its page too,
// padded first with empty lines to pg_length - 4 body lines, unless it
// is the page's first record (a page is never spent on it alone); the
// last page is padded too.  A page is thus 3 + (pg_length - 4) + 1 lines.

#include "listing/page.h"

#include <algorithm>
#include <charconv>

#include "listing/chars.h"
#include "listing/short_records.h"

namespace {
// Where a header block or rule is written: into the listing, or into the
// text made once to be copied there for each page.
struct ToListing {
  OutStream &out;
  void Put(std::string_view s) { out.Put(s); }
  void PutRun(char c, long n) { out.PutRun(c, n); }
};
struct ToText {
  std::string &text;
  void Put(std::string_view s) { text += s; }
  void PutRun(char c, long n) { text.append(size_t(std::max(n, 0L)), c); }
};

template <class To>
void PutRule(To to, const Layout &l) {
  to.PutRun(' ', l.leftmargin);
  to.PutRun('-', l.rule_length);
  to.Put("\n");
}

// Header blocks and rules of up to this many columns are made once and
// copied; wider ones (a line length of millions) are written a block at
// a time.
constexpr long kMostCopied = 4096;
}  // namespace

bool Composer::Copied(const Layout &l) { return long(l.leftmargin) + l.rule_length + l.ln_length <= kMostCopied; }

std::string Composer::RuleOf(const Layout &l) {
  std::string text;
  if (Copied(l)) PutRule(ToText{text}, l);
  return text;
}

void Composer::PutBar() {
  if (copied_)
    out_.Put(bar_);
  else
    PutRule(ToListing{out_}, layout_);
}

void Composer::PutTopMargin() { out_.PutRun('\n', layout_.tm_length); }

// Empty lines up to pg_length - 4 body lines; `count` is one more than
// the page's body lines so far.
void Composer::PadPage(long &count) {
  long full = long(layout_.pg_length) - 4;
  if (count <= full) out_.PutRun('\n', full - count + 1);
  count = std::max(count, full + 1);
}

// The header string is set about a third of the free room to the right,
// and "Page: n" ends at column lm_length + ln_length.
HeaderSpacing HeaderSpaces(const Layout &l, long left, long h, long digits) {
  long room = l.ln_length - left - h;
  long indent = room > 0 ? (room + 2) / 3 : 0;
  return {indent, long(l.ln_length) + l.lm_length - (left + indent + h) - digits - 6};
}

namespace {
// Text of the file line, each line end or form feed in it shown as '?',
// one column as the character was: the header block stays three lines.
std::string InLine(std::string_view text) {
  std::string shown(text);
  for (char &c : shown)
    if (c == '\n' || c == '\r' || c == '\f') c = '?';
  return shown;
}
}  // namespace

Composer::FileLine Composer::FileLineOf(const std::string &path) const {
  FileLine line;
  line.path = InLine(path);
  line.header = InLine(layout_.header);
  line.path_cols = Columns(line.path);
  line.header_cols = Columns(line.header);
  return line;
}

namespace {
// The header block's file line up to its page number, of `digits` digits.
// A file line already too wide for its page keeps one blank before
// "Page: ".
template <class To>
void PutFileLineStart(To to, const Layout &l, const Composer::FileLine &line, size_t digits) {
  HeaderSpacing s = HeaderSpaces(l, l.leftmargin + 6 + line.path_cols, line.header_cols, long(digits));
  to.PutRun(' ', l.leftmargin);
  to.Put("File: ");
  to.Put(line.path);
  to.PutRun(' ', s.indent);
  to.Put(line.header);
  to.PutRun(' ', s.fill < 0 ? 1 : s.fill);
  to.Put("Page: ");
}

// The header block after its page number.
template <class To>
void PutBlockEnd(To to, const Layout &l) {
  to.Put("\n");
  to.PutRun(' ', l.leftmargin);
  to.Put("Print Date: ");
  to.Put(l.print_date);
  PutRule(to, l);
}
}  // namespace

// Where the block is copied, its bytes but the page number are made once
// for each count of the number's digits.
void Composer::PutHeaderBlock(FileLine &line, long page) {
  char number[24];
  size_t digits = size_t(std::to_chars(number, number + sizeof number, page).ptr - number);
  if (!copied_) {
    PutFileLineStart(ToListing{out_}, layout_, line, digits);
    out_.Put(number, digits);
    PutBlockEnd(ToListing{out_}, layout_);
    return;
  }
  if (digits != line.digits) {
    line.before.clear();
    line.after.clear();
    PutFileLineStart(ToText{line.before}, layout_, line, digits);
    PutBlockEnd(ToText{line.after}, layout_);
    line.digits = digits;
  }
  out_.Put(line.before);
  out_.Put(number, digits);
  out_.Put(line.after);
}

long Composer::PutListing(const std::string &path, InStream &input) {
  document_.StartPage();
  PutTopMargin();
  const long full = long(layout_.pg_length) - 4;
  long number = 1, page = 1, count = 1;
  FileLine file_line = FileLineOf(path);
  PutHeaderBlock(file_line, page);
  while (out_.err == 0 && !input.AtEnd()) {
    bool feed = false;
    long lines, plain = records_.PutPlain(input, number, full + 1 - count, lines);
    number += plain;
    count += lines;
    if (plain == 0 || (count <= full && !input.AtEnd())) {
      bool first = count == 1;
      count += records_.PutLine(input, number++, feed);
      if (feed && !first) PadPage(count);
    }
    if (count > full) {
      PutBar();
      document_.StartPage();
      PutHeaderBlock(file_line, ++page);
      count = 1;
    }
  }
  PadPage(count);
  PutBar();
  return number - 1;
}

long Composer::CountListing(InStream &input, long &pages) {
  const long full = long(layout_.pg_length) - 4;
  long number = 1, count = 1;
  pages = 1;
  while (!input.AtEnd()) {
    long most = full + 1 - count;
    long plain = CountShortRecords(input, layout_.wrap_width, layout_.tb_length > 0, most);
    plain += records_.CountPlain(input, most - plain);
    number += plain;
    count += plain;
    if (plain == 0 || (count <= full && !input.AtEnd())) {
      bool feed, first = count == 1;
      count += records_.Lines(input, number++, feed);
      if (feed && !first) count = std::max(count, full + 1);
    }
    if (count > full) {
      pages++;
      count = 1;
    }
  }
  return number - 1;
}
