// The command line: options, the file name and the positional settings.
#ifndef QLNCL_OPTIONS_H
#define QLNCL_OPTIONS_H

#include <ctime>
#include <string>

#include "listing/layout.h"
#include "pdf/module.h"

// What the command line asks for.
struct Command {
  enum Request { kFailed, kRun, kUsage, kVersion } request = kRun;
  bool quiet = false, exit_zero = false, pdf = false;
  const char *output = nullptr;  // a path, "-" for standard output, or none: derived
  PdfOptions pdf_options;
  const char *pdf_only = nullptr;  // the first option given that belongs to --pdf
  std::string path;   // the input, "-" for standard input
  Settings settings;  // print_time aside
};

// The print time: SOURCE_DATE_EPOCH when it is set, so that a listing can
// be made again byte for byte; the clock otherwise.  False, told, when
// its year does not fit the date line.
bool TakePrintTime(time_t &print_time);

// Reads the whole command line; a refused one is told (kFailed).
Command ReadCommandLine(int argc, char **argv);

void Usage(const char *name);
extern const char kVersion[];

#endif
