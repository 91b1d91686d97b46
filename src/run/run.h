// A run of the tool over the files of its command line; each returns
// false when anything failed, told on the run's console.
#ifndef QLNCL_RUN_RUN_H
#define QLNCL_RUN_RUN_H

#include "cli/console.h"
#include "cli/options.h"
#include "listing/layout.h"
#include "run/inputs.h"

// `inputs`: the files of the command line (ListDirectories).

// Each file listed beside itself (standard input to standard output), as
// a run of that one file lists it; the others are still listed when one
// fails.
bool ListEach(const Command &c, const Layout &layout, Console &console, std::vector<Input> inputs);

// Every file into one document at --output, in order, a contents listing
// first with --contents; nothing is written unless every file is listed
// whole.  The banner names each file as its listing begins.
bool ListDocument(const Command &c, const Layout &layout, Console &console, std::vector<Input> inputs);

#endif
