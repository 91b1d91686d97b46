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

void Banner(FILE *console, const std::string &from, const std::string &to, const Settings &settings);
void Report(FILE *console, long records);
// Console text reached its stream only when it is flushed without error.
bool ConsoleOk(FILE *console);

extern const char kNotice[];

#endif
