// Makes an input for every language the highlighter knows, the same bytes
// on every machine: about BYTES bytes of the language's own keywords,
// comment markers and string delimiters (read from its definition), in
// ordinary lines, lines of one opener repeated (nested and unclosed), a
// line of one opener run 32,000 times followed by short lines (a fence),
// and long lines of tokens.
//
//     qlncl_languages DIR [BYTES]     (default 1000000)
//
// Writes DIR/N.txt for each language and prints "N.txt<TAB>name" a line.

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <QFile>
#include <QXmlStreamReader>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

struct Random {
  uint64_t state;
  uint64_t Next() {  // xorshift64*
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Du;
  }
  size_t Below(size_t n) { return size_t(Next() % n); }
};

// The literal text of a definition's rules: the strings and characters
// they detect, and the keywords, at most `keywords` of each list.
// The first opener is the multi-line comment's start, where there is one.
std::vector<std::string> TokensOf(const KSyntaxHighlighting::Definition &d, std::vector<std::string> &openers) {
  std::set<std::string> tokens, opening;
  for (const QString &list : d.keywordLists()) {
    QStringList words = d.keywordList(list);
    for (int i = 0; i < words.size() && i < 200; i++) tokens.insert(words[i].toStdString());
  }
  QFile file(d.filePath());
  if (!d.filePath().isEmpty() && file.open(QIODevice::ReadOnly)) {
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      auto a = xml.attributes();
      QString rule = xml.name().toString();
      if (rule == "RegExpr" || rule == "keyword") continue;
      for (const char *name : {"String", "char", "char1"}) {
        std::string v = a.value(name).toString().toStdString();
        if (v.empty() || v.find('\n') != std::string::npos || v.find('%') != std::string::npos) continue;
        tokens.insert(v);
        // what opens a context: its start is an opener
        if (a.hasAttribute("context") && !a.value("context").startsWith(QLatin1String("#pop")) &&
            !a.value("context").startsWith(QLatin1String("#stay")))
          opening.insert(v);
      }
    }
  }
  if (!d.singleLineCommentMarker().isEmpty()) tokens.insert(d.singleLineCommentMarker().toStdString());
  for (const char *s : {"\"", "'", "(", "{", "[", "`"}) tokens.insert(s);
  if (opening.empty()) opening = {"\"", "(", "{"};
  auto comment = d.multiLineCommentMarker();
  openers.clear();
  if (!comment.first.isEmpty()) openers.push_back(comment.first.toStdString()), tokens.insert(comment.second.toStdString());
  openers.insert(openers.end(), opening.begin(), opening.end());
  return {tokens.begin(), tokens.end()};
}

std::string Tokens(Random &r, const std::vector<std::string> &tokens, size_t length) {
  std::string line;
  while (line.size() < length) {
    line += tokens[r.Below(tokens.size())];
    if (r.Below(3)) line += ' ';
  }
  return line;
}

std::string Input(const KSyntaxHighlighting::Definition &d, size_t bytes) {
  std::vector<std::string> openers, tokens = TokensOf(d, openers);
  Random r{0x9E3779B97F4A7C15u};
  for (QChar c : d.name()) r.state = r.state * 31 + c.unicode();
  std::string text;
  while (text.size() < bytes) {
    size_t kind = r.Below(100);
    if (kind < 55) {
      text += Tokens(r, tokens, 10 + r.Below(90));
    } else if (kind < 85) {  // nested and unclosed
      const std::string &open = openers[r.Below(2) ? 0 : r.Below(openers.size())];
      for (size_t i = 0, n = 1 + r.Below(500); i < n; i++) text += open;
    } else if (kind < 86) {  // a fence, then short lines
      text += std::string(32000, openers[r.Below(openers.size())][0]);
      for (size_t i = 0; i < 200; i++) text += "\nx";
    } else if (kind < 88) {
      text += Tokens(r, tokens, 1000 + r.Below(64000));
    } else {
      text += tokens[r.Below(tokens.size())] + " " + tokens[r.Below(tokens.size())];
    }
    text += '\n';
  }
  return text;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return std::fprintf(stderr, "usage: qlncl_languages DIR [BYTES]\n"), 2;
  size_t bytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000000;
  KSyntaxHighlighting::Repository repository;
  int n = 0;
  for (const auto &d : repository.definitions()) {
    std::string name = std::to_string(++n) + ".txt", path = std::string(argv[1]) + "/" + name;
    FILE *f = std::fopen(path.c_str(), "w");
    std::string text = Input(d, bytes);
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
      return std::perror(path.c_str()), 1;
    std::printf("%s\t%s\n", name.c_str(), d.name().toUtf8().constData());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
