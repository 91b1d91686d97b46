// The highlighter: KSyntaxHighlighting's engine and themes over the source
// lines of a listing.  Offsets of the library are in UTF-16 units of the
// line it was given; each is mapped back to the bytes of the line as it
// came, so a byte that is not UTF-8 (shown as U+FFFD) keeps its place.

#include "highlight/abi.h"

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utf8proc.h>
#include <vector>

#include "highlight/bound.h"
#include "highlight/language.h"
#include "highlight/qt_messages.h"
#include "io/failure.h"
#include "listing/chars.h"

namespace {

namespace ksh = KSyntaxHighlighting;

// Qt finds the library's definitions through XDG_DATA_HOME and
// XDG_DATA_DIRS; a relative entry there would load them from the current
// directory, so each is left out before Qt reads them.
void IgnoreRelativeDataDirs() {
  const char *home = std::getenv("XDG_DATA_HOME");
  if (home && *home && *home != '/') unsetenv("XDG_DATA_HOME");
  const char *dirs = std::getenv("XDG_DATA_DIRS");
  if (!dirs || !*dirs) return;
  std::string kept, all = dirs;
  for (size_t at = 0, end; at <= all.size(); at = end + 1) {
    end = std::min(all.find(':', at), all.size());
    if (end == at || all[at] != '/') continue;
    if (!kept.empty()) kept += ':';
    kept.append(all, at, end - at);
  }
  if (kept == all) return;
  if (kept.empty())
    unsetenv("XDG_DATA_DIRS");  // Qt's default, /usr/local/share:/usr/share
  else
    setenv("XDG_DATA_DIRS", kept.c_str(), 1);
}

class Highlighter : public ksh::AbstractHighlighter {
 public:
  Failed Open(const char *language, const char *theme);
  bool File(const char *file_name, std::string_view head, Budget *budget);
  void Resume(long number, const ksh::State *state, int how);
  size_t Line(const char *text, size_t n, const HighlightSpan **spans);
  const ksh::State &Current() const { return state_; }
  // What the last call had to tell, or null; `ends` whether the rest of
  // the file is drawn plain.
  const char *Notice(bool &ends) const { return ends = ends_, notice_.empty() ? nullptr : notice_.c_str(); }

 protected:
  void applyFormat(int offset, int length, const ksh::Format &format) override;

 private:
  bool Decode(const char *text, size_t n);
  const char *Weigh(const ksh::State &before);
  void Stop(const std::string &why);

  std::unique_ptr<ksh::Repository> repository_;
  ksh::Definition named_;  // --language, else none
  ksh::Definition file_;   // the file's language
  ksh::State state_;
  QString line_;
  std::vector<size_t> byte_;  // the byte where each UTF-16 unit of line_ begins, and one past the end
  std::vector<HighlightSpan> spans_;
  Bound bound_;
  long line_number_ = 0;  // of the file, the one being styled
  int how_ = kHighlightSpans;  // HighlightHow
  bool plain_ = true;     // the rest of the file is drawn plain
  bool ends_ = false;     // the notice is of the rest drawn plain
  std::string qt_said_, notice_;
};

Failed Highlighter::Open(const char *language, const char *theme) {
  QtMessages messages(qt_said_);
  repository_ = std::make_unique<ksh::Repository>();
  if (language) {
    named_ = Named(*repository_, QString::fromUtf8(language));
    if (!named_.isValid())
      return Failure{std::string("--language '") + language + "'", "not a language KSyntaxHighlighting knows"};
  }
  ksh::Theme style = repository_->theme(QStringLiteral("Printing"));
  if (theme) {
    style = ksh::Theme();
    for (const ksh::Theme &t : repository_->themes())
      if (t.name().compare(QString::fromUtf8(theme), Qt::CaseInsensitive) == 0) style = t;
    if (!style.isValid())
      return Failure{std::string("--theme '") + theme + "'", "not a theme KSyntaxHighlighting knows"};
  }
  setTheme(style);
  if (!qt_said_.empty()) notice_ = "Qt: " + qt_said_;
  return {};
}

void Highlighter::Stop(const std::string &why) {
  notice_ = "line " + std::to_string(std::max(line_number_, 1L)) + ": " + why + "; the rest is drawn plain";
  plain_ = ends_ = true;
  state_ = ksh::State();  // what a definition kept, freed
}

// What the file went past, if anything, the state weighed: the line just
// styled styled again from the state before it and from the start state,
// its spans left as they were.
const char *Highlighter::Weigh(const ksh::State &before) {
  size_t kept = spans_.size();
  int64_t start = CpuTime();
  highlightLine(QStringView(line_), before);
  int64_t with = CpuTime();
  highlightLine(QStringView(line_), ksh::State());
  int64_t without = CpuTime();
  spans_.resize(kept);
  return bound_.Past(with - start, without - with);
}

// A definition that is not valid styles nothing: the file is drawn plain.
// The definition is loaded here, by styling an empty line, so that the
// bound counts only the work of the file's own lines.
bool Highlighter::File(const char *file_name, std::string_view head, Budget *budget) {
  QtMessages messages(qt_said_);
  qt_said_.clear();
  notice_.clear();
  ends_ = false;
  file_ = ksh::Definition();
  if (file_name) file_ = named_.isValid() ? named_ : LanguageOf(*repository_, QString::fromUtf8(file_name), head);
  setDefinition(file_);
  state_ = ksh::State();
  line_number_ = 0;
  how_ = kHighlightSpans;
  plain_ = !file_.isValid();
  if (plain_) return false;
  highlightLine(QStringView(), ksh::State());
  spans_.clear();
  bound_.Start(budget);
  if (!qt_said_.empty()) Stop("highlighting ends here, Qt failed: " + qt_said_);
  return true;
}

// The bound goes on as it was: its time and its weighing are of the
// file's lines, wherever they are.
void Highlighter::Resume(long number, const ksh::State *state, int how) {
  notice_.clear();
  ends_ = false;
  line_number_ = number - 1;
  how_ = how;
  plain_ = !file_.isValid();
  state_ = state ? *state : ksh::State();
}

// The line as UTF-16, each character as CharAt takes it: a valid UTF-8
// sequence as its code point, any other byte as U+FFFD; up to kLineCap
// units.  False when the line goes on past them.
bool Highlighter::Decode(const char *text, size_t n) {
  line_.resize(0);
  byte_.clear();
  size_t i = 0;
  for (size_t len; i < n; i += len) {
    int cols;
    len = CharAt(text + i, n - i, cols);
    utf8proc_int32_t cp = static_cast<unsigned char>(text[i]);
    if (len > 1) utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t *>(text + i), utf8proc_ssize_t(len), &cp);
    else if (cp >= 0x80) cp = 0xFFFD;
    if (size_t(line_.size()) + (cp >= 0x10000 ? 2 : 1) > kLineCap) break;
    if (cp >= 0x10000) {
      line_.append(QChar::highSurrogate(char32_t(cp)));
      byte_.push_back(i);
      cp = QChar::lowSurrogate(char32_t(cp));
    }
    line_.append(QChar(char16_t(cp)));
    byte_.push_back(i);
  }
  byte_.push_back(i);
  return i == n;
}

void Highlighter::applyFormat(int offset, int length, const ksh::Format &format) {
  if (!format.isValid() || length <= 0) return;
  size_t from = byte_[size_t(offset)], to = byte_[size_t(offset + length)];
  QRgb rgb = format.textColor(theme()).rgb() & 0xFFFFFF;
  spans_.push_back({from, to - from, rgb, format.isBold(theme()), format.isItalic(theme())});
}

size_t Highlighter::Line(const char *text, size_t n, const HighlightSpan **spans) {
  spans_.clear();
  notice_.clear();
  ends_ = false;
  line_number_++;
  if (!plain_ && bound_.Ended()) Stop(std::string("highlighting ends here, past its bound of ") + bound_.Ended());
  if (!plain_) {
    QtMessages messages(qt_said_);
    bool whole = Decode(text, n), weigh = bound_.WeighDue() && how_ != kHighlightBeside;
    ksh::State before;
    if (weigh) before = state_;
    state_ = highlightLine(QStringView(line_), state_);
    if (!whole)
      notice_ = "line " + std::to_string(line_number_) + ": highlighted up to its " + std::to_string(kLineCap) +
                "th character, the rest of it plain, as every longer line of the file";
    if (!qt_said_.empty())
      Stop("highlighting ends here, Qt failed: " + qt_said_);
    else if (const char *past = !bound_.Due(n) ? nullptr : weigh ? Weigh(before) : bound_.Past())
      Stop(std::string("highlighting ends here, past its bound of ") + past);
  }
  *spans = spans_.data();
  return spans_.size();
}

}  // namespace

extern "C" {

void *qlncl_highlight_open(const char *language, const char *theme, char *why, size_t size) {
  Highlighter *h = nullptr;
  try {
    IgnoreRelativeDataDirs();
    InstallQtMessageHandler();
    h = new Highlighter;
    Failed f = h->Open(language, theme);
    if (!f) return h;
    std::snprintf(why, size, "%s", MessageOf(*f).c_str());
  } catch (...) {
    std::snprintf(why, size, "--highlight: out of memory");
  }
  delete h;
  return nullptr;
}

int qlncl_highlight_file(void *h, const char *file_name, const char *head, size_t n, void *budget) {
  try {
    return static_cast<Highlighter *>(h)->File(file_name, std::string_view(head, n), static_cast<Budget *>(budget));
  } catch (...) {
    return -1;
  }
}

void qlncl_highlight_resume(void *h, long number, const void *state, int how) {
  static_cast<Highlighter *>(h)->Resume(number, static_cast<const ksh::State *>(state), how);
}

void *qlncl_highlight_state(void *h) { return new (std::nothrow) ksh::State(static_cast<Highlighter *>(h)->Current()); }

int qlncl_highlight_same(const void *state, const void *other) {
  return *static_cast<const ksh::State *>(state) == *static_cast<const ksh::State *>(other);
}

void qlncl_highlight_free_state(void *state) { delete static_cast<ksh::State *>(state); }

void *qlncl_highlight_budget() { return new (std::nothrow) Budget; }

void qlncl_highlight_free_budget(void *budget) { delete static_cast<Budget *>(budget); }

size_t qlncl_highlight_line(void *h, const char *text, size_t n, const HighlightSpan **spans) {
  try {
    return static_cast<Highlighter *>(h)->Line(text, n, spans);
  } catch (...) {
    return SIZE_MAX;
  }
}

const char *qlncl_highlight_notice(void *h, int *ends) {
  bool plain;
  const char *said = static_cast<Highlighter *>(h)->Notice(plain);
  *ends = plain;
  return said;
}

void qlncl_highlight_close(void *h) { delete static_cast<Highlighter *>(h); }
}
