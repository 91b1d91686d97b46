// How a module's interface marks its entry points: a module is built with
// every other symbol hidden, so that these are all it exports.
#ifndef QLNCL_MODULE_ENTRY_H
#define QLNCL_MODULE_ENTRY_H

#define QLNCL_ENTRY __attribute__((visibility("default")))

#endif
