// The language of a file to highlight: its name decides when it names
// one; else its content: the first line (a "#!" line, through env or a
// path, an Emacs "-*- mode: X -*-" line, a vim modeline; the second line
// too after a "#!" line), then the type Qt's MIME database finds in its
// first bytes, mapped through the syntax library's MIME types.
#ifndef QLNCL_HIGHLIGHT_LANGUAGE_H
#define QLNCL_HIGHLIGHT_LANGUAGE_H

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <QString>
#include <string_view>

// The definition named so, in any case; not valid when there is none.
KSyntaxHighlighting::Definition Named(const KSyntaxHighlighting::Repository &repository, const QString &name);

// `head`: the file's first bytes, its first lines.  Not valid when
// neither the name nor the content decides.
KSyntaxHighlighting::Definition LanguageOf(const KSyntaxHighlighting::Repository &repository, const QString &name,
                                           std::string_view head);

#endif
