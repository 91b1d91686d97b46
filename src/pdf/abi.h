// The PDF writer's interface: a module of its own (qlncl-pdf.so) that the
// front end loads only for --pdf, so that a text run never loads the
// font libraries.  It takes the composed listing (listing/composed.h) as
// it is written, in blocks of any size, and draws each page on a sheet;
// it lays nothing out again.  The module exports these entry points and
// nothing else; the front end takes each by its type.
#ifndef QLNCL_PDF_ABI_H
#define QLNCL_PDF_ABI_H

#include <cstddef>

#include "io/module_entry.h"

extern "C" {

// Tells a line on the console: "qlncl: WHAT: WHY".
typedef void (*PdfTell)(void *to, const char *what, const char *why);

struct PdfRequest {
  const char *paper;  // a paper name, or null for the system's default (PAPERSIZE, /etc/papersize), else A4
  int landscape;      // the sheet turned
  const char *font;   // a monospaced family found through fontconfig
  long columns;       // the nominal page (listing/composed.h)
  long lines;
  const char *title;  // the document's title: the input's path
  long long date;     // the print time, seconds since the epoch
  long margin;        // the listing's left margin (Layout::leftmargin), where a record's line begins
  int up;             // listing pages a sheet: 1, or 2 on a landscape sheet, or 4 on a portrait one
  int highlight;      // style the source text, each record as a whole (highlight/abi.h)
  const char *language;  // its language, or null: the one of each listing's file name (the title's, or a mark's)
  const char *theme;     // its theme, or null: "Printing"
  int file_sheet;        // a listing (a mark with a bookmark) begins on a sheet of its own; else in the next place
  int contents;          // the first listing is the document's contents, never highlighted
  PdfTell tell;          // what highlighting has to tell, or null (--quiet) to tell nothing
  void *tell_to;
  double binding;        // a binding margin, in points, on the bound edge
  int sides;             // the sheets printed on one side (0), or on both turning over the long edge (1) or the short (2)
};

// A writer for `request`, or null with the reason in `why` (a bad paper
// name or font; what it names comes first, as in "--paper 'x': ...").
QLNCL_ENTRY void *qlncl_pdf_open(const PdfRequest *request, char *why, size_t size);
// Starts the document on the open descriptor `fd`, which it closes.
QLNCL_ENTRY void qlncl_pdf_start(void *writer, int fd);
// Takes the next bytes of the listing; 0, or the errno of a failed write.
QLNCL_ENTRY int qlncl_pdf_write(void *writer, const char *bytes, size_t n);
// The next listing page is page `page` of the document, its label; when
// `bookmark` is not null, an outline entry of that name points to it.
// With `page` below 0, the next page is page -page of the document, not
// kept: its lines are styled, so that the kept pages after it are styled
// as in the whole document, and not drawn; `bookmark` then names the
// listing that begins on it.
QLNCL_ENTRY void qlncl_pdf_mark(void *writer, long page, const char *bookmark);
// The document's contents (the first listing, PdfRequest::contents): the
// k-th of its records after the heading is the row of a listing that
// begins on page pages[k] of the document; each line of the row links to
// the sheet where that page begins.  Given before anything is written.
QLNCL_ENTRY void qlncl_pdf_contents(void *writer, const long *pages, size_t n);
// Draws the last sheet, ends the document, frees the writer; 0, an errno,
// or -1 with the reason in `why`.  The document held `pages` listing
// pages, those a selection left out included: the total each folio shows.
QLNCL_ENTRY int qlncl_pdf_finish(void *writer, long pages, char *why, size_t size);
// The page that fills the request's sheet turned (--landscape at one page
// a sheet) at the size its nominal page has on the sheet upright: its
// columns and lines; false with the reason in `why`, as qlncl_pdf_open.
QLNCL_ENTRY int qlncl_pdf_fill(const PdfRequest *request, long *columns, long *lines, char *why, size_t size);

}

using PdfOpen = decltype(&qlncl_pdf_open);
using PdfStart = decltype(&qlncl_pdf_start);
using PdfWrite = decltype(&qlncl_pdf_write);
using PdfMark = decltype(&qlncl_pdf_mark);
using PdfFinish = decltype(&qlncl_pdf_finish);
using PdfFill = decltype(&qlncl_pdf_fill);
using PdfContents = decltype(&qlncl_pdf_contents);

#endif
