// A module of the program's own, a shared object loaded only when a run
// needs what it does.
#ifndef QLNCL_MODULE_H
#define QLNCL_MODULE_H

#include <dlfcn.h>
#include <string>

#include "io/failure.h"

// Loads the module `file` (qlncl-pdf.so, say) into `lib`: beside the
// program (a build tree), where it is installed relative to the program,
// or at the installed place fixed at build time.  Every path is
// absolute: without the program's own path (no /proc) only the installed
// place is tried.  The loader's reason (a why) when none loads.
Failed LoadModule(const std::string &file, void *&lib);

// The entry point `name` of the module `lib` into `entry`, taken as the
// type its interface declares; false when the module has none of that
// name.
template <class Entry>
bool FindEntry(void *lib, const char *name, Entry &entry) {
  entry = reinterpret_cast<Entry>(dlsym(lib, name));
  return entry != nullptr;
}

#endif
