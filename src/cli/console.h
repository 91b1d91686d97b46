// What the tool tells on the console: failures, the banner, the report.
#ifndef QLNCL_CONSOLE_H
#define QLNCL_CONSOLE_H

#include <cstdio>
#include <string>

#include "listing/layout.h"

// A name as the console shows it: each control character (C0, DEL, C1)
// as '?', as ls does on a terminal, every other byte as it is.  The
// banner and every failure show names so.
std::string Shown(const std::string &name);

// Every failure the tool finds itself is told in one form, "qlncl: WHAT:
// WHY" ("qlncl: WHY" without a what); returns -1.
int Fail(const std::string &what, const std::string &why);
// A file that cannot be opened, in the tool's own words (no line end);
// returns -1.
int CannotOpen(const std::string &path);
// In a run of several files that text ends its line, as every other does.
void EndOpenFailureLines();

// The run banner: the input, where its listing goes, the settings.  A
// document of several inputs shows its head, a From line as each input
// begins, then its tail.
void Banner(FILE *console, const std::string &from, const std::string &to, const Settings &settings);
void BannerHead(FILE *console);
void BannerFrom(FILE *console, const std::string &path);
void BannerTail(FILE *console, const std::string &to, const Settings &settings);
void Report(FILE *console, long records);
// Console text reached its stream only when it is flushed without error.
bool ConsoleOk(FILE *console);

// A line on standard error, while that is a terminal, that tells how far
// a long run is: the file it lists, of how many, and the page it makes.
// Every other console text clears it first.
void StartProgress(bool wanted);
void ShowProgress(size_t file, size_t files, long pages);
void ClearProgress();

extern const char kNotice[];

#endif
