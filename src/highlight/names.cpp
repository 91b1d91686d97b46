// Prints the names of the languages or the themes the highlighter knows,
// one a line, for the bash completion; run once when qlncl is built.
//
//     qlncl_names languages|themes

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/Theme>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  KSyntaxHighlighting::Repository repository;
  bool themes = argc > 1 && std::strcmp(argv[1], "themes") == 0;
  if (themes)
    for (const auto &t : repository.themes()) std::printf("%s\n", t.name().toUtf8().constData());
  else
    for (const auto &d : repository.definitions())
      if (!d.isHidden()) std::printf("%s\n", d.name().toUtf8().constData());
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
