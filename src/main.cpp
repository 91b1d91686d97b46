// qlncl: lists source files for printing, every line numbered, long lines
// wrapped, the text cut into pages.
//
//     qlncl [options] file [file|option]... [line length [page length
//           [left margin [top margin [header string]]]]]
//
// Each listing goes beside its input as name.qln; with --output, every
// listing goes into one document there.  Input "-" is standard input,
// listed to standard output.  Status 1 after a complete run (0 with
// --exit-zero), 0 after the usage text, -1 (255) on any failure.

#include <cstdio>
#include <new>

#include "cli/console.h"
#include "cli/options.h"
#include "io/listing_file.h"
#include "run.h"

namespace {

int Run(int argc, char **argv) {
  unsigned closed = OpenStandardDescriptors();
  time_t print_time;
  if (!TakePrintTime(print_time)) return -1;
  Command command = ReadCommandLine(argc, argv);
  switch (command.request) {
    case Command::kFailed: return -1;
    case Command::kVersion: std::printf("qlncl %s\n", kVersion); return ConsoleOk(stdout) ? 0 : -1;
    case Command::kUsage: Usage(argc > 0 ? argv[0] : "qlncl"); return ConsoleOk(stdout) ? 0 : -1;
    case Command::kRun: break;
  }
  if (command.contents && !command.output) return Fail("--contents", "needs --output: one document");
  command.settings.print_time = print_time;
  command.closed = closed;
  const Layout layout(command.settings);
  StartProgress(!command.quiet && (command.paths.size() > 1 || command.pdf));
  if (command.paths.size() > 1) EndOpenFailureLines();
  int status = command.output ? ListDocument(command, layout) : ListEach(command, layout);
  ClearProgress();
  return status != 0 ? -1 : command.exit_zero ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc &) {
    return Fail("", "out of memory");  // the listing file, unwound, kept what it held
  }
}
