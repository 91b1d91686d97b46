// Printing as the front end sees it: the print module loaded and the
// destination checked once a run, then a job a document.
#ifndef QLNCL_PRINT_MODULE_H
#define QLNCL_PRINT_MODULE_H

#include <string>

#include "print/abi.h"
#include "print/options.h"

class PrintModule {
 public:
  PrintModule() = default;
  PrintModule(const PrintModule &) = delete;
  PrintModule &operator=(const PrintModule &) = delete;
  ~PrintModule();

  // Loads the module and looks the destination up at the scheduler,
  // before anything is drawn; false with the reason.
  bool Open(const PrintOptions &options, std::string &why);
  // The destination as the run's banner names it.
  const std::string &Queue() const { return queue_; }
  // How its jobs are printed, as PdfOptions::sides has it: on one side
  // (0), or on both over the long edge (1) or the short (2), as the
  // options say, the user's kept ones included.
  int Sides() const { return sides_; }
  // Starts a job of that title: the descriptor its document is written
  // to, its bytes also going to `copy` unless that is -1 (closed when the
  // job ends); -1 with the reason, `copy` left open.
  int Start(const std::string &title, int copy, std::string &why);
  // Ends the job once its document's descriptor is closed: queued when
  // `complete`, with its name ("queue-17") in `job`; else nothing of it
  // is queued.  0; the errno of a failed write to the copy; or -1 with
  // the reason.
  int Finish(bool complete, std::string &job, std::string &why);

 private:
  PrintStart start_ = nullptr;
  PrintFinish finish_ = nullptr;
  PrintClose close_ = nullptr;
  void *printer_ = nullptr;
  std::string queue_;
  int sides_ = 0;
};

#endif
