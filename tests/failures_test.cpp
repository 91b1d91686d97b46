// Failures: each one is told on standard error, ends with status 255 and
// leaves every file as it was, with no temporary file left behind.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "helpers.h"
#include "io/stream.h"

namespace {

// Makes the program fail in many ways and checks that it says so and leaves the files alone. A row
// of kFailures gives the command line, a setup for the directory and the expected error text;
// ToldAndStopped prepares a fresh directory, records its files, runs the program once and compares
// what is left with that record. The tests after the table take cases of another shape: help and
// version runs, a pseudo-terminal, and a failed read met directly by InStream. /dev/full serves as
// the disk without room, since a write to it fails with ENOSPC.
struct FailCase {
  // Also the last part of the test's name, so it must be unique in the table and made of letters,
  // digits and underscores.
  const char *name;
  std::vector<std::string> args;  // the input d.c holds "text\n" unless `setup` says otherwise
  std::function<void(const TempDir &)> setup;  // may skip the test, or fail it, with a fatal assertion
  // Handed to RunQlncl as its env option; the rows here use it for SOURCE_DATE_EPOCH alone.
  std::vector<std::string> env;
  // Compared with the whole of standard error, final line end included. Some messages have none:
  // nope.c as the only input is told without a line end, while the same message in a run with
  // --output=doc.qln ends in one.
  std::string err;
  std::vector<std::string> absent = {};  // files that must not be made
  std::string stdout_to = {};            // standard output: a file under the test's directory, or a device
  bool close_std = false;                // standard input and output closed at start
};

// The setup of a row that needs no more than d.c. The test calls setup without checking it, and an
// empty std::function would throw std::bad_function_call, so a row has to name this one rather
// than leave the place empty.
void Nothing(const TempDir &) {}

// Takes the target first, as create_symlink does. The target is stored as given, so a relative one
// such as d.c is looked up from the link's own directory, not from the one the tests run in.
void Symlink(const std::string &target, const fs::path &link) { fs::create_symlink(target, link); }

// /dev/full's device node at `file`.  Making one needs privilege (root,
// CAP_MKNOD), and a file system mounted nodev makes it useless: the test
// is skipped, saying which.
void FullDevice(const fs::path &file) {
  // On Linux the pair 1, 7 is the device number of /dev/full. S_IFCHR makes the node a character
  // device, which is what the row with a device at the listing's path needs.
  if (mknod(file.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    // Saved at once, because the calls that build the message below may change errno.
    int err = errno;
    // Only a lack of privilege skips the test; any other error from mknod is a real failure. Both
    // macros return from this function alone, so the test body has to ask afterwards whether to go
    // on.
    if (err == EPERM) GTEST_SKIP() << "cannot make a device node here (mknod: " << std::strerror(err) << ")";
    FAIL() << "mknod " << file << ": " << std::strerror(err);
  }
  // Opening is the probe for a nodev mount: there mknod can succeed and the open still fails.
  // Nothing is written, so the device's own ENOSPC does not come into it.
  int fd = open(file.c_str(), O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "a device node cannot be opened here (" << std::strerror(errno) << ")";
  close(fd);
}

// The ends of messages that several rows share; a row puts the option and the quoted value in
// front. They must stay above kFailures, since objects of one file are initialized in the order of
// their definitions and the rows join these strings. This one also answers numbers that a 64-bit
// time can hold: 67767976233532800 is the start of the year 2147483648 in UTC, one past the
// largest 32-bit int.
const std::string kEpoch = ": not a time in seconds since the epoch\n";
// Both ends of the range are tried from outside, with -1 and 257. Text after the digits, a plus
// sign and an empty value get the same answer, so 8x is not read as 8 the way the positional
// settings read 72abc as 72.
const std::string kTabs = ": must be a whole number from 0 to 256\n";
// Shared by a number without a unit (12), an unknown unit (1ft), a negative length (-1mm) and a
// unit without digits (.mm). A well-formed length too large for the paper, such as 30cm, has a
// message of its own.
const std::string kLength = ": must be a length: a number and its unit, mm, cm, in or pt (as 12mm)\n";
// Told when an item does not begin with a page: 0, first, or the empty item in 1,,2. Ranges that
// begin well and then go wrong, such as 3-1, 1-2-3 and 2-x, each have their own message.
const std::string kPage = ": a page is a number from 1, or r and a number (r1 is the last page)\n";

// A row lists name, args, setup, env and err, and then, where needed, absent, stdout_to and
// close_std; an empty pair of braces holds the place of one that is skipped. Where two things are
// wrong, the expected message fixes the order of the checks: missing.c with line length 5 is told
// about the length, and --landscape with missing.c about --pdf. The two plain full-device rows
// differ in size: five bytes can wait in a buffer until the close, 4194304 bytes of x are meant to
// fail on the way.
const FailCase kFailures[] = {
    // A listing that cannot be written ends the run at the first failed write.
    {"listing_full_at_close", {"--output=/dev/full", "d.c"}, Nothing, {}, "qlncl: /dev/full: No space left on device\n"},
    {"listing_full_midway", {"--output=/dev/full", "d.c"},
     [](auto &d) { WriteFile(d / "d.c", std::string(4 << 20, 'x') + "\n"); }, {},
     "qlncl: /dev/full: No space left on device\n"},
    {"listing_link_to_full", {"--output=full", "d.c"}, [](auto &d) { Symlink("/dev/full", d / "full"); }, {},
     "qlncl: full: No space left on device\n"},
    // At a derived path only a regular file, a link or nothing is replaced.
    {"listing_path_is_a_device", {"d.c"},
     [](auto &d) { FullDevice(d / "d.qln"); }, {},
     "qlncl: d.qln: is a device, not a regular file\n"},
    {"listing_path_is_a_fifo", {"d.c"}, [](auto &d) { ASSERT_EQ(0, mkfifo((d / "d.qln").c_str(), 0622)); }, {},
     "qlncl: d.qln: is a FIFO, not a regular file\n"},
    {"endless_input_to_a_full_listing", {"--output=/dev/full", "/dev/zero"}, Nothing, {},
     "qlncl: /dev/full: No space left on device\n"},
    {"huge_top_margin_to_a_full_listing", {"--output=/dev/full", "d.c", "80", "60", "0", "2147483647"}, Nothing, {},
     "qlncl: /dev/full: No space left on device\n"},
    // The input is never overwritten, nor is a console stream written into the listing.
    {"output_names_the_input", {"--output=d.c", "d.c"}, Nothing, {}, "qlncl: d.c: is the input file itself\n"},
    {"output_symlink_to_input", {"--output=l.txt", "d.c"}, [](auto &d) { Symlink("d.c", d / "l.txt"); }, {},
     "qlncl: l.txt: is the input file itself\n"},
    {"output_hard_link_to_input", {"--output=h.txt", "d.c"}, [](auto &d) { fs::create_hard_link(d / "d.c", d / "h.txt"); },
     {}, "qlncl: h.txt: is the input file itself\n"},
    {"standard_output_is_the_input", {"--output=-", "d.c"}, Nothing, {}, "qlncl: standard output: is the input file itself\n",
     {}, "d.c"},
    {"standard_output_is_the_input_device", {"--output=-", "/dev/zero"}, Nothing, {},
     "qlncl: standard output: is the input file itself\n", {}, "/dev/zero"},
    {"console_is_the_input", {"d.c"}, Nothing, {}, "qlncl: standard output: is the input file itself\n", {"d.qln"},
     "d.c"},
    {"dev_stdout_is_the_input", {"--output=/dev/stdout", "d.c"}, Nothing, {},
     "qlncl: standard output: is the input file itself\n", {}, "d.c"},
    {"standard_output_is_the_listing", {"d.c"}, [](auto &d) { WriteFile(d / "d.qln", "old listing\n"); }, {},
     "qlncl: d.qln: is also standard output\n", {}, "d.qln"},
    {"standard_output_full", {"--quiet", "--output=-", "d.c"}, Nothing, {}, "qlncl: standard output: No space left on device\n",
     {"d.qln"}, "/dev/full"},
    // A console that fails keeps the old listing: the listing is put in place last.
    {"console_full_keeps_the_old_listing", {"d.c"}, [](auto &d) { WriteFile(d / "d.qln", kOldListing); }, {},
     "qlncl: standard output: No space left on device\n", {}, "/dev/full"},
    // A standard descriptor closed at start is neither the listing nor the input.
    {"listing_to_closed_standard_output", {"--output=-", "d.c"}, Nothing, {}, "qlncl: standard output: is closed\n",
     {"d.qln"}, {}, true},
    {"listing_to_closed_dev_stdout", {"--output=/dev/stdout", "d.c"}, Nothing, {},
     "qlncl: standard output: is closed\n", {"d.qln"}, {}, true},
    {"input_from_closed_standard_input", {"--output=out", "-"}, Nothing, {}, "qlncl: standard input: is closed\n",
     {"out"}, {}, true},
    // Control characters of a name are shown as '?' on the console.
    {"control_characters_in_a_missing_name", {"e\033[31m\n.c"}, Nothing, {},
     "Cannot open the specified file: e?[31m?.c"},
    {"control_characters_in_a_refused_name", {"--output=l\033]0;t\a\xc2\x9b", "d.c"},
     [](auto &d) { Symlink("d.c", d / "l\033]0;t\a\xc2\x9b"); }, {}, "qlncl: l?]0;t??: is the input file itself\n"},
    {"output_empty", {"--output=", "d.c"}, Nothing, {}, "qlncl: --output '': must name a file, or - for standard output\n",
     {"d.qln"}},
    {"output_without_value", {"--output"}, Nothing, {}, "qlncl: --output: needs a value\n"},
    {"listing_named_like_input", {"notes.qln"}, [](auto &d) { WriteFile(d / "notes.qln", "keep me\n"); }, {},
     "qlncl: notes.qln: is the input file itself\n"},
    {"listing_symlink_to_input", {"d.c"}, [](auto &d) { Symlink("d.c", d / "d.qln"); }, {},
     "qlncl: d.qln: is the input file itself\n"},
    {"listing_hard_link_to_input", {"d.c"}, [](auto &d) { fs::create_hard_link(d / "d.c", d / "d.qln"); }, {},
     "qlncl: d.qln: is the input file itself\n"},
    {"input_missing", {"nope.c"}, Nothing, {}, "Cannot open the specified file: nope.c", {"nope.qln"}},
    {"input_is_an_empty_directory", {"src.c"}, [](auto &d) { fs::create_directory(d / "src.c"); }, {},
     "qlncl: src.c: holds no file to list\nqlncl: no file to list\n", {"src.qln"}},
    {"listing_is_directory", {"d.c"}, [](auto &d) { fs::create_directory(d / "d.qln"); }, {},
     "Cannot open the specified file: d.qln"},
    {"read_fails", {"mem.c"}, [](auto &d) { Symlink("/proc/self/mem", d / "mem.c"); }, {},
     "qlncl: mem.c: Input/output error\n"},
    {"line_length_7", {"d.c", "7"}, Nothing, {}, "qlncl: line length '7': must be at least 8\n", {"d.qln"}},
    {"line_length_past_int", {"d.c", "2147483648"}, Nothing, {},
     "qlncl: line length '2147483648': out of range\n", {"d.qln"}},
    {"page_length_below_int", {"d.c", "80", "-2147483649"}, Nothing, {},
     "qlncl: page length '-2147483649': out of range\n", {"d.qln"}},
    {"top_margin_many_digits", {"d.c", "80", "60", "0", "99999999999999999999999"}, Nothing, {},
     "qlncl: top margin '99999999999999999999999': out of range\n", {"d.qln"}},
    {"settings_checked_before_files", {"missing.c", "5"}, Nothing, {},
     "qlncl: line length '5': must be at least 8\n"},
    // A file whose name begins like a number, in a setting's place, is refused rather than read as one.
    {"file_as_the_line_length", {"d.c", "2024-notes.txt"}, [](auto &d) { WriteFile(d / "2024-notes.txt", "n\n"); }, {},
     "qlncl: 2024-notes.txt: a file or the line length? write ./2024-notes.txt to list it\n",
     {"d.qln", "2024-notes.qln"}},
    {"directory_as_the_top_margin", {"d.c", "72", "60", "0", "1st"},
     [](auto &d) { fs::create_directory(d / "1st"); }, {},
     "qlncl: 1st: a file or the top margin? write ./1st to list it\n", {"d.qln"}},
    {"epoch_not_a_number", {"d.c"}, Nothing, {"SOURCE_DATE_EPOCH=abc"}, "qlncl: SOURCE_DATE_EPOCH 'abc'" + kEpoch,
     {"d.qln"}},
    {"epoch_empty", {"d.c"}, Nothing, {"SOURCE_DATE_EPOCH="}, "qlncl: SOURCE_DATE_EPOCH ''" + kEpoch, {"d.qln"}},
    {"epoch_trailing_text", {"d.c"}, Nothing, {"SOURCE_DATE_EPOCH=12x"}, "qlncl: SOURCE_DATE_EPOCH '12x'" + kEpoch,
     {"d.qln"}},
    {"epoch_leading_blank", {"d.c"}, Nothing, {"SOURCE_DATE_EPOCH= 12"}, "qlncl: SOURCE_DATE_EPOCH ' 12'" + kEpoch,
     {"d.qln"}},
    {"epoch_past_time_t", {"d.c"}, Nothing, {"SOURCE_DATE_EPOCH=99999999999999999999"},
     "qlncl: SOURCE_DATE_EPOCH '99999999999999999999'" + kEpoch, {"d.qln"}},
    // Options are checked before any file is opened.
    {"tabs_negative", {"--tabs=-1", "d.c"}, Nothing, {}, "qlncl: --tabs '-1'" + kTabs, {"d.qln"}},
    {"tabs_not_a_number", {"--tabs=abc", "d.c"}, Nothing, {}, "qlncl: --tabs 'abc'" + kTabs, {"d.qln"}},
    {"tabs_trailing_text", {"--tabs", "8x", "d.c"}, Nothing, {}, "qlncl: --tabs '8x'" + kTabs, {"d.qln"}},
    {"tabs_past_256", {"--tabs=257", "d.c"}, Nothing, {}, "qlncl: --tabs '257'" + kTabs, {"d.qln"}},
    {"tabs_empty", {"--tabs=", "d.c"}, Nothing, {}, "qlncl: --tabs ''" + kTabs, {"d.qln"}},
    {"tabs_signed", {"--tabs=+8", "d.c"}, Nothing, {}, "qlncl: --tabs '+8'" + kTabs, {"d.qln"}},
    {"tabs_without_value", {"--tabs"}, Nothing, {}, "qlncl: --tabs: needs a value\n"},
    {"unknown_option", {"--wide", "d.c"}, Nothing, {}, "qlncl: --wide: unknown option\n", {"d.qln"}},
    {"unknown_option_with_value", {"--color=always", "d.c"}, Nothing, {}, "qlncl: --color: unknown option\n",
     {"d.qln"}},
    {"flag_with_value", {"--quiet=yes", "d.c"}, Nothing, {}, "qlncl: --quiet: takes no value\n", {"d.qln"}},
    {"option_checked_before_help", {"--bogus"}, Nothing, {}, "qlncl: --bogus: unknown option\n"},
    // Several files: what cannot be listed as asked is refused before anything is written.
    {"listings_collide", {"crlf.c", "crlf.py"}, [](auto &d) { WriteFile(d / "crlf.c", "c\n"), WriteFile(d / "crlf.py", "p\n"); },
     {}, "qlncl: crlf.c, crlf.py: both would be listed to crlf.qln (--output=FILE lists them into one document)\n",
     {"crlf.qln"}},
    {"same_file_twice", {"d.c", "./d.c", "d.c"}, Nothing, {},
     "qlncl: d.c, ./d.c: both would be listed to ./d.qln (--output=FILE lists them into one document)\n", {"d.qln"}},
    {"same_place_by_two_names", {"d.c", "sub/../d.c"}, [](auto &d) { fs::create_directory(d / "sub"); }, {},
     "qlncl: d.c, sub/../d.c: both would be listed to sub/../d.qln (--output=FILE lists them into one document)\n",
     {"d.qln"}},
    {"standard_output_is_a_later_input", {"--output=-", "d.c", "e.c"}, [](auto &d) { WriteFile(d / "e.c", "e\n"); },
     {}, "qlncl: standard output: is the input file itself\n", {}, "e.c"},
    {"standard_output_document_unreadable_input", {"--output=-", "d.c", "nope.c"}, Nothing, {},
     "Cannot open the specified file: nope.c\n", {}, "out.txt"},
    {"standard_input_twice_in_a_document", {"--output=doc.qln", "d.c", "-", "-"}, Nothing, {},
     "qlncl: -: standard input named twice\n", {"doc.qln"}},
    {"standard_input_twice_printed", {"--print=q", "-", "d.c", "-"}, Nothing, {},
     "qlncl: -: standard input named twice\n", {"d.pdf"}},
    // Every console stream is compared with every input.
    {"standard_output_is_a_later_document_input", {"--output=doc.qln", "d.c", "e.c"},
     [](auto &d) { WriteFile(d / "e.c", "e\n"); }, {}, "qlncl: standard output: is the input file itself\n", {"doc.qln"},
     "e.c"},
    {"standard_output_is_a_later_listed_input", {"d.c", "e.c"}, [](auto &d) { WriteFile(d / "e.c", "e\n"); }, {},
     "qlncl: standard output: is the input file itself\n", {"d.qln", "e.qln"}, "e.c"},
    // An input that must be read twice is looked at before it is read: a FIFO is refused, its writer left waiting.
    {"contents_of_a_fifo", {"--contents", "--output=doc.qln", "d.c", "ff"},
     [](auto &d) { ASSERT_EQ(0, mkfifo((d / "ff").c_str(), 0644)); }, {},
     "qlncl: ff: not a regular file, that --contents and r in --pages can read twice\n", {"doc.qln"}},
    {"pages_from_the_end_of_a_fifo", {"--quiet", "--pages=r1", "d.c", "ff"},
     [](auto &d) { ASSERT_EQ(0, mkfifo((d / "ff").c_str(), 0644)); }, {},
     "qlncl: ff: not a regular file, that --contents and r in --pages can read twice\n", {"ff.qln"}},
    {"pages_from_the_end_of_a_device", {"--pages=r1", "--output=doc.qln", "/dev/zero"}, Nothing, {},
     "qlncl: /dev/zero: not a regular file, that --contents and r in --pages can read twice\n", {"doc.qln"}},
    // A derived path replaces only a listing of this tool; --output replaces what it names.
    {"derived_path_is_not_a_listing", {"d.c"}, [](auto &d) { WriteFile(d / "d.qln", "my notes\n"); }, {},
     "qlncl: d.qln: exists and is not a listing; --output names a file to replace\n"},
    {"derived_path_of_another_input_is_not_a_listing", {"--quiet", "a.c", "d.c"},
     [](auto &d) { WriteFile(d / "a.c", "a\n"), WriteFile(d / "d.qln", "\n\n   Filed notes\n"); }, {},
     "qlncl: d.qln: exists and is not a listing; --output names a file to replace\n"},
#ifdef QLNCL_PDF
    {"derived_pdf_path_is_not_a_listing", {"--quiet", "--pdf", "manual.md"},
     [](auto &d) {
       // The input of this row; its derived listing is manual.pdf, the file made next. The d.c
       // that the test body writes is not named on the command line.
       WriteFile(d / "manual.md", "# Manual\n");
       // A PDF that names qlncl as its Creator and is still no listing of this tool: that entry
       // alone must not be enough to have the file replaced. The test's record of the directory
       // shows that its bytes stay as they are.
       WriteFile(d / "manual.pdf", "%PDF-1.4\n1 0 obj\n<< /Creator (qlncl) >>\nendobj\ntrailer\n<< /Info 1 0 R >>\n%%EOF\n");
     },
     {}, "qlncl: manual.pdf: exists and is not a listing; --output names a file to replace\n"},
    // A failing disk is told as itself, not as an input that changed.
    {"pdf_contents_to_a_full_device", {"--quiet", "--pdf", "--contents", "--output=/dev/full", "d.c", "d.c"},
     [](auto &d) {
       // Builds 5000 lines of a number and its square, from "0 0" to "4999 24990001", 64264 bytes
       // in all. The lines differ from one another, so they do not shrink under compression as a
       // repeated line would. The row names the file twice and asks for contents, so a full device
       // has to be told apart from an input that changed between readings.
       std::string lines;
       for (long i = 0; i < 5000; i++) lines += std::to_string(i) + " " + std::to_string(i * i) + "\n";
       // Replaces the one line that the test body put into d.c before calling setup.
       WriteFile(d / "d.c", lines);
     },
     {}, "qlncl: /dev/full: No space left on device\n"},
#endif
    {"later_listing_is_its_input", {"d.c", "z.qln"}, [](auto &d) { WriteFile(d / "z.qln", "z\n"); }, {},
     "qlncl: z.qln: is the input file itself\n", {"d.qln"}},
    {"later_listing_is_standard_output", {"d.c", "e.c"}, [](auto &d) { WriteFile(d / "e.c", "e\n"); }, {},
     "qlncl: e.qln: is also standard output\n", {"d.qln"}, "e.qln"},
#ifdef QLNCL_PDF
    {"pdf_document_to_a_full_device", {"--quiet", "--pdf", "--output=/dev/full", "d.c", "d.c"}, Nothing, {},
     "qlncl: /dev/full: No space left on device\n"},
    {"pdf_full_midway", {"--quiet", "--pdf", "--output=/dev/full", "d.c"},
     [](auto &d) {
       // The same 64264 bytes as in the contents row, here for one input and no contents. At 60
       // lines a page they fill more than 80 pages, so the device can refuse a write while pages
       // are still to come; the row above, with its five-byte inputs, has hardly anything to
       // write.
       std::string lines;
       for (long i = 0; i < 5000; i++) lines += std::to_string(i) + " " + std::to_string(i * i) + "\n";
       WriteFile(d / "d.c", lines);
     },
     {},
     "qlncl: /dev/full: No space left on device\n"},
#endif
    {"listing_is_another_input", {"d.c", "d.qln"}, [](auto &d) { WriteFile(d / "d.qln", "an input\n"); }, {},
     "qlncl: d.c: its listing d.qln is d.qln, an input\n"},
    {"document_unreadable_inputs_all_told", {"--output=doc.qln", "nope.c", "d.c", "gone.c"}, Nothing, {},
     "Cannot open the specified file: nope.c\nCannot open the specified file: gone.c\n", {"doc.qln"}},
    {"contents_unreadable_inputs_all_told", {"--contents", "--output=doc.qln", "nope.c", "d.c", "gone.c"}, Nothing, {},
     "Cannot open the specified file: nope.c\nCannot open the specified file: gone.c\n", {"doc.qln"}},
    {"document_unreadable_input", {"--output=doc.qln", "d.c", "nope.c", "e.c"},
     [](auto &d) { WriteFile(d / "doc.qln", "old\n"), WriteFile(d / "e.c", "e\n"); }, {},
     "Cannot open the specified file: nope.c\n", {"nope.qln", "d.qln", "e.qln"}},
    {"document_is_a_later_input", {"--output=e.c", "d.c", "e.c"}, [](auto &d) { WriteFile(d / "e.c", "e\n"); }, {},
     "qlncl: e.c: is the input file itself\n"},
    {"contents_without_output", {"--contents", "d.c"}, Nothing, {}, "qlncl: --contents: needs --output: one document\n",
     {"d.qln"}},
    {"contents_of_standard_input", {"--contents", "--output=doc.qln", "d.c", "-"}, Nothing, {},
     "qlncl: -: standard input cannot be read twice, as --contents and r in --pages need\n", {"doc.qln"}},
    {"null_without_files_from", {"--null", "d.c"}, Nothing, {}, "qlncl: --null: needs --files-from\n", {"d.qln"}},
    {"files_from_missing", {"--files-from=nope.txt"}, Nothing, {},
     "qlncl: --files-from 'nope.txt': No such file or directory\n"},
    {"files_from_names_none", {"--files-from=empty.txt"}, [](auto &d) { WriteFile(d / "empty.txt", "\n\n"); }, {},
     "qlncl: no file to list\n"},
    {"files_from_given_twice", {"--files-from=a", "--files-from=b"}, Nothing, {},
     "qlncl: --files-from 'b': may be given once\n"},
    {"standard_input_list_and_file", {"--files-from=-", "-"}, Nothing, {},
     "qlncl: -: standard input is the list of files (--files-from=-)\n"},
    // A list of names is read as lines (or NUL-ended names) of bounded length, from a file or a pipe.
    {"files_from_nul_inside_a_line", {"--files-from=list"},
     [](auto &d) { WriteFile(d / "list", std::string("d.c\nd.c\0junk\n", 14)); }, {},
     "qlncl: --files-from 'list', line 2: holds a NUL byte (--null reads names ended by one)\n", {"d.qln"}},
    {"files_from_dash_line", {"--files-from=list"}, [](auto &d) { WriteFile(d / "list", "d.c\n\n-\n"); }, {},
     "qlncl: --files-from 'list', line 3: - would be standard input, named on the command line only (a file "
     "named - is ./-)\n", {"d.qln"}},
    {"files_from_dash_name", {"--files-from=list", "--null"}, [](auto &d) { WriteFile(d / "list", std::string("-\0", 2)); },
     {}, "qlncl: --files-from 'list', name 1: - would be standard input, named on the command line only (a file "
     "named - is ./-)\n", {"d.qln"}},
    {"files_from_name_too_long", {"--files-from=list"},
     [](auto &d) { WriteFile(d / "list", "d.c\n" + std::string(5000, 'n') + "\n"); }, {},
     "qlncl: --files-from 'list', line 2: File name too long\n", {"d.qln"}},
    {"files_from_dev_zero", {"--files-from=/dev/zero"}, Nothing, {},
     "qlncl: --files-from '/dev/zero': is a device, not a list of file names\n"},
    {"files_from_dev_zero_null", {"--null", "--files-from=/dev/zero"}, Nothing, {},
     "qlncl: --files-from '/dev/zero': is a device, not a list of file names\n"},
    {"files_from_closed_standard_input", {"--files-from=-"}, Nothing, {}, "qlncl: standard input: is closed\n", {},
     {}, true},
    {"pages_zero", {"--pages=0", "d.c"}, Nothing, {}, "qlncl: --pages '0'" + kPage, {"d.qln"}},
    {"pages_not_a_number", {"--pages=first", "d.c"}, Nothing, {}, "qlncl: --pages 'first'" + kPage, {"d.qln"}},
    {"pages_empty_item", {"--pages=1,,2", "d.c"}, Nothing, {}, "qlncl: --pages '1,,2'" + kPage, {"d.qln"}},
    {"pages_backwards", {"--pages=3-1", "d.c"}, Nothing, {}, "qlncl: --pages '3-1': a range runs backwards\n",
     {"d.qln"}},
    {"pages_backwards_from_the_end", {"--pages=r1-r3", "d.c"}, Nothing, {},
     "qlncl: --pages 'r1-r3': a range runs backwards\n", {"d.qln"}},
    {"pages_two_dashes", {"--pages=1-2-3", "d.c"}, Nothing, {},
     "qlncl: --pages '1-2-3': pages and ranges are separated by commas\n", {"d.qln"}},
    {"pages_bad_end", {"--pages=2-x", "d.c"}, Nothing, {},
     "qlncl: --pages '2-x': a range ends in a page, or runs to the last\n", {"d.qln"}},
    {"pages_past_the_document", {"--pages=2", "d.c"}, Nothing, {}, "qlncl: --pages: keeps no page of d.qln\n",
     {"d.qln"}},
    {"pages_past_a_document", {"--output=doc.qln", "--pages=3-", "d.c", "d.c"}, Nothing, {},
     "qlncl: --pages: keeps no page of doc.qln\n", {"doc.qln"}},
    // An option that belongs to PDF does nothing for a text listing: it is refused.
    {"paper_without_pdf", {"--paper=zzz", "d.c"}, Nothing, {}, "qlncl: --paper: needs --pdf\n", {"d.qln"}},
    {"landscape_without_pdf", {"--landscape", "d.c"}, Nothing, {}, "qlncl: --landscape: needs --pdf\n", {"d.qln"}},
    {"font_without_pdf", {"--font=Foo", "d.c"}, Nothing, {}, "qlncl: --font: needs --pdf\n", {"d.qln"}},
    {"highlight_without_pdf", {"--highlight=none", "d.c"}, Nothing, {}, "qlncl: --highlight: needs --pdf\n",
     {"d.qln"}},
    {"language_without_pdf", {"--language=C", "d.c"}, Nothing, {}, "qlncl: --language: needs --pdf\n", {"d.qln"}},
    {"theme_without_pdf", {"--theme=Printing", "d.c"}, Nothing, {}, "qlncl: --theme: needs --pdf\n", {"d.qln"}},
    {"up_without_pdf", {"--up=2", "d.c"}, Nothing, {}, "qlncl: --up: needs --pdf\n", {"d.qln"}},
    {"first_pdf_option_named", {"--up=2", "--paper=a4", "d.c"}, Nothing, {}, "qlncl: --up: needs --pdf\n"},
    {"needs_pdf_before_a_missing_file", {"--landscape", "missing.c"}, Nothing, {}, "qlncl: --landscape: needs --pdf\n"},
    // So does one that belongs to a print job without --print; a bad one is refused before the scheduler is asked.
    {"copies_without_print", {"--copies=2", "d.c"}, Nothing, {}, "qlncl: --copies: needs --print\n", {"d.qln"}},
    {"sides_without_pdf", {"--sides=one-sided", "d.c"}, Nothing, {}, "qlncl: --sides: needs --pdf\n", {"d.qln"}},
    {"binding_without_pdf", {"--binding=1cm", "d.c"}, Nothing, {}, "qlncl: --binding: needs --pdf\n", {"d.qln"}},
    {"print_option_without_print", {"--print-option=media=a4", "d.c"}, Nothing, {},
     "qlncl: --print-option: needs --print\n", {"d.qln"}},
    {"copies_zero", {"--print", "--copies=0", "d.c"}, Nothing, {},
     "qlncl: --copies '0': must be a whole number, at least 1\n", {"d.pdf"}},
    {"copies_past_int", {"--print", "--copies=2147483648", "d.c"}, Nothing, {},
     "qlncl: --copies '2147483648': must be a whole number, at least 1\n", {"d.pdf"}},
    {"sides_other", {"--print", "--sides=duplex", "d.c"}, Nothing, {},
     "qlncl: --sides 'duplex': must be one-sided, two-sided-long-edge or two-sided-short-edge\n", {"d.pdf"}},
    {"print_option_without_value", {"--print", "--print-option=media", "d.c"}, Nothing, {},
     "qlncl: --print-option 'media': must be NAME=VALUE\n", {"d.pdf"}},
    {"print_option_without_name", {"--print", "--print-option==a4", "d.c"}, Nothing, {},
     "qlncl: --print-option '=a4': must be NAME=VALUE\n", {"d.pdf"}},
    {"binding_without_unit", {"--pdf", "--binding=12", "d.c"}, Nothing, {}, "qlncl: --binding '12'" + kLength,
     {"d.pdf"}},
    {"binding_unknown_unit", {"--pdf", "--binding=1ft", "d.c"}, Nothing, {}, "qlncl: --binding '1ft'" + kLength,
     {"d.pdf"}},
    {"binding_negative", {"--pdf", "--binding=-1mm", "d.c"}, Nothing, {}, "qlncl: --binding '-1mm'" + kLength,
     {"d.pdf"}},
    {"binding_no_digits", {"--pdf", "--binding=.mm", "d.c"}, Nothing, {}, "qlncl: --binding '.mm'" + kLength,
     {"d.pdf"}},
    {"binding_wider_than_the_paper", {"--pdf", "--binding=30cm", "d.c"}, Nothing, {},
     "qlncl: --binding: a page of 80 columns and 60 lines does not fit the paper less the binding margin in a font "
     "of 1 pt or more\n", {"d.pdf"}},
    {"print_to_no_name", {"--print=", "d.c"}, Nothing, {},
     "qlncl: --print '': must name a destination, or be given without a value for the default one\n", {"d.pdf"}},
    {"up_3", {"--pdf", "--up=3", "d.c"}, Nothing, {}, "qlncl: --up '3': must be 1, 2 or 4\n", {"d.pdf"}},
    {"highlight_other", {"--pdf", "--highlight=on", "d.c"}, Nothing, {}, "qlncl: --highlight 'on': must be auto or none\n",
     {"d.pdf"}},
    {"language_without_highlighting", {"--pdf", "--highlight=none", "--language=C", "d.c"}, Nothing, {},
     "qlncl: --language: needs highlighting, which --highlight=none turns off\n", {"d.pdf"}},
    {"epoch_year_past_int", {"d.c"}, Nothing, {"SOURCE_DATE_EPOCH=67767976233532800"},
     "qlncl: SOURCE_DATE_EPOCH '67767976233532800'" + kEpoch, {"d.qln"}},
    {"epoch_past_calendar", {"d.c"}, Nothing, {"SOURCE_DATE_EPOCH=99999999999999999"},
     "qlncl: SOURCE_DATE_EPOCH '99999999999999999'" + kEpoch, {"d.qln"}},
};

// GoogleTest finds this by the type of its argument and prints the row's name for the parameter,
// not the bytes of the struct.
void PrintTo(const FailCase &c, std::ostream *os) { *os << c.name; }

// The rows run in a suite named CommandLines/Failure. The plain TEST(Failure, ...) cases further
// down belong to a suite named just Failure and do not use this class, so a member added here
// would not reach them.
class Failure : public ::testing::TestWithParam<FailCase> {};

// The order matters: d.c, then the row's setup, then the record of the files, then the run. A
// record taken before the setup would miss the files it makes and could count its own writes as
// changes.
TEST_P(Failure, ToldAndStopped) {
  const FailCase &c = GetParam();
  TempDir dir;
  // Written before setup, which may overwrite it or make a hard link to it; a hard link needs the
  // file to be there.
  WriteFile(dir / "d.c", "text\n");
  c.setup(dir);
  // A skip or a fatal assertion inside setup leaves only the function it stands in. Without this
  // line the program would run in a half-made directory, for example without the device node that
  // FullDevice could not make.
  if (IsSkipped() || HasFatalFailure()) return;
  std::map<fs::path, std::string> before;
  // Records the bytes of the regular files directly in the directory. FIFOs and devices are passed
  // over, since reading them could block or never end. is_regular_file follows links, so links are
  // excluded separately: mem.c leads to /proc/self/mem, which counts as a regular file but cannot
  // be read like one. A link to d.c needs no entry, because d.c has its own.
  for (const auto &e : fs::directory_iterator(dir.path()))
    if (e.is_regular_file() && !e.is_symlink()) before[e.path()] = ReadFile(e.path());

  // An empty name stays empty and an absolute one such as /dev/full is taken as it is; d.qln
  // becomes the file of that name in the test's directory.
  fs::path out = c.stdout_to.empty() || c.stdout_to[0] == '/' ? c.stdout_to : (dir / c.stdout_to).string();
  // Where standard output is an existing file, such as d.c, it has to be opened without being cut
  // short, since its old bytes are compared below. The timeout is for rows with an endless input
  // or a FIFO, where a missed refusal would otherwise leave the run waiting.
  RunResult r = RunQlncl(dir.path(), c.args, {.env = c.env, .stdout_to = out.string(), .close_std = c.close_std, .timeout = 20});
  // Status 1 is what a successful run gives in these tests, so a check for any nonzero status
  // would prove nothing.
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(c.err, r.err);
  // The count is the last thing a good run reports, as in "Processed 7 Lines". The banner may
  // already be out when a run fails, so the rest of the output is not checked here.
  EXPECT_EQ(std::string::npos, r.out.find("Processed")) << "a failed run reports no count";
  // Covers old listings, inputs, and a recorded file used as standard output: had the banner gone
  // into d.c, its bytes would differ here.
  for (const auto &[file, bytes] : before) EXPECT_TRUE(SameBytes(bytes, ReadFile(file))) << file << " was changed";
  // True only for a file that the run itself brought into being as standard output, such as
  // out.txt or e.qln. One that was there before is already in the record, and a device cannot be
  // read back for a comparison. The keys of the record are full paths under the directory, as out
  // is, so the lookup compares like with like.
  bool new_output = !c.stdout_to.empty() && c.stdout_to[0] != '/' && !before.count(out);
  // The left side is tried first, so ReadFile is called only for such a new file.
  EXPECT_TRUE(!new_output || ReadFile(out).empty()) << "a failed run wrote to standard output, " << c.stdout_to;
  // Names the files that a run going too far would have made, including those of other inputs:
  // with d.c and e.c, neither d.qln nor e.qln may exist when only the second is refused.
  for (const std::string &name : c.absent) EXPECT_FALSE(fs::exists(dir / name)) << name << " was made";
  // Looks at the top of the directory only, and knows temporary files by the prefix .qlncl- alone.
  // If the program's prefix changes, this one must change with it, or the check passes without
  // looking at anything.
  for (const auto &e : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".qlncl-")) << "a temporary file was left";
}

// The name function gives tests such as CommandLines/Failure.ToldAndStopped/tabs_negative, which
// can be picked out with a filter. GoogleTest refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(CommandLines, Failure, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

// Standard output that cannot be written fails the run, and a failed run
// puts no listing in place.
TEST(Failure, StandardOutputFull) {
  TempDir dir;
  WriteFile(dir / "d.c", Fixture("wc.c"));
  // Here no listing exists beforehand, so the check is that none appears. The row
  // console_full_keeps_the_old_listing has the other half, where an old listing must survive.
  RunResult full = RunQlncl(dir.path(), {"d.c"}, {.stdout_to = "/dev/full"});
  EXPECT_EQ(255, full.status);
  EXPECT_EQ("qlncl: standard output: No space left on device\n", full.err);
  EXPECT_FALSE(fs::exists(dir / "d.qln"));

  // These runs have no listing, and standard output is all they produce. A short text may sit in a
  // buffer until the program ends, so the status has to take in the last flush as well as the
  // writes before it.
  EXPECT_EQ(255, RunQlncl(dir.path(), {"--help"}, {.stdout_to = "/dev/full"}).status);
  EXPECT_EQ(255, RunQlncl(dir.path(), {"--version"}, {.stdout_to = "/dev/full"}).status);
}

#ifdef QLNCL_PDF
// A PDF is never written to a terminal, refused before anything is read:
// standard output that is one (the document, or standard input's
// listing), or a terminal named as the document.  Text still is.
TEST(Failure, PdfNeverToATerminal) {
  // Opens the controlling side of a pseudo-terminal; O_NOCTTY keeps it from becoming the test
  // process's own terminal. grantpt and unlockpt must both succeed before the other side can be
  // opened by name.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal here";
  // ptsname returns a buffer that a later call may overwrite, so the name is copied at once.
  std::string terminal = ptsname(master);
  TempDir dir;
  WriteFile(dir / "d.c", "text\n");
  // In the first two cases the terminal is standard output. In the third it is named by --output,
  // so out is empty and the message gives the terminal's path in place of "standard output".
  const struct {
    std::vector<std::string> args;
    std::string out, err;
  } kCases[] = {
      {{"--pdf", "--output=-", "d.c"}, terminal, "qlncl: standard output: is a terminal, where a PDF is not written\n"},
      {{"--pdf", "-"}, terminal, "qlncl: standard output: is a terminal, where a PDF is not written\n"},
      {{"--pdf", "--output=" + terminal, "d.c"}, "", "qlncl: " + terminal + ": is a terminal, where a PDF is not written\n"},
  };
  for (const auto &c : kCases) {
    // d.c is standard input for each case, though only the one with - as its input reads from
    // there.
    RunResult r = RunQlncl(dir.path(), c.args, {.stdout_to = c.out, .stdin_from = (dir / "d.c").string()});
    // The second argument differs from case to case, so it tells which one failed.
    EXPECT_EQ(255, r.status) << c.args[1];
    EXPECT_EQ(c.err, r.err);
  }
  // Whatever is written to the terminal can be read from master. Without O_NONBLOCK the read below
  // would wait forever in the good case, where nothing has arrived.
  fcntl(master, F_SETFL, O_NONBLOCK);
  char got;
  // One byte is enough to show a leak from the three refused runs. This has to come before the
  // text run, whose listing would be waiting here too.
  EXPECT_EQ(-1, read(master, &got, 1)) << "something reached the terminal";
  // The same terminal accepts a text listing, so the refusals above come from the PDF format and
  // not from the terminal.
  RunResult text = RunQlncl(dir.path(), {"--quiet", "--output=-", "d.c"}, {.stdout_to = terminal});
  EXPECT_EQ(1, text.status) << text.err;
  // Closed only after the last run, since writing to a terminal whose master is closed fails with
  // EIO.
  close(master);
}
#endif

// A read that fails ends the input; it is never taken for more data.
TEST(Failure, ReadErrorEndsInput) {
  // Reading from the write end of a pipe fails at once with EBADF, which gives a read error
  // without a device or a special file.
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  InStream in;
  in.Attach(fds[1]);  // the write end: every read fails
  // Asked before err is looked at, because the error is known only once a read has been tried. A
  // failed read has to count as the end, or a loop that reads until AtEnd would never stop.
  EXPECT_TRUE(in.AtEnd());
  // Tells this end from an ordinary one: the error number is kept, so a caller can report the
  // failure rather than treat the input as complete.
  EXPECT_EQ(EBADF, in.err);
  in.Close();
  // The write end was handed to the stream, so the test itself closes only the read end.
  close(fds[0]);
}

}  // namespace
