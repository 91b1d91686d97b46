// The names of --files-from.
#ifndef QLNCL_FILES_FROM_H
#define QLNCL_FILES_FROM_H

#include <cstddef>

#include "cli/options.h"

// Puts the names of c.files_from, a line each or ended by NUL bytes
// (c.null), into c.paths at `at`, in place of the option among the file
// names.  False, told, when the list cannot be read or a name in it is
// refused.
bool ReadNames(Command &c, size_t at, Console &console);

#endif
