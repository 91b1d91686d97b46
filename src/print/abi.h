// The print module's interface: a module of its own (qlncl-print.so) that
// the front end loads only for --print, so that no other run loads the
// CUPS library.  It sends each job's document to the scheduler as it is
// written, in one Print-Job request: the scheduler queues a job only once
// its whole document has arrived, so a job that fails midway leaves
// nothing queued.
#ifndef QLNCL_PRINT_ABI_H
#define QLNCL_PRINT_ABI_H

#include <cstddef>

#include "io/module_entry.h"

extern "C" {

struct PrintRequest {
  const char *queue;           // a destination ("name" or "name/instance"), or null for the user's default
  int copies;                  // 0: the destination's default
  const char *sides;           // an IPP "sides" keyword, or null for the default
  const char *const *options;  // more job options, "NAME=VALUE" each
  size_t option_count;
};

// A connection to the scheduler with the destination looked up and found
// accepting jobs, or null with the reason in `why` (the scheduler's own
// words where it gave them).
QLNCL_ENTRY void *qlncl_print_open(const PrintRequest *request, char *why, size_t size);
// The destination's name, as "office" (the default's, when none was
// named).
QLNCL_ENTRY const char *qlncl_print_queue(void *printer);
// The "sides" the jobs ask for, from the request, else from the options
// the user keeps for the destination; null when none says.
QLNCL_ENTRY const char *qlncl_print_sides(void *printer);
// Starts a job of that title: returns the descriptor its document is to
// be written to, which the writer closes at the document's end; every
// byte also goes to `copy` when it is not -1.  -1 with the reason, `copy`
// left open.
QLNCL_ENTRY int qlncl_print_start(void *printer, const char *title, int copy, char *why, size_t size);
// Ends the job started last, once its document's descriptor is closed:
// queued when `complete`, else dropped.  Closes `copy`.  0 with the job's
// name ("queue-id") in `job` when it was queued; the errno of a failed
// write to `copy`; or -1 with the reason in `why`.
QLNCL_ENTRY int qlncl_print_finish(void *printer, int complete, char *job, size_t job_size, char *why, size_t size);
// Ends the connection, dropping a job that is not finished.
QLNCL_ENTRY void qlncl_print_close(void *printer);

}

// The entry points as the loader takes them, checked against the
// declarations above.
using PrintOpen = decltype(&qlncl_print_open);
using PrintQueue = decltype(&qlncl_print_queue);
using PrintSides = decltype(&qlncl_print_sides);
using PrintStart = decltype(&qlncl_print_start);
using PrintFinish = decltype(&qlncl_print_finish);
using PrintClose = decltype(&qlncl_print_close);

#endif
