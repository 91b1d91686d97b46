// The directories among a run's inputs.
#ifndef QLNCL_RUN_DIRECTORIES_H
#define QLNCL_RUN_DIRECTORIES_H

#include "cli/console.h"
#include "cli/options.h"
#include "run/inputs.h"

// Each directory among the inputs gives way to the files it stands for
// (tree/files.h), each then listed as if it were named there; what is
// left out is told unless quiet.  False, told, when a directory cannot be
// read, or when no file is left to list.  `inputs`: the files, each with
// what a look at it saw where it was looked at; their names are moved
// there from c.paths, which is left empty.
bool ListDirectories(Command &c, Console &console, std::vector<Input> &inputs);

#endif
