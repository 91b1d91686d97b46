// The print module's interface: a module of its own (qlncl-print.so) that
// the front end loads only for --print, so that no other run loads the
// CUPS library.  It sends each job's document to the scheduler as it is
// written, in one Print-Job request: the scheduler queues a job only once
// its whole document has arrived, so a job that fails midway leaves
// nothing queued.
#ifndef QLNCL_PRINT_ABI_H
#define QLNCL_PRINT_ABI_H

#include <cstddef>

extern "C" {

struct PrintRequest {
  const char *queue;            // a destination ("name" or "name/instance"), or null for the user's default
  int copies;                   // 0: the destination's default
  const char *sides;            // an IPP "sides" keyword, or null for the default
  const char *const *options;   // more job options, "NAME=VALUE" each
  size_t option_count;
};

// A connection to the scheduler with the destination looked up and found
// accepting jobs, or null with the reason in `why` (the scheduler's own
// words where it gave them).
typedef void *(*PrintOpen)(const PrintRequest *request, char *why, size_t size);
// The destination's name, as "office" (the default's, when none was
// named).
typedef const char *(*PrintQueue)(void *printer);
// Starts a job of that title: returns the descriptor its document is to
// be written to, which the writer closes at the document's end; every
// byte also goes to `copy` when it is not -1.  -1 with the reason.
typedef int (*PrintStart)(void *printer, const char *title, int copy, char *why, size_t size);
// Ends the job started last, once its document's descriptor is closed:
// queued when `complete`, else dropped.  Closes `copy`.  0 with the job's
// name ("queue-id") in `job`; the errno of a failed write to `copy`; or
// -1 with the reason in `why`.
typedef int (*PrintFinish)(void *printer, int complete, char *job, size_t job_size, char *why, size_t size);
// Ends the connection, dropping a job that is not finished.
typedef void (*PrintClose)(void *printer);

void *qlncl_print_open(const PrintRequest *request, char *why, size_t size);
const char *qlncl_print_queue(void *printer);
int qlncl_print_start(void *printer, const char *title, int copy, char *why, size_t size);
int qlncl_print_finish(void *printer, int complete, char *job, size_t job_size, char *why, size_t size);
void qlncl_print_close(void *printer);

}

#endif
