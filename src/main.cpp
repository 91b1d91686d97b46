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
#include "io/input.h"
#include "pdf/module.h"
#include "run/directories.h"
#include "run/inputs.h"
#include "run/run.h"

namespace {

// --landscape at one page a sheet and no line length given: the page
// that fills the turned sheet, in glyphs as large as on the upright one.
bool FillTheSheet(Command &c, Console &console) {
  if (!c.pdf || !c.pdf_options.landscape || c.pdf_options.up != 1 || c.lengths_given) return true;
  Failed f = PdfModule().FillSheet(c.pdf_options, c.settings);
  return !f || console.Fail(*f);
}

int Run(int argc, char **argv, Console &console) {
  unsigned closed_at_start = OpenStandardDescriptors();
  time_t print_time;
  if (!TakePrintTime(print_time, console)) return -1;
  Command command = ReadCommandLine(argc, argv, closed_at_start, console);
  switch (command.request) {
    case Command::kFailed: return -1;
    case Command::kVersion: std::printf("qlncl %s\n", kVersion); return console.Flushed(stdout) ? 0 : -1;
    case Command::kUsage: Usage(argc > 0 ? argv[0] : "qlncl"); return console.Flushed(stdout) ? 0 : -1;
    case Command::kRun: break;
  }
  if (command.contents && !command.output) {
    console.Fail("--contents", "needs --output: one document");
    return -1;
  }
  std::vector<Input> inputs;
  if (PdfToTerminal(command, console) || !FillTheSheet(command, console) || !ListDirectories(command, console, inputs))
    return -1;
  command.settings.print_time = print_time;
  const Layout layout(command.settings);
  console.StartProgress(!command.quiet && (inputs.size() > 1 || command.pdf));
  if (inputs.size() > 1) console.EndOpenFailureLines();
  bool listed = command.output ? ListDocument(command, layout, console, std::move(inputs))
                                : ListEach(command, layout, console, std::move(inputs));
  console.ClearProgress();
  return !listed ? -1 : command.exit_zero ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  Console console;
  try {
    return Run(argc, argv, console);
  } catch (const std::bad_alloc &) {
    console.Fail("", "out of memory");  // the listing file, unwound, kept what it held
    return -1;
  }
}
