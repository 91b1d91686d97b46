// The command line: options, the file name and the positional settings.
#ifndef QLNCL_OPTIONS_H
#define QLNCL_OPTIONS_H

#include <ctime>
#include <string>
#include <vector>

#include "listing/document.h"
#include "listing/layout.h"
#include "pdf/options.h"
#include "print/options.h"

class Console;

// What the command line asks for.
struct Command {
  enum Request { kFailed, kRun, kUsage, kVersion } request = kRun;
  bool quiet = false, exit_zero = false, pdf = false;
  bool contents = false;  // a contents listing first in the document
  bool all = false;       // files that are not text listed too
  bool several = false;   // more than one input, or a directory's: those not text left out
  const char *output = nullptr;  // one document at this path, "-" for standard output; none: each file beside itself
  PdfOptions pdf_options;
  std::vector<std::string> paths;  // the inputs, "-" for standard input (moved into the run's, ListDirectories)
  const char *files_from = nullptr;  // more inputs, a name a line ("-": standard input)
  bool null = false;                 // ... or ended by NUL bytes
  PageSelection pages;
  const char *pdf_only = nullptr;  // the first option given that belongs to --pdf
  bool print = false;              // the sheets go to a printer (drawn as for --pdf)
  PrintOptions print_options;
  const char *print_only = nullptr;  // the first option given that belongs to --print
  Settings settings;  // print_time aside
  bool tabs_given = false;  // --tabs
  bool lengths_given = false;  // any positional setting
  unsigned closed_at_start = 0;  // the standard descriptors closed when the run began: bit n, descriptor n
};

// The print time: SOURCE_DATE_EPOCH when it is set, so that a listing can
// be made again byte for byte; the clock otherwise.  False, told, when
// its year does not fit the date line.
bool TakePrintTime(time_t &print_time, Console &console);

// Reads the whole command line, the standard descriptors `closed_at_start` at
// start (bit n, descriptor n); a refused one is told (kFailed).
Command ReadCommandLine(int argc, char **argv, unsigned closed_at_start, Console &console);

void Usage(const char *name);
extern const char kVersion[];

#endif
