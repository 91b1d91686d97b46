// A module of the program's own, a shared object loaded only when a run
// needs what it does.
#ifndef QLNCL_MODULE_H
#define QLNCL_MODULE_H

#include <string>

// Loads the module `file` (qlncl-pdf.so, say): beside the program (a
// build tree), where it is installed relative to the program, or at the
// installed place fixed at build time.  Every path is absolute: without
// the program's own path (no /proc) only the installed place is tried.
// Null with the reason when none loads.
void *LoadModule(const std::string &file, std::string &why);

#endif
