// The PDF writer as the front end sees it: the module loaded, a writer
// opened for one listing's nominal page, and a sink for the listing.
#ifndef QLNCL_PDF_MODULE_H
#define QLNCL_PDF_MODULE_H

#include <string>
#include <vector>

#include "io/failure.h"
#include "io/stream.h"
#include "listing/document.h"
#include "listing/layout.h"
#include "pdf/abi.h"
#include "pdf/options.h"

class PdfModule : public PageMarks {
 public:
  // Loads the module and checks the paper and the font for the layout's
  // nominal page, before any file is opened; what went wrong when it
  // cannot.  What highlighting has to tell goes to `tell` (null: told
  // nowhere).
  Failed Open(const PdfOptions &options, const Layout &layout, const std::string &title, PdfTell tell, void *tell_to);
  // The line and page length that fill the turned sheet of --landscape at
  // one page a sheet, the glyphs as large as on the sheet upright, into
  // `settings` (which hold no margins); what went wrong when it cannot.
  Failed FillSheet(const PdfOptions &options, Settings &settings);
  // Sends what `out` takes, drawn, to the open descriptor `fd`.
  void Attach(OutStream &out, int fd);
  // The pages where the listings of the contents' rows begin, in order,
  // for the rows to link to.
  void Contents(const std::vector<long> &pages) { contents_(writer_, pages.data(), pages.size()); }
  // Labels the next listing page and marks where a listing begins.
  void Mark(long page, const char *listing) override { mark_(writer_, page, listing); }
  // A highlighted document takes the pages not kept, to style them.
  bool WantsDroppedPages() const override { return highlight_; }
  // Ends the document of `pages` listing pages (a selection's dropped ones
  // included); what went wrong, told as the failure of `target`, the file
  // it went to.
  Failed Finish(long pages, const std::string &target);

 private:
  Failed Load();

  PdfOpen open_ = nullptr;
  PdfStart start_ = nullptr;
  PdfWrite write_ = nullptr;
  PdfMark mark_ = nullptr;
  PdfFinish finish_ = nullptr;
  PdfFill fill_ = nullptr;
  PdfContents contents_ = nullptr;
  void *writer_ = nullptr;
  bool highlight_ = false;
};

#endif
