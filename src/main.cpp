// qlncl: lists one source file for printing, every line numbered, long
// lines wrapped, the text cut into pages.
//
//     qlncl [options] filename [line length] [page length] [left margin]
//           [top margin] [header string]
//
// The listing goes beside the input as name.qln, or where --output says;
// input "-" is standard input, listed to standard output.  Status 1 after
// a complete run (0 with --exit-zero), 0 after the usage text, -1 (255) on
// any failure.

#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>

#include "cli/console.h"
#include "cli/options.h"
#include "io/listing_file.h"
#include "io/stream.h"
#include "listing/page.h"
#include "pdf/module.h"

namespace {

// The listing goes beside the input: the file name up to its first '.'
// (leading dots aside), then ".qln" (".pdf" for --pdf).  src/main.c gives
// src/main.qln.
std::string ListingPathFor(const std::string &src, bool pdf) {
  size_t base = src.rfind('/');
  base = base == std::string::npos ? 0 : base + 1;
  size_t dot = src.find_first_not_of('.', base);
  if (dot != std::string::npos) dot = src.find('.', dot);
  return src.substr(0, dot) + (pdf ? ".pdf" : ".qln");
}

// Ends the listing's writing: closes it, and the PDF document; false,
// told, when a write failed.
bool Close(OutStream &out, PdfModule *pdf, const std::string &name) {
  std::string why;
  bool ok = out.Close();
  if (!ok) why = std::strerror(out.err);
  if (pdf && !pdf->Finish(why)) ok = false;
  if (!ok) Fail(name == "-" ? "standard output" : name, why);
  return ok;
}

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
  command.settings.print_time = print_time;
  const Layout layout(command.settings);
  const std::string &path = command.path;

  PdfModule pdf;
  std::string why;
  if (command.pdf && !pdf.Open(command.pdf_options, layout, path, why)) return Fail("", why);
  struct stat input_stat;
  int in = OpenInput(path, input_stat, closed);
  if (in < 0) return -1;
  bool to_stdout = command.output ? std::strcmp(command.output, "-") == 0 || DescriptorNamed(command.output) == 1
                                  : path == "-";
  std::string name = to_stdout ? "-" : command.output ? command.output : ListingPathFor(path, command.pdf);
  ListingFile file(closed);
  int fd = to_stdout ? file.OpenStandardOutput(input_stat)
                     : file.Open(name, command.output, input_stat, ListingPermissions(in, input_stat));
  if (fd < 0) return -1;
  InStream input;
  OutStream out;
  input.Attach(in);
  if (command.pdf)
    pdf.Attach(out, fd);
  else
    out.Attach(fd);

  FILE *console = to_stdout ? stderr : stdout;
  if (!command.quiet) Banner(console, path, name, layout);
  long records = Composer(layout, out).PutListing(path, input);
  int read_err = input.err;
  input.Close();
  if (!Close(out, command.pdf ? &pdf : nullptr, name)) return -1;
  if (read_err) return Fail(path, std::strerror(read_err));
  if (!command.quiet) Report(console, records);
  if (!ConsoleOk(console)) return -1;  // the listing path keeps what it held
  return !file.Commit(why) ? Fail(name, why) : command.exit_zero ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc &) {
    return Fail("", "out of memory");  // the listing file, unwound, kept what it held
  }
}
