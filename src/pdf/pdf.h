// The PDF writer, a module of its own (qlncl-pdf.so) that the front end
// loads only for --pdf, so that a text run never loads Pango or Cairo.
//
// It takes the composed text listing as it is written, line by line; a
// line holding only a form feed starts the next sheet and is not drawn.
// It lays nothing out again: every character goes to the cell of the
// column where the text listing puts it.
#ifndef QLNCL_PDF_H
#define QLNCL_PDF_H

#include <cstddef>

extern "C" {

struct PdfRequest {
  const char *paper;  // a paper name, or null for the system's default (PAPERSIZE, /etc/papersize), else A4
  int landscape;      // the sheet turned
  const char *font;   // a monospaced family found through fontconfig
  long columns;       // the widest line of a nominal page, in columns
  long lines;         // the lines of a nominal page (the first one's top margin included)
  const char *title;  // the document's title: the input's path
  long long date;     // the print time, seconds since the epoch
};

// A writer for `request`, or null with the reason in `why` (a bad paper
// name or font; what it names comes first, as in "--paper 'x': ...").
typedef void *(*PdfOpen)(const PdfRequest *request, char *why, size_t size);
// Starts the document on the open descriptor `fd`, which it closes.
typedef void (*PdfStart)(void *writer, int fd);
// Takes the next bytes of the listing; 0, the errno of a failed write,
// or -1 when a page is too long for a sheet.
typedef int (*PdfWrite)(void *writer, const char *bytes, size_t n);
// Draws the last sheet, ends the document, frees the writer; 0, an errno,
// or -1 with the reason in `why`.
typedef int (*PdfFinish)(void *writer, char *why, size_t size);

}

#endif
