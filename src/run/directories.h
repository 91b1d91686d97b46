// The directories among a run's inputs.
#ifndef QLNCL_RUN_DIRECTORIES_H
#define QLNCL_RUN_DIRECTORIES_H

#include "cli/console.h"
#include "cli/options.h"

// Each directory among the inputs gives way to the files it stands for
// (tree/files.h), each then listed as if it were named there; what is
// left out is told unless quiet.  False, told, when a directory cannot be
// read, or when no file is left to list.
bool ListDirectories(Command &c, Console &console);

#endif
