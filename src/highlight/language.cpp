#include "highlight/language.h"

#include <QByteArray>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringList>

namespace ksh = KSyntaxHighlighting;

namespace {

// Programs and editor modes whose language has another name in the
// library, or none that its names or file names find.
struct Alias {
  const char *name, *language;
};
constexpr Alias kAliases[] = {
    {"sh", "Bash"},          {"dash", "Bash"},         {"ash", "Bash"},        {"ksh", "Bash"},
    {"mksh", "Bash"},        {"shell-script", "Bash"}, {"csh", "Tcsh"},        {"zsh", "Zsh"},
    {"python", "Python"},    {"pypy", "Python"},       {"cperl", "Perl"},      {"node", "JavaScript"},
    {"nodejs", "JavaScript"}, {"js", "JavaScript"},    {"make", "Makefile"},   {"gmake", "Makefile"},
    {"gawk", "AWK"},         {"mawk", "AWK"},          {"nawk", "AWK"},        {"tclsh", "Tcl/Tk"},
    {"wish", "Tcl/Tk"},      {"tcl", "Tcl/Tk"},        {"rscript", "R Script"}, {"php", "PHP (HTML)"},
    {"lisp", "Common Lisp"}, {"emacs-lisp", "Common Lisp"}, {"pwsh", "PowerShell"}, {"octave", "Octave"},
};

// A program's or a mode's name to a language: the library's own name for
// it, an alias, or the language of a file with that extension ("c",
// "cpp", "rb").
ksh::Definition ForName(const ksh::Repository &repository, QString name) {
  name = name.toLower();
  if (name.endsWith(QLatin1String("-mode"))) name.chop(5);
  if (name.isEmpty()) return {};
  ksh::Definition d = Named(repository, name);
  for (const Alias &a : kAliases)
    if (!d.isValid() && name == QLatin1String(a.name)) d = Named(repository, QString::fromLatin1(a.language));
  if (!d.isValid()) d = repository.definitionForFileName(QStringLiteral("x.") + name);
  return d;
}

// The program of a "#!" line: through env (its options and settings
// passed over), without its version ("python3.11" is python).
QString Interpreter(const QString &line) {
  QStringList words = line.mid(2).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  for (int i = 0; i < words.size(); i++) {
    QString program = words[i].section(QLatin1Char('/'), -1);
    if (i == 0 && program == QLatin1String("env")) continue;
    if (i > 0 && (words[i].startsWith(QLatin1Char('-')) || words[i].contains(QLatin1Char('=')))) continue;
    return program.remove(QRegularExpression(QStringLiteral("[0-9.]+$")));
  }
  return {};
}

// The program a first line hands the file to when a shell runs it, as
// a Perl script that runs under sh too begins: "eval 'exec perl -wS "$0"
// ${1+"$@"}'".
QString ExecProgram(const QString &line) {
  QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^eval\\b.*\\bexec\\s+(\\S+)")).match(line);
  if (!m.hasMatch()) return {};
  return m.captured(1).section(QLatin1Char('/'), -1).remove(QRegularExpression(QStringLiteral("[0-9.]+$")));
}

// The mode of an Emacs line: "-*- python -*-" or "-*- mode: python; ... -*-".
QString EmacsMode(const QString &line) {
  QRegularExpressionMatch m = QRegularExpression(QStringLiteral("-\\*-\\s*(.*?)\\s*-\\*-")).match(line);
  if (!m.hasMatch()) return {};
  QString inside = m.captured(1);
  if (!inside.contains(QLatin1Char(':'))) return inside;
  m = QRegularExpression(QStringLiteral("(?:^|;)\\s*mode\\s*:\\s*([^;\\s]+)"),
                         QRegularExpression::CaseInsensitiveOption).match(inside);
  return m.hasMatch() ? m.captured(1) : QString();
}

// The file type of a vim modeline: "vim: set ft=sh :", "vi: syntax=perl".
QString VimType(const QString &line) {
  QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("(?:^|\\s)(?:vi|vim[<=>]?\\d*|ex):\\s*(?:set?\\s)?.*?"
                                        "\\b(?:ft|filetype|syn|syntax)=([\\w+.-]+)"))
          .match(line);
  return m.hasMatch() ? m.captured(1) : QString();
}

ksh::Definition ByFirstLines(const ksh::Repository &repository, std::string_view head) {
  std::string_view first = head.substr(0, head.find('\n')), rest = head.substr(std::min(head.size(), first.size() + 1));
  std::string_view second = rest.substr(0, rest.find('\n'));
  QString line = QString::fromUtf8(first.data(), int(first.size()));
  bool hash_bang = line.startsWith(QLatin1String("#!"));
  ksh::Definition d = ForName(repository, hash_bang ? Interpreter(line) : ExecProgram(line));
  for (int i = 0; i < 2 && !d.isValid(); i++) {
    d = ForName(repository, EmacsMode(line));
    if (!d.isValid()) d = ForName(repository, VimType(line));
    if (!hash_bang) break;
    line = QString::fromUtf8(second.data(), int(second.size()));
  }
  return d;
}

ksh::Definition ByMimeType(const ksh::Repository &repository, std::string_view head) {
  QMimeType type = QMimeDatabase().mimeTypeForData(QByteArray(head.data(), int(head.size())));
  if (!type.isValid() || type.isDefault() || type.name() == QLatin1String("text/plain")) return {};
  QStringList names = QStringList(type.name()) + type.aliases() + type.allAncestors();
  for (const QString &name : names) {
    if (name == QLatin1String("text/plain") || name == QLatin1String("application/octet-stream")) continue;
    ksh::Definition d = repository.definitionForMimeType(name);
    if (d.isValid()) return d;
  }
  return {};
}

}  // namespace

ksh::Definition Named(const ksh::Repository &repository, const QString &name) {
  for (const ksh::Definition &d : repository.definitions())
    if (d.name().compare(name, Qt::CaseInsensitive) == 0) return d;
  return {};
}

ksh::Definition LanguageOf(const ksh::Repository &repository, const QString &name, std::string_view head) {
  ksh::Definition d = repository.definitionForFileName(name);
  if (!d.isValid()) d = ByFirstLines(repository, head);
  if (!d.isValid()) d = ByMimeType(repository, head);
  return d;
}
