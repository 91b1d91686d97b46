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
#include <string>
#include <vector>

#include "listing/chars.h"

namespace {

namespace ksh = KSyntaxHighlighting;

class Highlighter : public ksh::AbstractHighlighter {
 public:
  bool Open(const char *language, const char *theme, std::string &why);
  bool File(const char *file_name);
  size_t Line(const char *text, size_t n, const HighlightSpan **spans);

 protected:
  void applyFormat(int offset, int length, const ksh::Format &format) override;

 private:
  void Decode(const char *text, size_t n);

  ksh::Repository repository_;
  ksh::Definition named_;  // --language, else none
  ksh::State state_;
  QString line_;
  std::vector<size_t> byte_;  // the byte where each UTF-16 unit of line_ begins, and one past the end
  std::vector<HighlightSpan> spans_;
};

bool Highlighter::Open(const char *language, const char *theme, std::string &why) {
  if (language) {
    for (const ksh::Definition &d : repository_.definitions())
      if (d.name().compare(QString::fromUtf8(language), Qt::CaseInsensitive) == 0) named_ = d;
    if (!named_.isValid())
      return why = std::string("--language '") + language + "': not a language KSyntaxHighlighting knows", false;
  }
  ksh::Theme style = repository_.theme(QStringLiteral("Printing"));
  if (theme) {
    style = ksh::Theme();
    for (const ksh::Theme &t : repository_.themes())
      if (t.name().compare(QString::fromUtf8(theme), Qt::CaseInsensitive) == 0) style = t;
    if (!style.isValid())
      return why = std::string("--theme '") + theme + "': not a theme KSyntaxHighlighting knows", false;
  }
  setTheme(style);
  return true;
}

// A definition that is not valid styles nothing: the file is drawn plain.
bool Highlighter::File(const char *file_name) {
  setDefinition(named_.isValid() ? named_ : repository_.definitionForFileName(QString::fromUtf8(file_name)));
  state_ = ksh::State();
  return definition().isValid();
}

// The line as UTF-16, each character as CharAt takes it: a valid UTF-8
// sequence as its code point, any other byte as U+FFFD.
void Highlighter::Decode(const char *text, size_t n) {
  line_.resize(0);
  byte_.clear();
  for (size_t i = 0, len; i < n; i += len) {
    int cols;
    len = CharAt(text + i, n - i, cols);
    utf8proc_int32_t cp = static_cast<unsigned char>(text[i]);
    if (len > 1) utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t *>(text + i), utf8proc_ssize_t(len), &cp);
    else if (cp >= 0x80) cp = 0xFFFD;
    if (cp >= 0x10000) {
      line_.append(QChar::highSurrogate(char32_t(cp)));
      byte_.push_back(i);
      cp = QChar::lowSurrogate(char32_t(cp));
    }
    line_.append(QChar(char16_t(cp)));
    byte_.push_back(i);
  }
  byte_.push_back(n);
}

void Highlighter::applyFormat(int offset, int length, const ksh::Format &format) {
  if (!format.isValid() || length <= 0) return;
  size_t from = byte_[size_t(offset)], to = byte_[size_t(offset + length)];
  QRgb rgb = format.textColor(theme()).rgb() & 0xFFFFFF;
  spans_.push_back({from, to - from, rgb, format.isBold(theme()), format.isItalic(theme())});
}

size_t Highlighter::Line(const char *text, size_t n, const HighlightSpan **spans) {
  Decode(text, n);
  spans_.clear();
  state_ = highlightLine(QStringView(line_), state_);
  *spans = spans_.data();
  return spans_.size();
}

}  // namespace

extern "C" {

void *qlncl_highlight_open(const char *language, const char *theme, char *why, size_t size) {
  Highlighter *h = nullptr;
  std::string reason;
  try {
    h = new Highlighter;
    if (h->Open(language, theme, reason)) return h;
    std::snprintf(why, size, "%s", reason.c_str());
  } catch (...) {
    std::snprintf(why, size, "--highlight: out of memory");
  }
  delete h;
  return nullptr;
}

int qlncl_highlight_file(void *h, const char *file_name) {
  try {
    return static_cast<Highlighter *>(h)->File(file_name);
  } catch (...) {
    return -1;
  }
}

size_t qlncl_highlight_line(void *h, const char *text, size_t n, const HighlightSpan **spans) {
  try {
    return static_cast<Highlighter *>(h)->Line(text, n, spans);
  } catch (...) {
    return SIZE_MAX;
  }
}

void qlncl_highlight_close(void *h) { delete static_cast<Highlighter *>(h); }
}
