/*
 * Looks at a run's inputs, refuses the ones that would clash with what the run writes, and opens
 * the rest for listing or counting. The look stored in an Input ties the steps together: the early
 * checks compare it by device and inode with targets and console files, and opening compares it
 * again with the file then found. Opening is split in two, Admit reaching a verdict without
 * console or change to the input, and Tell reporting it and marking what is left out. An input
 * that its count kept open skips both and is read again through its descriptor.
 */
#include "run/inputs.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

#include "run/counter.h"
#include "run/opener.h"

namespace {

// The place a path names, as a key that two paths to one place share:
// its directory (by device and inode, or by its name when it cannot be
// looked at) and the name in it.
std::string PlaceKey(const std::string &path) {
  size_t at = path.rfind('/') + 1;  // 0 without a slash
  std::string dir = at ? path.substr(0, at) : "./";
  struct stat st;
  // With the directory's identity in the key, "a/x.qln" and "./a/x.qln" share one even before
  // x.qln exists, when the file itself has no inode to compare.
  if (stat(dir.c_str(), &st) == 0) dir = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/";
  return dir + path.substr(at);
}

// What a look at an input, "-" being standard input, saw; false when it cannot be looked at.
bool LookAt(const std::string &path, FileLook &look) {
  struct stat st;
  if ((path == "-" ? fstat(0, &st) : stat(path.c_str(), &st)) != 0) return false;
  look = FileLook(st);
  return true;
}

// A file's identity, its device and inode.
std::pair<dev_t, ino_t> Identity(const FileLook &look) { return {look.dev, look.ino}; }

// Whether an input whose status is `st` changed since it was counted.
bool ChangedSinceCount(const Input &in, const Counted &counted, const struct stat &st) {
  // Identity alone would miss a file rewritten in place, so its version must match the counted one
  // too.
  return !SameFile(FileLook(st), in.look) || !(FileVersion(st) == counted.version);
}

bool TellChanged(Console &console, const Input &in) { return console.Fail(in.path, "changed while it was listed"); }

// The input as its count left it open, attached to `stream` from its
// start, its status now in `st` (OpenToList).
bool ListKept(Console &console, Input &in, const Counted &counted, InStream &stream, struct stat &st) {
  // Taken out of the input first, so that either failure below closes the descriptor on return; on
  // success the stream takes it over.
  Descriptor fd = std::move(in.kept);
  if (fstat(fd.get(), &st) != 0) return console.Fail(in.path, std::strerror(errno));
  if (ChangedSinceCount(in, counted, st)) return TellChanged(console, in);
  stream.Attach(fd.Take());
  stream.ReadFrom(0);
  if (st.st_size > 0) stream.Expect(size_t(st.st_size));
  return true;
}

// The input is marked rather than removed, as callers pair inputs with counts and names by index.
void LeaveOut(const Command &c, Console &console, Input &in, const char *what) {
  if (!c.quiet) console.Fail(in.path, std::string(what) + ", left out");
  in.left_out = true;
}

}  // namespace

std::string ListingPathFor(const std::string &src, bool pdf) {
  size_t base = src.rfind('/');
  base = base == std::string::npos ? 0 : base + 1;
  // Leading dots belong to the name: in "src/.conf.d.txt" the search starts at the "c", stops at
  // the dot after "conf", and gives "src/.conf.qln".
  size_t dot = src.find_first_not_of('.', base);
  if (dot != std::string::npos) dot = src.find('.', dot);
  // Where no dot was found, npos keeps the whole name: "Makefile" gives "Makefile.qln".
  return src.substr(0, dot) + (pdf ? ".pdf" : ".qln");
}

bool LeavesOutNonText(const Command &c) { return c.several && !c.all; }


bool OpenToList(const Command &c, Console &console, Input &in, InStream &stream, struct stat &st, bool sift,
                bool twice, ListingFile *listing, Opener *ahead, const Counted *counted) {
  // A kept input must come with its count, which is dereferenced here unchecked.
  if (in.kept.get() >= 0) return ListKept(console, in, *counted, stream, st);
  return Tell(c, console, in, Admit(c, in, stream, st, sift, twice, listing != nullptr, ahead, counted), listing);
}

Admission Admit(const Command &c, const Input &in, InStream &stream, struct stat &st, bool sift, bool twice,
                bool permissions, Opener *ahead, const Counted *counted) {
  Admission a;
  Opened o;
  if (!ahead || !ahead->Take(in, o))
    o.failed = OpenInput(in.path, c.closed_at_start, twice, in.looked ? &in.look : nullptr, o.fd, o.st);
  else if (!o.failed && (o.failed = ReadyInput(in.path, o.fd, o.st)))  // what could not wait ahead
    o.fd = -1;
  // Copied before the failure is judged, because the directory test below reads the mode from it.
  st = o.st;
  if (o.failed) {
    a.verdict = sift && S_ISDIR(st.st_mode) ? Admission::kDirectory : Admission::kFailed;
    a.failed = std::move(o.failed);
    return a;
  }
  if (permissions) a.allowed = o.allowed_known ? o.allowed : ListingPermissions(o.fd, st);
  // The stream holds the descriptor from here on, so a refusal further down closes it through the
  // stream.
  stream.Attach(o.fd);
  if (S_ISREG(st.st_mode) && st.st_size > 0) stream.Expect(size_t(st.st_size));
  // ConsoleOnAnInput judged the file seen at the look; if the path now leads to another, that
  // answer no longer holds and the console is compared again.
  if ((a.failed = in.looked && !SameFile(in.look, FileLook(st)) ? ConsoleIsAnInput(FileLook(st)) : Failed()))
    a.verdict = Admission::kFailed;
  else if (counted && ChangedSinceCount(in, *counted, st))
    a.verdict = Admission::kChanged;
  else {
    a.narrows = permissions;  // as a file left out as not text narrows them too
    // Only what is buffered at the start is searched, so a NUL further on does not make a file
    // count as not text.
    if (sift && stream.Ensure(1) && std::memchr(stream.p, 0, size_t(stream.end - stream.p)))
      a.verdict = Admission::kNotText;
  }
  if (a.verdict != Admission::kListed) stream.Close();
  return a;
}

bool Tell(const Command &c, Console &console, Input &in, const Admission &admitted, ListingFile *listing) {
  switch (admitted.verdict) {
    case Admission::kFailed: return console.Fail(*admitted.failed);
    case Admission::kDirectory: LeaveOut(c, console, in, "a directory"); return false;
    case Admission::kChanged: return TellChanged(console, in);
    default: break;
  }
  // Comes before the return for what is not text, so that such a file still narrows the listing's
  // permissions.
  if (listing && admitted.narrows) listing->Allow(admitted.allowed);
  if (admitted.verdict == Admission::kNotText) {
    LeaveOut(c, console, in, "not text");
    return false;
  }
  return true;
}

bool StandardInputTwice(const std::vector<Input> &inputs) {
  return std::count_if(inputs.begin(), inputs.end(), [](const Input &in) { return in.path == "-"; }) > 1;
}

bool ListingsCollide(Console &console, const std::vector<Input> &inputs, const std::vector<std::string> &names) {
  // Keyed by identity, so a listing that reaches an input through a link is found too; emplace
  // keeps the first index when two inputs are one file.
  std::map<std::pair<dev_t, ino_t>, size_t> input_at;
  std::map<std::string, size_t> listed_at;
  struct stat st, out, err;
  for (size_t i = 0; i < inputs.size(); i++)
    if (inputs[i].looked) input_at.emplace(Identity(inputs[i].look), i);
    else if (inputs[i].path != "-" && stat(inputs[i].path.c_str(), &st) == 0) input_at.emplace(Identity(FileLook(st)), i);
  // Only regular files matter here: a terminal or a pipe is no file that a listing could
  // overwrite.
  bool out_file = fstat(1, &out) == 0 && S_ISREG(out.st_mode), err_file = fstat(2, &err) == 0 && S_ISREG(err.st_mode);
  for (size_t i = 0; i < inputs.size(); i++) {
    auto [other, fresh] = listed_at.emplace(names[i] == "-" ? "-" : PlaceKey(names[i]), i);
    if (!fresh)
      return !console.Fail(inputs[other->second].path + ", " + inputs[i].path,
                           "both would be listed to " + names[i] + " (--output=FILE lists them into one document)");
    // A target that does not exist yet can be neither an input nor a console file.
    if (names[i] == "-" || stat(names[i].c_str(), &st) != 0) continue;
    auto input = input_at.find(Identity(FileLook(st)));
    // Listing "a.qln" as text gives "a.qln" again, so its own index is found here; for "a.c"
    // beside an input "a.qln", the index is another's and the next test tells it.
    if (input != input_at.end() && input->second == i) return !console.Fail(names[i], "is the input file itself");
    if (input != input_at.end())
      return !console.Fail(inputs[i].path,
                           "its listing " + names[i] + " is " + inputs[input->second].path + ", an input");
    if (out_file && SameFile(st, out)) return !console.Fail(names[i], "is also standard output");
    if (err_file && SameFile(st, err)) return !console.Fail(names[i], "is also standard error");
  }
  return false;
}

bool ConsoleOnAnInput(Console &console, const std::vector<Input> &inputs) {
  // Taken once, before the loop, and compared with each input.
  ConsoleFiles files = LookAtConsole();
  FileLook look;
  for (const Input &in : inputs) {
    bool there = in.looked || LookAt(in.path, look);
    if (Failed f = there ? ConsoleIsAnInput(in.looked ? in.look : look, files) : Failed()) return !console.Fail(*f);
  }
  return false;
}

bool CheckDocumentInputs(Console &console, const std::string &name, const std::vector<Input> &inputs) {
  if (StandardInputTwice(inputs)) return console.Fail("-", "standard input named twice");
  struct stat target;
  FileLook look;
  bool exists = name == "-" ? fstat(1, &target) == 0 && S_ISREG(target.st_mode) : stat(name.c_str(), &target) == 0;
  for (const Input &in : inputs) {
    if (in.left_out) continue;
    // One that cannot be looked at is passed over here; opening it tells the failure.
    if (!in.looked && !LookAt(in.path, look)) continue;
    if (exists && SameFile(in.looked ? in.look : look, FileLook(target)))
      return console.Fail(name == "-" ? "standard output" : name, "is the input file itself");
  }
  return true;
}

bool AllReadable(Console &console, std::vector<Input> &inputs, Counter *counter) {
  constexpr size_t kTold = 64;  // inputs looked at between two words to the counter
  bool readable = true;
  uid_t user = geteuid();
  bool as_user = getuid() == user;  // access() asks as the real user
  for (size_t i = 0; i < inputs.size(); i++) {
    Input &in = inputs[i];
    if (!in.looked) in.looked = LookAt(in.path, in.look);
    // Told only after the looks up to this one are stored. With 150 inputs the counter hears 64,
    // 128 and, after the loop, 150.
    if (counter && (i + 1) % kTold == 0) counter->Looked(i + 1);
    if (in.path == "-") continue;
    // a regular file of ours that its owner may read needs no asking
    bool plainly = as_user && in.looked && S_ISREG(in.look.mode) && in.look.uid == user && (in.look.mode & S_IRUSR);
    // The loop goes on after a failure, so one run names all the unreadable inputs.
    if (!plainly && access(in.path.c_str(), R_OK) != 0) readable = console.CannotOpen(in.path);
  }
  if (counter) counter->Looked(inputs.size());
  return readable;
}

namespace {

// Whether a listing's target, "-" being standard output, is a terminal.
// A device that is named is opened to ask, as the listing would open it.
bool IsTerminal(const std::string &name) {
  int fd = name == "-" ? 1 : DescriptorNamed(name);
  if (fd >= 0) return isatty(fd);
  struct stat st;
  if (stat(name.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  // O_NONBLOCK keeps the open from waiting on a line's carrier, and O_NOCTTY keeps the terminal
  // from becoming the run's controlling one.
  fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  bool terminal = fd >= 0 && isatty(fd);
  if (fd >= 0) close(fd);
  return terminal;
}

}  // namespace

bool PdfToTerminal(const Command &c, Console &console) {
  bool from_stdin = std::find(c.paths.begin(), c.paths.end(), "-") != c.paths.end();
  // Empty when listings go only to files beside their inputs or to a print job, where no terminal
  // can be the target.
  std::string to = c.output ? c.output : from_stdin && !c.print ? "-" : "";
  if (!c.pdf || to.empty() || !IsTerminal(to)) return false;
  return !console.Fail(to == "-" || DescriptorNamed(to) == 1 ? "standard output" : to,
                       "is a terminal, where a PDF is not written");
}
