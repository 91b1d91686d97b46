// The inputs of a run: opened, left out when they are not text, and the
// checks made before anything is written.
#ifndef QLNCL_RUN_INPUTS_H
#define QLNCL_RUN_INPUTS_H

#include <string>
#include <sys/stat.h>
#include <vector>

#include "cli/console.h"
#include "cli/options.h"
#include "io/input.h"
#include "io/listing_file.h"
#include "io/stream.h"

// One input of the run: 72 bytes, of which a project of thousands of
// files holds one each.
struct Input {
  explicit Input(std::string path) : path(std::move(path)) {}
  std::string path;
  FileLook look;          // what the run saw of it (looked), as counted once it is
  Descriptor kept;        // open as the count left it, for the listing
  bool left_out = false;  // not text, in a run of several files
  bool looked = false;    // before anything was read, as `look` saw it then
};

// Whether a thread may open `in` ahead of its turn: a named input the
// run looked at as a regular file, neither left out nor kept open by its
// count.
inline bool OpensAhead(const Input &in) {
  return in.path != "-" && !in.left_out && in.kept.get() < 0 && in.looked && S_ISREG(in.look.mode);
}

// What a count of an input's listing found, and the input as it was
// counted; kept only by a run that counts.
struct Counted {
  long lines = 0, pages = 0;
  FileVersion version;
};

// The listing goes beside the input: the file name up to its first '.'
// (leading dots aside), then ".qln" (".pdf" for --pdf).  src/main.c gives
// src/main.qln.
std::string ListingPathFor(const std::string &src, bool pdf);

// Whether a run leaves out the inputs that are not text: several files,
// or a directory's (c.several), without --all.
bool LeavesOutNonText(const Command &c);

// Opens an input to list into `stream`, its status in `st`, what its
// listing may be read by narrowed by its own in `listing`; false when it
// cannot be read (told: anything but a regular file, when it is to be
// read `twice`; another file than was looked at, that the console writes
// to), or when it is left out (told unless quiet) while
// `sift`: a directory, or a file whose first block holds a NUL byte.  A
// counted input (`counted`, else null) is refused, told, when it changed
// since the count: another file, or another size, time of last change of
// its data or of its status.  One the count kept open (`counted` given,
// as it is for every counted input) is read again from its start,
// neither opened nor narrowed again.
// `ahead`, where not null, may have opened it already (run/opener.h).
class Opener;
bool OpenToList(const Command &c, Console &console, Input &in, InStream &stream, struct stat &st, bool sift,
                bool twice, ListingFile *listing, Opener *ahead = nullptr, const Counted *counted = nullptr);

// What opening an input to list found, before anything of it is told:
// OpenToList's two steps apart, so that an input may be opened and
// looked at in another thread and what it found told in order.
struct Admission {
  enum Verdict { kListed, kFailed, kDirectory, kChanged, kNotText };
  Verdict verdict = kListed;
  Failed failed;          // kFailed: told as it is
  bool narrows = false;   // `allowed` narrows what the listing may be read by
  Permissions allowed;
};
// The first step: `in` (not one the count kept open) opened into
// `stream`, as OpenToList opens it, what it lets the listing be read by
// found where `permissions`; the stream is closed unless it is listed.
Admission Admit(const Command &c, const Input &in, InStream &stream, struct stat &st, bool sift, bool twice,
                bool permissions, Opener *ahead = nullptr, const Counted *counted = nullptr);
// The second: what `admitted` found told (a directory or not text left
// out), the listing's bits narrowed; true when the input is listed.
bool Tell(const Command &c, Console &console, Input &in, const Admission &admitted, ListingFile *listing);

// Whether standard input ("-") is named more than once: it reads once.
bool StandardInputTwice(const std::vector<Input> &inputs);

// What cannot be listed as asked is refused before anything is written:
// two inputs whose listings would be one file, a listing that would be an
// input, or the file that standard output or standard error writes to.
// True, told, when they would.  (ConsoleOnAnInput looks at the console.)
bool ListingsCollide(Console &console, const std::vector<Input> &inputs, const std::vector<std::string> &names);

// True, told, when standard output or standard error writes to any of
// the inputs: console text would land in what is listed.
bool ConsoleOnAnInput(Console &console, const std::vector<Input> &inputs);

// Looks at a document's inputs before anything is written; false, told,
// when the document would be one of them (standard output too, where it
// is a file).
bool CheckDocumentInputs(Console &console, const std::string &name, const std::vector<Input> &inputs);

// Looks at each input of a document once, before anything is told of
// it, and keeps what it saw; tells each that cannot be read, all of them
// before the run fails; false when any cannot.  `counter`, where not
// null, is told of the inputs looked at as it goes (run/counter.h).
class Counter;
bool AllReadable(Console &console, std::vector<Input> &inputs, Counter *counter = nullptr);

// A PDF is never written to a terminal: true, told, when the run's
// document, or the listing of standard input, would go to one.
bool PdfToTerminal(const Command &c, Console &console);

#endif
