// Printing as the front end sees it: the print module loaded and the
// destination checked once a run, then a job a document.
#ifndef QLNCL_PRINT_MODULE_H
#define QLNCL_PRINT_MODULE_H

#include <string>

#include "io/failure.h"
#include "print/abi.h"
#include "print/options.h"

class PrintModule {
 public:
  PrintModule() = default;
  PrintModule(const PrintModule &) = delete;
  PrintModule &operator=(const PrintModule &) = delete;
  ~PrintModule();

  // Loads the module and looks the destination up at the scheduler,
  // before anything is drawn; what went wrong when it cannot.
  Failed Open(const PrintOptions &options);
  // The destination as the run's banner names it.
  const std::string &Queue() const { return queue_; }
  // How its jobs are printed, as PdfOptions::sides has it: on one side
  // (0), or on both over the long edge (1) or the short (2), as the
  // options say, the user's kept ones included.
  int Sides() const { return sides_; }
  // Starts a job of that title: `document`, the descriptor its document
  // is written to, its bytes also going to `copy` unless that is -1
  // (closed when the job ends); what went wrong when it cannot, `copy`
  // left open.
  Failed Start(const std::string &title, int copy, int &document);
  // Ends the job once its document's descriptor is closed: queued when
  // `complete`, with its name ("queue-17") in `job`; else nothing of it
  // is queued.  What went wrong: a failed write to the copy told as the
  // failure of `copy_name`, the file it went to.
  Failed Finish(bool complete, const std::string &copy_name, std::string &job);

 private:
  PrintStart start_ = nullptr;
  PrintFinish finish_ = nullptr;
  PrintClose close_ = nullptr;
  void *printer_ = nullptr;
  std::string queue_;
  int sides_ = 0;
};

#endif
