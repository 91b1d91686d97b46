// A run of the tool over the files of its command line; each returns 0,
// or -1 when anything failed (told).
#ifndef QLNCL_RUN_H
#define QLNCL_RUN_H

#include "cli/options.h"
#include "listing/layout.h"

// Each file listed beside itself (standard input to standard output), as
// a run of that one file lists it; the others are still listed when one
// fails.
int ListEach(const Command &c, const Layout &layout);

// Every file into one document at --output, in order, a contents listing
// first with --contents; nothing is written unless every file is listed
// whole.  The banner names each file as its listing begins.
int ListDocument(const Command &c, const Layout &layout);

#endif
