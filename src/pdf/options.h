// The options of a PDF listing, as the command line gives them.
#ifndef QLNCL_PDF_OPTIONS_H
#define QLNCL_PDF_OPTIONS_H

struct PdfOptions {
  const char *paper = nullptr;  // none: the system's default
  bool landscape = false;
  const char *font = "DejaVu Sans Mono";
  int up = 1;                      // listing pages a sheet: 1, 2 or 4
  bool file_sheet = false;         // --file-align=sheet: a listing begins on a sheet of its own, not in the next place
  bool highlight = true;           // --highlight=auto
  const char *language = nullptr;  // none: from the file name
  const char *theme = nullptr;     // none: "Printing"
  const char *title = nullptr;     // --title; none: a listing's path, a document's common directory
  bool contents = false;           // the first listing is the document's contents, never highlighted
  double binding = 0;              // a binding margin, in points
  int sides = 0;                   // printed on one side (0), on both over the long edge (1) or the short (2)
};

#endif
